// Groups of near-flat dual elements (see soundgroups.h).
//
// Set-up: every element that takes part in list order gets an index; the
// faces of the near-flat ones (their corner ranks, ascending) are sorted,
// and one walk over every element's faces finds their neighbours by binary
// search. Each near-flat element joins its best-shaped well-shaped
// neighbour (the earliest in list order among equals); a well-shaped
// element with members heads a group, in list order of the heads.
#include "soundgroups.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "console.h"
#include "memory.h"

namespace {

struct tFaceKey {
  uint32_t rank[3];
  uint32_t elem;  // index of the near-flat element
  bool operator<(const tFaceKey &o) const {
    for (int k = 0; k < 3; k++)
      if (rank[k] != o.rank[k]) return rank[k] < o.rank[k];
    return elem < o.elem;
  }
};

const int kFace[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

}  // namespace

// The shape of e: its smallest height over its shortest edge (3 V over the
// largest face's area, over the shortest edge), 0.82 for a regular
// tetrahedron. A thin element of a stretched mesh has a short edge across
// its thickness and keeps a shape near that of its mesh; a near-flat one
// (a sliver, or a corner close to the opposite face) has a height far below
// every edge.
static double shapeOf(const tDualElem *e) {
  double shortest = HUGE_VAL, largest = 0.0;
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) {
      const tDualPoint *a = e->corner[i], *b = e->corner[j];
      double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
      shortest = fmin(shortest, dx * dx + dy * dy + dz * dz);
    }
  for (int i = 0; i < 4; i++) {
    const double *g = e->grad[i];  // |grad_i| = A_i / (3 V)
    largest = fmax(largest, e->volume * sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]));
  }
  return e->volume / (largest * sqrt(shortest));  // 3 V / (A_max l_min)
}

static int takesPart(const tDualElem *e) { return !DualElem_IsFlat(e) && e->volume * 0.0 == 0.0; }

int SoundGroups_WellShaped(const tDualElem *e) {
  return takesPart(e) && shapeOf(e) >= SOUND_NEAR_FLAT;
}

static tFaceKey faceKey(const tDualElem *e, int f, uint32_t index) {
  tFaceKey k;
  for (int i = 0; i < 3; i++) k.rank[i] = e->corner[kFace[f][i]]->rank;
  k.elem = index;
  return k;
}

namespace {

// The set-up's view of the elements that take part.
struct tCandidates {
  std::vector<tDualElem *> elem;   // in list order
  std::vector<double> shape;
  std::vector<int32_t> head;       // per near-flat element: its group's head, or -1
};

}  // namespace

// Each near-flat element's head: its best-shaped well-shaped neighbour.
static void findHeads(tCandidates *c) {
  std::vector<tFaceKey> faces;
  for (uint32_t m = 0; m < c->elem.size(); m++)
    if (c->shape[m] < SOUND_NEAR_FLAT)
      for (int f = 0; f < 4; f++) faces.push_back(faceKey(c->elem[m], f, m));
  std::sort(faces.begin(), faces.end());
  c->head.assign(c->elem.size(), -1);
  for (uint32_t m = 0; m < c->elem.size() && !faces.empty(); m++) {
    if (c->shape[m] < SOUND_NEAR_FLAT) continue;
    for (int f = 0; f < 4; f++) {
      tFaceKey key = faceKey(c->elem[m], f, 0);
      auto at = std::lower_bound(faces.begin(), faces.end(), key);
      for (; at != faces.end() && std::equal(key.rank, key.rank + 3, at->rank); ++at) {
        int32_t &h = c->head[at->elem];
        if (h < 0 || c->shape[m] > c->shape[h]) h = (int32_t)m;
      }
    }
  }
}

namespace {

// One group as it is put together: its corners' ranks, sums of V grad and
// of the members' volume quarters.
struct tGroupBuild {
  std::vector<uint32_t> rank;
  std::vector<double> vg, quarter;  // 3 per corner, 1 per corner
  double volume = 0.0, muExtra = 0.0;
  void add(const tDualElem *e) {
    volume += e->volume;
    for (int i = 0; i < 4; i++) {
      uint32_t r = e->corner[i]->rank;
      size_t k = std::find(rank.begin(), rank.end(), r) - rank.begin();
      if (k == rank.size()) {
        rank.push_back(r);
        vg.insert(vg.end(), 3, 0.0);
        quarter.push_back(0.0);
      }
      for (int a = 0; a < 3; a++) vg[3 * k + a] += e->volume * e->grad[i][a];
      quarter[k] += 0.25 * e->volume;
      muExtra += 0.25 * e->volume * e->corner[i]->muExtra;
    }
  }
};

}  // namespace

static int allocGroups(tViscousSound *s, uint32_t groups, uint32_t entries) {
  s->nGroups = groups;
  s->groupFrom = (uint32_t *)Memory_GetZeroed((size_t)groups + 1, sizeof(uint32_t));
  s->groupCorner = (uint32_t *)Memory_GetZeroed(entries ? entries : 1, sizeof(uint32_t));
  s->groupVg = (double(*)[3])Memory_GetZeroed(entries ? entries : 1, sizeof *s->groupVg);
  s->groupWeight = (double *)Memory_GetZeroed(entries ? entries : 1, sizeof(double));
  s->groupVolume = (double *)Memory_GetZeroed(groups ? groups : 1, sizeof(double));
  s->groupMuExtra = (double *)Memory_GetZeroed(groups ? groups : 1, sizeof(double));
  s->elemAlone = (uint8_t *)Memory_GetZeroed(s->nCandidates ? s->nCandidates : 1, 1);
  return s->groupFrom && s->groupCorner && s->groupVg && s->groupWeight && s->groupVolume &&
         s->groupMuExtra && s->elemAlone;
}

static int storeGroups(tViscousSound *s, const tCandidates &c) {
  std::vector<std::vector<uint32_t>> members(c.elem.size());
  for (uint32_t m = 0; m < c.elem.size(); m++)
    if (c.head[m] >= 0) members[c.head[m]].push_back(m);
  std::vector<tGroupBuild> built;
  std::vector<uint32_t> heads;
  for (uint32_t m = 0; m < c.elem.size(); m++) {
    if (members[m].empty()) continue;
    tGroupBuild g;
    g.add(c.elem[m]);
    for (uint32_t b : members[m]) g.add(c.elem[b]);
    built.push_back(std::move(g));
    heads.push_back(m);
  }
  uint32_t entries = 0;
  for (const tGroupBuild &g : built) entries += (uint32_t)g.rank.size();
  s->nCandidates = (uint32_t)c.elem.size();
  if (!allocGroups(s, (uint32_t)built.size(), entries)) return 0;
  for (uint32_t m = 0; m < c.elem.size(); m++)
    s->elemAlone[m] = c.shape[m] >= SOUND_NEAR_FLAT && members[m].empty();
  uint32_t at = 0;
  for (uint32_t g = 0; g < built.size(); g++) {
    const tGroupBuild &b = built[g];
    s->groupFrom[g] = at;
    s->groupVolume[g] = b.volume;
    s->groupMuExtra[g] = b.muExtra / b.volume;
    for (size_t k = 0; k < b.rank.size(); k++, at++) {
      if (b.rank[k] >= s->nRanks) return 0;  // a corner of another mesh
      s->groupCorner[at] = b.rank[k];
      for (int a = 0; a < 3; a++) s->groupVg[at][a] = b.vg[3 * k + a];
      s->groupWeight[at] = b.quarter[k] / b.volume;
    }
  }
  s->groupFrom[built.size()] = at;
  return 1;
}

int SoundGroups_Create(tViscousSound *s, const uint8_t *takes) {
  try {
    tCandidates c;
    uint32_t i = 0;
    for (tDualElem *e = s->dual->elems; e; e = e->next)
      if (takes[i++]) {
        c.elem.push_back(e);
        c.shape.push_back(shapeOf(e));
      }
    findHeads(&c);
    return storeGroups(s, c);
  } catch (const std::bad_alloc &) {
    Console_Error("ViscousSound_Create", "no memory for the groups of near-flat elements");
    return 0;
  }
}

void SoundGroups_Free(tViscousSound *s) {
  Memory_Free(s->groupFrom);
  Memory_Free(s->groupCorner);
  Memory_Free(s->groupVg);
  Memory_Free(s->groupWeight);
  Memory_Free(s->groupVolume);
  Memory_Free(s->groupMuExtra);
  Memory_Free(s->elemAlone);
}

void SoundGroups_Fields(const tViscousSound *s, uint32_t g, tGroupFields *f) {
  *f = tGroupFields{};
  double inv = 1.0 / s->groupVolume[g];
  for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++) {
    const double *v = s->field[s->groupCorner[k]], *vg = s->groupVg[k];
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++) f->D[a][b] += v[a] * vg[b] * inv;
      f->G[a] += v[3] * vg[a] * inv;
      f->vbar[a] += s->groupWeight[k] * v[a];
    }
  }
  f->div = f->D[0][0] + f->D[1][1] + f->D[2][2];
}
