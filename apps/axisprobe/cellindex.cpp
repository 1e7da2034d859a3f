// Cell index of the sampled layer (see cellindex.h).
//
// Planes near a value v: d(k) = v - plane(k) never grows with k (the planes
// are rounded products of k and the spacing, so they never fall), hence
// |d(k)| < tolerance holds on one run of k, found by two binary searches. A
// NaN coordinate makes both searches empty, as it fails every comparison of
// a plain walk. Cells of one corner: c with plane c or c + 1 in the run.
#include "cellindex.h"

#include <algorithm>

#include "memory.h"

struct tSpan {
  int64_t lo, hi;  // cells, bounds included; empty when lo > hi
};

struct tRect {
  tSpan i, j;
};

static bool isEmpty(const tSpan &s) { return s.lo > s.hi; }

// First k in [0, count) for which pred holds (pred false, then true); count if none.
template <class Pred>
static int64_t firstTrue(int64_t count, Pred pred) {
  int64_t low = 0, high = count;
  while (low < high) {
    int64_t mid = low + (high - low) / 2;
    if (pred(mid)) high = mid;
    else low = mid + 1;
  }
  return low;
}

// Cells 0..planes-2 having plane c or c + 1 near v.
template <class Plane>
static tSpan cellsNear(double v, int64_t planes, Plane plane) {
  int64_t kMin = firstTrue(planes, [&](int64_t k) { return v - plane(k) < CHANNEL_TOLERANCE; });
  int64_t kEnd = firstTrue(planes, [&](int64_t k) { return !(v - plane(k) > -CHANNEL_TOLERANCE); });
  if (kMin >= kEnd) return tSpan{1, 0};
  return tSpan{std::max<int64_t>(kMin - 1, 0), std::min<int64_t>(kEnd - 1, planes - 2)};
}

// Cells that a point can be a corner of, empty when it is off both layer faces.
static tRect pointCells(const tPoint *p, const tChannel *ch) {
  tRect r{{1, 0}, {1, 0}};
  if (!Channel_Near(p->z, Channel_Z(ch, 0)) && !Channel_Near(p->z, Channel_Z(ch, 1))) return r;
  r.i = cellsNear(p->x, ch->n, [ch](int64_t k) { return Channel_X(ch, k); });
  r.j = cellsNear(p->y, ch->m, [ch](int64_t k) { return Channel_Y(ch, k); });
  return r;
}

static tSpan meet(const tSpan &a, const tSpan &b) {
  return tSpan{std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

// Cells of a tetrahedron: the cells shared by its four corners.
static tRect tetCells(const tVolElem *v, const tRect *byRank) {
  tRect r = byRank[v->vertex[0]->rank];
  for (int k = 1; k < 4; k++) {
    const tRect &c = byRank[v->vertex[k]->rank];
    r.i = meet(r.i, c.i);
    r.j = meet(r.j, c.j);
  }
  return r;
}

static uint64_t area(const tRect &r) {
  if (isEmpty(r.i) || isEmpty(r.j)) return 0;
  return (uint64_t)(r.i.hi - r.i.lo + 1) * (uint64_t)(r.j.hi - r.j.lo + 1);
}

static tRect *buildPointCells(const tMesh *mesh, const tChannel *ch) {
  tRect *byRank = (tRect *)Memory_Get(sizeof(tRect) * ((size_t)mesh->nextPointRank + 1));
  if (!byRank) return nullptr;
  for (const tPoint *p = mesh->firstPoint; p; p = p->next) byRank[p->rank] = pointCells(p, ch);
  return byRank;
}

static bool allocate(tCellIndex *index, size_t nTets) {
  index->rho = (double *)Memory_Get(sizeof(double) * (nTets ? nTets : 1));
  index->entries = (tCellEntry *)Memory_Get(sizeof(tCellEntry) * (index->nEntries + 1));
  index->wide = (tWideTet *)Memory_Get(sizeof(tWideTet) * (index->nWide + 1));
  return index->rho && index->entries && index->wide;
}

// Files every tetrahedron under its cells or on the wide list.
static void fill(tCellIndex *index, const tMesh *mesh, const tRect *byRank) {
  uint64_t rowLength = (uint64_t)(index->channel.n - 1);
  size_t nEntries = 0, nWide = 0;
  uint32_t t = 0;
  for (const tVolElem *v = mesh->firstVol; v; v = v->next, t++) {
    index->rho[t] = v->rho;
    tRect r = tetCells(v, byRank);
    uint64_t cells = area(r);
    if (cells > SMALL_RECT) {
      index->wide[nWide++] = tWideTet{t, (int32_t)r.i.lo, (int32_t)r.i.hi, (int32_t)r.j.lo,
                                      (int32_t)r.j.hi};
      continue;
    }
    for (int64_t j = r.j.lo; cells && j <= r.j.hi; j++)
      for (int64_t i = r.i.lo; i <= r.i.hi; i++)
        index->entries[nEntries++] = tCellEntry{(uint64_t)j * rowLength + (uint64_t)i, t};
  }
  std::sort(index->entries, index->entries + nEntries, [](const tCellEntry &a, const tCellEntry &b) {
    return a.key != b.key ? a.key < b.key : a.tet < b.tet;
  });
}

tCellIndex *CellIndex_Build(const tMesh *mesh, const tChannel *channel) {
  tCellIndex *index = (tCellIndex *)Memory_Get(sizeof(tCellIndex));
  if (!index) return nullptr;
  *index = tCellIndex{*channel, nullptr, nullptr, 0, nullptr, 0};
  tRect *byRank = buildPointCells(mesh, channel);
  size_t nTets = 0;
  for (const tVolElem *v = mesh->firstVol; byRank && v; v = v->next, nTets++) {
    uint64_t cells = area(tetCells(v, byRank));
    if (cells > SMALL_RECT) index->nWide++;
    else index->nEntries += (size_t)cells;
  }
  bool ok = byRank && allocate(index, nTets);
  if (ok) fill(index, mesh, byRank);
  Memory_Free(byRank);
  if (ok) return index;
  CellIndex_Free(index);
  return nullptr;
}

static bool holds(const tWideTet &w, int32_t i, int32_t j) {
  return w.iLo <= i && i <= w.iHi && w.jLo <= j && j <= w.jHi;
}

uint32_t CellIndex_Sum(const tCellIndex *index, int32_t i, int32_t j, double *sum) {
  uint64_t key = (uint64_t)j * (uint64_t)(index->channel.n - 1) + (uint64_t)i;
  const tCellEntry *e = std::lower_bound(
      index->entries, index->entries + index->nEntries, key,
      [](const tCellEntry &a, uint64_t k) { return a.key < k; });
  const tCellEntry *end = index->entries + index->nEntries;
  const tWideTet *w = index->wide, *wEnd = index->wide + index->nWide;
  uint32_t count = 0;
  double total = 0.0;
  for (;;) {
    while (w != wEnd && !holds(*w, i, j)) w++;
    bool haveEntry = e != end && e->key == key;
    if (!haveEntry && w == wEnd) break;
    if (haveEntry && (w == wEnd || e->tet < w->tet)) total += index->rho[(e++)->tet];
    else total += index->rho[(w++)->tet];
    count++;
  }
  *sum = total;
  return count;
}

void CellIndex_Free(tCellIndex *index) {
  if (!index) return;
  Memory_Free(index->rho);
  Memory_Free(index->entries);
  Memory_Free(index->wide);
  Memory_Free(index);
}
