// Grid consistency structure (see cece.h for the model).
//
// The hash is keyed on the bit patterns of x, y and z with zeros normalised
// (-0.0 == 0.0 must land in one bucket); the test inside a bucket is the plain
// == of the three coordinates, so NaN never matches, as in a walk. New entries
// go to the front of their bucket and a rebuild re-inserts from the oldest
// entry, so every chain stays in list order and the first hit of a chain is
// the first hit of a front-to-back walk. The table doubles when count reaches
// the bucket count; if memory for a bigger table is refused the old one stays
// (longer chains, same answers), and without any table the list is walked.
#include "cece.h"

#include <cstring>

#include "console.h"
#include "memory.h"

static const uint32_t FIRST_BUCKETS = 64;
static const uint32_t MAX_BUCKETS = 1u << 30;

static uint64_t coordBits(double v) {
  if (v == 0.0) v = 0.0;  // -0.0 and 0.0 compare equal: one key
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

static uint64_t mix(uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

static uint32_t bucketOf(const tCE_CE *ce, double x, double y, double z) {
  uint64_t h = mix(coordBits(x) + 0x9e3779b97f4a7c15ull);
  h = mix(h ^ coordBits(y));
  h = mix(h ^ coordBits(z));
  return (uint32_t)h & (ce->nBuckets - 1);
}

static void pushBucket(tCE_CE *ce, tCE_Item *item) {
  uint32_t b = bucketOf(ce, item->x, item->y, item->z);
  item->hashNext = ce->buckets[b];
  ce->buckets[b] = item;
}

static void dropBucket(tCE_CE *ce, tCE_Item *item) {
  tCE_Item **link = &ce->buckets[bucketOf(ce, item->x, item->y, item->z)];
  while (*link && *link != item) link = &(*link)->hashNext;
  if (*link) *link = item->hashNext;
}

// Replaces the table by one of n buckets filled from the oldest entry to the
// newest; keeps the old table when memory is refused.
static void rebuildTable(tCE_CE *ce, uint32_t n) {
  tCE_Item **table = (tCE_Item **)Memory_Get(sizeof(tCE_Item *) * (size_t)n);
  if (!table) return;
  for (uint32_t i = 0; i < n; i++) table[i] = nullptr;
  Memory_Free(ce->buckets);
  ce->buckets = table;
  ce->nBuckets = n;
  tCE_Item *last = ce->first;
  while (last && last->next) last = last->next;
  for (tCE_Item *e = last; e; e = e->prev) pushBucket(ce, e);
}

// Doubles the table when count has reached growAt. After a refused table the
// next attempt waits until the count has doubled.
static void growIfFull(tCE_CE *ce) {
  if (ce->count < ce->growAt) return;
  uint32_t n = ce->buckets ? ce->nBuckets * 2 : FIRST_BUCKETS;
  if (n <= MAX_BUCKETS) rebuildTable(ce, n);
  if (ce->buckets && ce->nBuckets > ce->count) ce->growAt = ce->nBuckets;
  else ce->growAt = ce->count > UINT32_MAX / 2 ? UINT32_MAX : ce->count * 2;
}

static void dropOrder(tCE_CE *ce) {
  Memory_Free(ce->order);
  ce->order = nullptr;
}

static uint32_t surfCount(const tCE_Item *item) {
  uint32_t n = 0;
  for (const tCE_Surf *s = item->CSN; s; s = s->older) n++;
  return n;
}

tCE_CE *CE_Create(void) {
  tCE_CE *ce = (tCE_CE *)Memory_Get(sizeof(tCE_CE));
  if (!ce) return nullptr;
  ce->first = nullptr;
  ce->cursor = nullptr;
  ce->count = 0;
  ce->buckets = nullptr;
  ce->nBuckets = 0;
  ce->growAt = 0;
  ce->nextSerial = 0;
  ce->order = nullptr;
  return ce;
}

void CE_Free(tCE_CE *ce) {
  if (!ce) return;
  while (ce->first) CE_RemoveItem(ce, ce->first);
  Memory_Free(ce->buckets);
  Memory_Free(ce->order);
  Memory_Free(ce);
}

tCE_Item *CE_AddItem(tCE_CE *ce, double x, double y, double z, int32_t surfnr) {
  if (!ce) return nullptr;
  tCE_Item *item = (tCE_Item *)Memory_Get(sizeof(tCE_Item));
  if (!item) return nullptr;
  item->x = x;
  item->y = y;
  item->z = z;
  item->CSN = nullptr;
  item->prev = nullptr;
  item->next = ce->first;
  item->serial = ce->nextSerial++;
  if (ce->first) ce->first->prev = item;
  ce->first = item;
  ce->count++;
  dropOrder(ce);
  if (ce->buckets) pushBucket(ce, item);
  growIfFull(ce);
  CE_AddSurf(item, surfnr);
  return item;
}

void CE_RemoveItem(tCE_CE *ce, tCE_Item *item) {
  if (!ce || !item) return;
  while (item->CSN) CE_RemoveSurf(item, item->CSN);
  Console_Printf("Smazal jsem mu vsechny surfnr\n");
  if (ce->buckets) dropBucket(ce, item);
  if (item->prev) item->prev->next = item->next;
  else ce->first = item->next;
  if (item->next) item->next->prev = item->prev;
  if (ce->cursor == item) ce->cursor = nullptr;  // never leave it dangling
  ce->count--;
  dropOrder(ce);
  Memory_Free(item);
}

tCE_Surf *CE_AddSurf(tCE_Item *item, int32_t surfnr) {
  if (!item) return nullptr;
  tCE_Surf *s = (tCE_Surf *)Memory_Get(sizeof(tCE_Surf));
  if (!s) return nullptr;
  s->surfnr = surfnr;
  s->newer = nullptr;
  s->older = item->CSN;
  if (item->CSN) item->CSN->newer = s;
  item->CSN = s;
  return s;
}

void CE_RemoveSurf(tCE_Item *item, tCE_Surf *surf) {
  if (!item || !surf) return;
  if (surf->newer) surf->newer->older = surf->older;
  else item->CSN = surf->older;
  if (surf->older) surf->older->newer = surf->newer;
  Memory_Free(surf);
}

tCE_Item *CE_FindItem(tCE_CE *ce, double x, double y, double z) {
  if (!ce) return nullptr;
  if (!ce->buckets) {
    for (tCE_Item *e = ce->first; e; e = e->next)
      if (e->x == x && e->y == y && e->z == z) return e;
    return nullptr;
  }
  for (tCE_Item *e = ce->buckets[bucketOf(ce, x, y, z)]; e; e = e->hashNext)
    if (e->x == x && e->y == y && e->z == z) return e;
  return nullptr;
}

tCE_Surf *CE_FindSurf(tCE_Item *item, int32_t surfnr) {
  if (!item) return nullptr;
  for (tCE_Surf *s = item->CSN; s; s = s->older)
    if (s->surfnr == surfnr) return s;
  return nullptr;
}

// Serials in list order (falling); none when memory is refused.
static uint64_t *buildOrder(tCE_CE *ce) {
  if (ce->order || ce->count == 0) return ce->order;
  ce->order = (uint64_t *)Memory_Get(sizeof(uint64_t) * (size_t)ce->count);
  if (!ce->order) return nullptr;
  uint32_t k = 0;
  for (tCE_Item *e = ce->first; e; e = e->next) ce->order[k++] = e->serial;
  return ce->order;
}

uint32_t CE_FindPosition(tCE_CE *ce, double x, double y, double z) {
  tCE_Item *item = CE_FindItem(ce, x, y, z);
  if (!item) return 0;
  const uint64_t *order = buildOrder(ce);
  if (!order) {  // no memory for the index: count the walk
    uint32_t k = 1;
    for (tCE_Item *e = ce->first; e != item; e = e->next) k++;
    return k;
  }
  uint32_t low = 0, high = ce->count;  // order[low..high) falls; find item->serial
  while (high - low > 1) {
    uint32_t mid = low + (high - low) / 2;
    if (order[mid] >= item->serial) low = mid;
    else high = mid;
  }
  return low + 1;
}

// Adds side s at the position: to the entry already there, or as a new one.
static void addSideAt(tCE_CE *ce, double x, double y, double z, int32_t s) {
  tCE_Item *e = CE_FindItem(ce, x, y, z);
  if (!e) CE_AddItem(ce, x, y, z, s);
  else if (!CE_FindSurf(e, s)) CE_AddSurf(e, s);
}

tCE_CE *CE_FromSurfVertices(const tMesh *mesh) {
  if (!mesh) return nullptr;
  tCE_CE *ce = CE_Create();
  if (!ce) return nullptr;
  for (const tSurfElem *t = mesh->firstSurf; t; t = t->next)
    for (int k = 0; k < 3; k++)
      addSideAt(ce, t->vertex[k]->x, t->vertex[k]->y, t->vertex[k]->z, t->side);
  return ce;
}

tCE_CE *CE_FromSurfEdges(const tMesh *mesh) {
  if (!mesh) return nullptr;
  tCE_CE *ce = CE_Create();
  if (!ce) return nullptr;
  static const int ends[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const tSurfElem *t = mesh->firstSurf; t; t = t->next)
    for (int k = 0; k < 3; k++) {
      const tPoint *a = t->vertex[ends[k][0]], *b = t->vertex[ends[k][1]];
      addSideAt(ce, (a->x + b->x) / 2, (a->y + b->y) / 2, (a->z + b->z) / 2, t->side);
    }
  return ce;
}

static void reportDuplicate(const tVolElem *v) {
  Console_Printf("Error!!- tetrahedron :");
  for (int k = 0; k < 4; k++)
    Console_Printf("%11g %11g %11g \n\t\t\t", v->vertex[k]->x, v->vertex[k]->y,
                   v->vertex[k]->z);
  Console_Printf("\t\tis 2x in the grid!!!\n");
  Console_Printf("Gridfile is not valid.\n");
}

tCE_CE *CE_FromCentroids(const tMesh *mesh) {
  if (!mesh) return nullptr;
  tCE_CE *ce = CE_Create();
  if (!ce) return nullptr;
  for (const tVolElem *v = mesh->firstVol; v; v = v->next) {
    const tPoint *const *p = v->vertex;
    double x = (p[0]->x + p[1]->x + p[2]->x + p[3]->x) * 0.25;
    double y = (p[0]->y + p[1]->y + p[2]->y + p[3]->y) * 0.25;
    double z = (p[0]->z + p[1]->z + p[2]->z + p[3]->z) * 0.25;
    if (CE_FindItem(ce, x, y, z)) reportDuplicate(v);
    else CE_AddItem(ce, x, y, z, 0);
  }
  return ce;
}

// Removes every entry whose side-number count makes drop() true.
static void removeWhere(tCE_CE *ce, bool (*drop)(uint32_t nSides)) {
  if (!ce) return;
  tCE_Item *e = ce->first;
  while (e) {
    tCE_Item *next = e->next;
    if (drop(surfCount(e))) CE_RemoveItem(ce, e);
    e = next;
  }
}

static bool isSingle(uint32_t n) { return n == 1; }
static bool belowThree(uint32_t n) { return n < 3; }
static bool threeOrMore(uint32_t n) { return n >= 3; }

void CE_KeepShared(tCE_CE *ce) { removeWhere(ce, isSingle); }
void CE_KeepCorners(tCE_CE *ce) { removeWhere(ce, belowThree); }
void CE_DropCorners(tCE_CE *ce) { removeWhere(ce, threeOrMore); }

uint32_t CE_CountShared(const tCE_CE *ce) {
  uint32_t n = 0;
  for (const tCE_Item *e = ce ? ce->first : nullptr; e; e = e->next)
    if (surfCount(e) >= 2) n++;
  return n;
}

static uint32_t countSide(const tCE_CE *ce, int32_t surfnr, uint32_t minSides) {
  uint32_t n = 0;
  for (const tCE_Item *e = ce ? ce->first : nullptr; e; e = e->next) {
    if (surfCount(e) < minSides) continue;
    for (const tCE_Surf *s = e->CSN; s; s = s->older)
      if (s->surfnr == surfnr) n++;
  }
  return n;
}

uint32_t CE_CountSide(const tCE_CE *ce, int32_t surfnr) { return countSide(ce, surfnr, 0); }
uint32_t CE_CountSideShared(const tCE_CE *ce, int32_t surfnr) {
  return countSide(ce, surfnr, 2);
}

uint32_t CE_LargestSide(const tMesh *mesh) {
  uint32_t largest = 0;
  for (const tSurfElem *t = mesh ? mesh->firstSurf : nullptr; t; t = t->next)
    if ((uint32_t)t->side > largest) largest = (uint32_t)t->side;
  return largest;
}

// Walks on from the entry after cursor to the next one holding surfnr. With
// sharedOnly the result counts one plus the passed entries of two or more
// side numbers, otherwise the steps taken.
static uint32_t findNext(tCE_CE *ce, int32_t surfnr, uint32_t start, bool sharedOnly) {
  if (!ce || !ce->cursor) return start;
  uint32_t steps = 0, passedShared = 0;
  for (tCE_Item *e = ce->cursor->next; e; e = e->next) {
    steps++;
    if (!e->CSN) {
      Console_Printf("CSN ukazuje na null-chyba ve strukture!!\n");
      continue;
    }
    if (CE_FindSurf(e, surfnr)) {
      ce->cursor = e;
      return start + (sharedOnly ? 1 + passedShared : steps);
    }
    if (surfCount(e) >= 2) passedShared++;
  }
  ce->cursor = nullptr;
  return start;
}

uint32_t CE_FindNextWithSide(tCE_CE *ce, int32_t surfnr, uint32_t start) {
  return findNext(ce, surfnr, start, false);
}

uint32_t CE_FindNextWithSideShared(tCE_CE *ce, int32_t surfnr, uint32_t start) {
  return findNext(ce, surfnr, start, true);
}
