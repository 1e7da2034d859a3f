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

static void putRaw(std::vector<char> *out, const void *data, size_t n) {
  if (n == 0) return;  // an empty list's data may be none
  const char *c = (const char *)data;
  out->insert(out->end(), c, c + n);
}

template <typename T>
static void putList(std::vector<char> *out, const std::vector<T> &list) {
  uint64_t n = list.size();
  putRaw(out, &n, sizeof n);
  putRaw(out, list.data(), list.size() * sizeof(T));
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

std::vector<char> Part_Pack(const tPart &p) {
  std::vector<char> out;
  putRaw(&out, &p.rank, sizeof p.rank);
  putRaw(&out, &p.parts, sizeof p.parts);
  putRaw(&out, &p.head, sizeof p.head);
  putList(&out, p.sides);
  putList(&out, p.cellGlobal);
  putList(&out, p.cellOwned);
  putList(&out, p.cellData);
  putList(&out, p.faces);
  putList(&out, p.points);
  putList(&out, p.elems);
  putList(&out, p.avgs);
  putList(&out, p.avgIndex);
  putList(&out, p.sendFrom);
  putList(&out, p.send);
  putList(&out, p.recvFrom);
  putList(&out, p.recv);
  putList(&out, p.cellCorners);
  putList(&out, p.held);
  putRaw(&out, &p.shared, sizeof p.shared);
  putList(&out, p.elemOut);
  putList(&out, p.centroids);
  putRaw(&out, &p.totals, sizeof p.totals);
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
  getList(&r, &p->centroids);
  getRaw(&r, &p->totals, sizeof p->totals);
  if (r.ok && r.left == 0) return true;
  Console_Error("Part_Unpack", "%zu bytes are not a whole part (%zu left over or missing)", n,
                r.left);
  return false;
}
