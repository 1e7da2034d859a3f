// Position index (see pointindex.h): counting sort of the ids into cells,
// an open-addressing table from cell key to the cell's run of ids.
//
// Memory for n positions: 4n (order) + 32 per distinct cell + 4 bytes per
// table slot (at least 2n slots) + 4n transient; all from the pool.
#include "pointindex.h"

#include <cmath>
#include <cstring>

#include "memory.h"

static const double kTol = 1e-6;
static const double kPerCell = 250000.0;        // 1 / 4e-6, exact
static const double kExactFrom = 17179869184.0;  // 2^34

struct tCellKey {
  int64_t k[3];
};

struct tPosCell {
  tCellKey key;
  uint32_t start;  // first entry in order
  uint32_t count;
};

int PosIndex_Coincide(const double *a, const double *b) {
  return std::fabs(a[0] - b[0]) < kTol && std::fabs(a[1] - b[1]) < kTol &&
         std::fabs(a[2] - b[2]) < kTol;
}

// Cell of one coordinate. Below 2^34, v * 250000 stays under 2^52, so its
// rounding error is below 0.5 and two coordinates less than 1e-6 apart get
// cells at most one apart. Above, the bit pattern (beyond +-2^53 as an
// integer, so apart from every ordinary cell) keys the value itself.
static int64_t cellOf(double v) {
  if (std::fabs(v) < kExactFrom) return (int64_t)std::floor(v * kPerCell);
  int64_t bits;
  memcpy(&bits, &v, sizeof bits);
  return bits;
}

static int finite3(const double *p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

static tCellKey keyOf(const double *p) {
  tCellKey key = {{cellOf(p[0]), cellOf(p[1]), cellOf(p[2])}};
  return key;
}

static uint32_t hashKey(const tCellKey &key) {
  uint64_t h = (uint64_t)key.k[0] * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t)key.k[1] * 0xC2B2AE3D27D4EB4Full + (h >> 29);
  h ^= (uint64_t)key.k[2] * 0x165667B19E3779F9ull + (h >> 31);
  h ^= h >> 32;
  return (uint32_t)h;
}

static int sameKey(const tCellKey &a, const tCellKey &b) {
  return a.k[0] == b.k[0] && a.k[1] == b.k[1] && a.k[2] == b.k[2];
}

// Slot of the cell with this key: the slot holding it, or the empty slot
// where it belongs.
static uint32_t findSlot(const tPosIndex *index, const tCellKey &key) {
  uint32_t slot = hashKey(key) & index->tableMask;
  while (index->table[slot] != POSINDEX_NONE &&
         !sameKey(index->cells[index->table[slot]].key, key))
    slot = (slot + 1) & index->tableMask;
  return slot;
}

static const tPosCell *findCell(const tPosIndex *index, const tCellKey &key) {
  uint32_t at = index->table[findSlot(index, key)];
  return at == POSINDEX_NONE ? nullptr : &index->cells[at];
}

// Cell number of every position (POSINDEX_NONE for non-finite ones), cells
// created on first sight with their counts.
static void countCells(tPosIndex *index, uint32_t *cellOfId) {
  for (uint32_t id = 0; id < index->n; id++) {
    cellOfId[id] = POSINDEX_NONE;
    if (!finite3(index->pos[id])) continue;
    tCellKey key = keyOf(index->pos[id]);
    uint32_t slot = findSlot(index, key);
    if (index->table[slot] == POSINDEX_NONE) {
      index->table[slot] = index->nCells;
      index->cells[index->nCells].key = key;
      index->cells[index->nCells].count = 0;
      index->nCells++;
    }
    cellOfId[id] = index->table[slot];
    index->cells[cellOfId[id]].count++;
  }
}

// Places the ids cell by cell; ascending ids keep each run ascending.
static void fillOrder(tPosIndex *index, const uint32_t *cellOfId) {
  uint32_t start = 0;
  for (uint32_t c = 0; c < index->nCells; c++) {
    index->cells[c].start = start;
    start += index->cells[c].count;
    index->cells[c].count = 0;
  }
  for (uint32_t id = 0; id < index->n; id++) {
    if (cellOfId[id] == POSINDEX_NONE) continue;
    tPosCell *cell = &index->cells[cellOfId[id]];
    index->order[cell->start + cell->count++] = id;
  }
}

int PosIndex_Build(tPosIndex *index, const double *const *pos, uint32_t n) {
  memset(index, 0, sizeof *index);
  index->pos = pos;
  if (n == 0) return 1;
  uint64_t size = 16;
  while (size < 2ull * n) size *= 2;
  if (size > 0x80000000ull) return 0;
  index->order = (uint32_t *)Memory_Get(n * sizeof(uint32_t));
  index->cells = (tPosCell *)Memory_Get(n * sizeof(tPosCell));
  index->table = (uint32_t *)Memory_Get(size * sizeof(uint32_t));
  uint32_t *cellOfId = (uint32_t *)Memory_Get(n * sizeof(uint32_t));
  if (!index->order || !index->cells || !index->table || !cellOfId) {
    Memory_Free(cellOfId);
    PosIndex_Free(index);
    return 0;
  }
  index->n = n;
  index->tableMask = (uint32_t)(size - 1);
  memset(index->table, 0xff, size * sizeof(uint32_t));
  countCells(index, cellOfId);
  fillOrder(index, cellOfId);
  Memory_Free(cellOfId);
  return 1;
}

void PosIndex_Free(tPosIndex *index) {
  Memory_Free(index->order);
  Memory_Free(index->cells);
  Memory_Free(index->table);
  memset(index, 0, sizeof *index);
}

// The cells of one coordinate that can hold a coinciding one. Below 2^30
// the rounding of v * 250000 is under 1/16, so a coordinate less than 1e-6
// (a quarter cell) away lies in v's cell or in the neighbour on the nearer
// side; up to 2^34 both neighbours are looked at, which needs no rounding
// argument; above, a coordinate coincides only with itself.
static int nearCells(double v, int64_t *out) {
  if (std::fabs(v) >= kExactFrom) {
    out[0] = cellOf(v);
    return 1;
  }
  double s = v * kPerCell, c = std::floor(s);
  out[0] = (int64_t)c;
  if (std::fabs(v) < 1073741824.0) {
    out[1] = out[0] + (s - c < 0.5 ? -1 : 1);
    return 2;
  }
  out[1] = out[0] - 1;
  out[2] = out[0] + 1;
  return 3;
}

// Calls fn(cell) for every existing cell that can hold a position
// coinciding with p (8 of them for ordinary coordinates).
template <typename Fn>
static void eachNearCell(const tPosIndex *index, const double *p, Fn fn) {
  if (index->n == 0 || !finite3(p)) return;
  int64_t cx[3], cy[3], cz[3];
  int nx = nearCells(p[0], cx), ny = nearCells(p[1], cy), nz = nearCells(p[2], cz);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      for (int k = 0; k < nz; k++) {
        tCellKey key = {{cx[i], cy[j], cz[k]}};
        const tPosCell *cell = findCell(index, key);
        if (cell) fn(cell);
      }
}

uint32_t PosIndex_FindFirst(const tPosIndex *index, const double *p) {
  uint32_t best = POSINDEX_NONE;
  eachNearCell(index, p, [&](const tPosCell *cell) {
    for (uint32_t i = 0; i < cell->count; i++) {
      uint32_t id = index->order[cell->start + i];
      if (id >= best) break;
      if (PosIndex_Coincide(index->pos[id], p)) {
        best = id;
        break;
      }
    }
  });
  return best;
}

void PosIndex_ForEach(const tPosIndex *index, const double *p,
                      void (*visit)(void *context, uint32_t id), void *context) {
  eachNearCell(index, p, [&](const tPosCell *cell) {
    for (uint32_t i = 0; i < cell->count; i++) {
      uint32_t id = index->order[cell->start + i];
      if (PosIndex_Coincide(index->pos[id], p)) visit(context, id);
    }
  });
}
