// A part as bytes (see part.h): the head, then every list as its length
// (8 bytes) and its records as they lie in memory. Both ends are the same
// program on the same machine kind, so the records need no conversion; the
// reader checks every length against the bytes left.
#include <cstring>

#include "console.h"
#include "part.h"

namespace {

struct tReader {
  const char *at;
  size_t left;
  bool ok;
};

}  // namespace

// What the bytes take (first pass) and the bytes (second pass).
struct tSizer {
  size_t n = 0;
  void raw(const void *, size_t k) { n += k; }
  template <typename T>
  void list(const std::vector<T> &l) {
    n += sizeof(uint64_t) + l.size() * sizeof(T);
  }
};

struct tWriter {
  std::vector<char> *out;
  void raw(const void *data, size_t k) {
    if (k == 0) return;  // an empty list's data may be none
    const char *c = (const char *)data;
    out->insert(out->end(), c, c + k);
  }
  template <typename T>
  void list(const std::vector<T> &l) {
    uint64_t k = l.size();
    raw(&k, sizeof k);
    raw(l.data(), l.size() * sizeof(T));
  }
};

template <typename tSink>
static void put(const tPart &p, tSink *s) {
  s->raw(&p.rank, sizeof p.rank);
  s->raw(&p.parts, sizeof p.parts);
  s->raw(&p.head, sizeof p.head);
  s->list(p.sides);
  s->list(p.cellGlobal);
  s->list(p.cellOwned);
  s->list(p.cellData);
  s->list(p.faces);
  s->list(p.points);
  s->list(p.elems);
  s->list(p.avgs);
  s->list(p.avgIndex);
  s->list(p.sendFrom);
  s->list(p.send);
  s->list(p.recvFrom);
  s->list(p.recv);
  s->list(p.cellCorners);
  s->list(p.held);
  s->raw(&p.shared, sizeof p.shared);
  s->list(p.elemOut);
  s->list(p.corners);
  s->raw(&p.totals, sizeof p.totals);
}

static void getRaw(tReader *r, void *data, size_t n) {
  if (!r->ok || n > r->left) {
    r->ok = false;
    return;
  }
  if (n) memcpy(data, r->at, n);
  r->at += n;
  r->left -= n;
}

template <typename T>
static void getList(tReader *r, std::vector<T> *list) {
  uint64_t n = 0;
  getRaw(r, &n, sizeof n);
  if (!r->ok || n > r->left / sizeof(T)) {
    r->ok = false;
    return;
  }
  list->resize(n);
  getRaw(r, list->data(), n * sizeof(T));
}

void Part_PackAppend(const tPart &p, std::vector<char> *out) {
  tSizer sizer;
  put(p, &sizer);
  out->reserve(out->size() + sizer.n);
  tWriter writer{out};
  put(p, &writer);
}

std::vector<char> Part_Pack(const tPart &p) {
  std::vector<char> out;
  Part_PackAppend(p, &out);
  return out;
}

bool Part_Unpack(const char *bytes, size_t n, tPart *p) {
  tReader r = {bytes, n, bytes != nullptr};
  getRaw(&r, &p->rank, sizeof p->rank);
  getRaw(&r, &p->parts, sizeof p->parts);
  getRaw(&r, &p->head, sizeof p->head);
  getList(&r, &p->sides);
  getList(&r, &p->cellGlobal);
  getList(&r, &p->cellOwned);
  getList(&r, &p->cellData);
  getList(&r, &p->faces);
  getList(&r, &p->points);
  getList(&r, &p->elems);
  getList(&r, &p->avgs);
  getList(&r, &p->avgIndex);
  getList(&r, &p->sendFrom);
  getList(&r, &p->send);
  getList(&r, &p->recvFrom);
  getList(&r, &p->recv);
  getList(&r, &p->cellCorners);
  getList(&r, &p->held);
  getRaw(&r, &p->shared, sizeof p->shared);
  getList(&r, &p->elemOut);
  getList(&r, &p->corners);
  getRaw(&r, &p->totals, sizeof p->totals);
  if (r.ok && r.left == 0) return true;
  Console_Error("Part_Unpack", "%zu bytes are not a whole part (%zu left over or missing)", n,
                r.left);
  return false;
}
