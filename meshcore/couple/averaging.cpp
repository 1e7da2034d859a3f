// Averaging elements of the boundary points (see averaging.h).
//
// The index gives each record's point a slot (by rank) and each slot the
// run of elements that have the point as a corner, in element-list order
// (an element once per point). A team walks whole chunks of 8192 elements
// (their heads found by one walk) and the records in stretches of the
// record list; the lists it fills are taken in part order, which is list
// order, and everything that touches the pool or the console runs on the
// calling thread.
#include "averaging.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "console.h"
#include "couple.h"
#include "elemwalk.h"
#include "liststretch.h"
#include "memory.h"
#include "phasetime.h"
#include "progress.h"

// t0 (the boundary point), t1 and t2 (a face through it), t3 (opposite).
static const int faceRows[12][4] = {
    {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 3, 2, 1}, {1, 2, 3, 0}, {1, 2, 0, 3}, {1, 0, 3, 2},
    {2, 3, 0, 1}, {2, 1, 0, 3}, {2, 3, 1, 0}, {3, 2, 1, 0}, {3, 0, 1, 2}, {3, 0, 2, 1}};

int32_t Averaging_Index(const tDualElem *e, const tDualPoint *p) {
  const tDualPoint *const *c = e->corner;
  for (int r = 0; r < 12; r++) {
    const int *t = faceRows[r];
    if (c[t[0]] == p && SideCode_Shares(c[t[1]], c[t[0]]) &&
        SideCode_Shares(c[t[2]], c[t[0]]) && SideCode_Shares(c[t[2]], c[t[1]]) &&
        c[t[3]]->solverElem >= 0)
      return c[t[3]]->solverElem;
  }
  return -1;
}

int Averaging_Plain(tAvgInfo *info, tDualMesh *dual) {
  for (const tDualElem *e = dual->elems; e; e = e->next) {
    int32_t index = Averaging_Index(e, info->point);
    if (index >= 0 && !AvgInfo_AddIndex(info, index)) return 0;
  }
  Averaging_ReportNone(info);
  return 1;
}

void Averaging_ReportNone(const tAvgInfo *info) {
  if (info->averagepoints) return;
  const tDualPoint *p = info->point;
  Console_Printf("Error-can't find averagepoints for point %g %g %g\n", p->x, p->y, p->z);
}

static void rankOf(const tDualPoint *p) { __builtin_prefetch(&p->rank); }

// The elements around every record's point, in element-list order: the
// records' points get slots by rank, each slot a run of elems.
struct tBallIndex {
  uint32_t *slotOfRank;  // per rank: slot (from 1), or 0 for no record point
  uint32_t *start;       // per slot: first entry in elems (see fillBalls)
  const tDualElem **elems;
  uint32_t nSlots;
  uint32_t nRanks;       // ranks covered by slotOfRank
};

static void freeBallIndex(tBallIndex *bi) {
  Memory_Free(bi->slotOfRank);
  Memory_Free(bi->start);
  Memory_Free(bi->elems);
  memset(bi, 0, sizeof *bi);
}

static uint32_t slotOf(const tBallIndex *bi, const tDualPoint *p) {
  return p->rank < bi->nRanks ? bi->slotOfRank[p->rank] : 0;
}

// The slots of e's corners, 0 where a corner has none or repeats the slot
// of an earlier corner (an element is listed once for each point).
static void cornerSlots(const tBallIndex *bi, const tDualElem *e, uint32_t *slots) {
  uint32_t own[4];
  for (int i = 0; i < 4; i++) {
    own[i] = slots[i] = slotOf(bi, e->corner[i]);
    for (int j = 0; j < i && slots[i]; j++)
      if (own[j] == own[i]) slots[i] = 0;
  }
}

// A team of two or more and the element list cut into chunks of 8192
// elements (liststretch.h), for the passes that share the element list
// out. The list does not change while the coupling runs.
struct tTeam {
  tWorkers *workers;
  std::vector<const tDualElem *> heads;
};

static const uint32_t kChunk = 8192;

static uint32_t chunkCount(const tTeam *team) { return (uint32_t)team->heads.size() - 1; }

// False when there is no team to share with or no memory for the heads.
static bool makeTeam(tTeam *team, const tDualMesh *dual, tWorkers *workers) {
  team->workers = workers;
  if (Workers_Count(workers) < 2) return false;
  try {
    team->heads = ListStretch_Heads<const tDualElem>(dual->elems, kChunk);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// One entry of a ball: element e in the run of slot.
struct tBallEntry {
  const tDualElem *e;
  uint32_t slot;
};

// The ball entries of the element list, found by a team: each part takes a
// stretch of whole chunks into a list of its own, so the lists one after
// the other are in list order. None before a team has run.
typedef std::vector<std::vector<tBallEntry>> tBallParts;

struct tBallTask {
  const tBallIndex *bi;
  const tTeam *team;
  tBallParts found;  // per part
};

static void findBallEntries(void *context, int part, int parts) {
  tBallTask *t = (tBallTask *)context;
  uint32_t lo, hi;
  Workers_Share(chunkCount(t->team), part, parts, &lo, &hi);
  std::vector<tBallEntry> &out = t->found[part];
  const tDualElem *ahead = ElemWalk_Start(t->team->heads[lo]);
  for (const tDualElem *e = t->team->heads[lo]; e != t->team->heads[hi]; e = e->next) {
    ahead = ElemWalk_Prefetch(ahead, rankOf);
    uint32_t slots[4];
    cornerSlots(t->bi, e, slots);
    for (int i = 0; i < 4; i++)
      if (slots[i]) out.push_back(tBallEntry{e, slots[i]});
  }
}

// Every ball entry, by the team; none when the memory outside the pool
// runs out (then the list is walked alone).
static tBallParts teamEntries(const tBallIndex *bi, const tTeam *team) {
  tBallTask t = {bi, team, {}};
  try {
    t.found.resize(Workers_Parts(team->workers));
    Workers_Run(team->workers, Workers_Parts(team->workers), findBallEntries, &t);
  } catch (const std::bad_alloc &) {
    t.found.clear();
  }
  return std::move(t.found);
}

static int assignSlots(tBallIndex *bi, tDualMesh *dual, uint32_t nRanks) {
  bi->nRanks = nRanks;
  bi->slotOfRank = (uint32_t *)Memory_GetZeroed(nRanks, sizeof(uint32_t));
  if (!bi->slotOfRank) return 0;
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next) {
    uint32_t rank = r->point ? r->point->rank : nRanks;
    if (rank < nRanks && !bi->slotOfRank[rank]) bi->slotOfRank[rank] = ++bi->nSlots;
  }
  return 1;
}

// Calls fn(e, slot) for every ball entry in list order: the team's entries
// when it has run, else those of a walk of the list.
template <typename tFn>
static void eachBallEntry(const tBallIndex *bi, const tDualMesh *dual, const tBallParts &parts,
                          tFn fn) {
  for (const std::vector<tBallEntry> &part : parts)
    for (const tBallEntry &b : part) fn(b.e, b.slot);
  const tDualElem *first = parts.empty() ? dual->elems : nullptr, *ahead = ElemWalk_Start(first);
  for (const tDualElem *e = first; e; e = e->next) {
    ahead = ElemWalk_Prefetch(ahead, rankOf);
    uint32_t slots[4];
    cornerSlots(bi, e, slots);
    for (int i = 0; i < 4; i++)
      if (slots[i]) fn(e, slots[i]);
  }
}

// Counts the entries of every slot.
static int countBalls(tBallIndex *bi, tDualMesh *dual, const tBallParts &entries) {
  bi->start = (uint32_t *)Memory_GetZeroed(bi->nSlots + 2, sizeof(uint32_t));
  if (!bi->start) return 0;
  uint64_t total = 0;
  eachBallEntry(bi, dual, entries, [&](const tDualElem *, uint32_t slot) { bi->start[slot + 1]++, total++; });
  if (total > 0xffffffffull) return 0;
  for (uint32_t s = 1; s <= bi->nSlots + 1; s++) bi->start[s] += bi->start[s - 1];
  bi->elems = (const tDualElem **)Memory_Get((total ? total : 1) * sizeof(tDualElem *));
  return bi->elems != nullptr;
}

// start[slot] is advanced while filling and ends at the next slot's start.
static void fillBalls(tBallIndex *bi, tDualMesh *dual, const tBallParts &entries) {
  eachBallEntry(bi, dual, entries, [&](const tDualElem *e, uint32_t slot) { bi->elems[bi->start[slot]++] = e; });
}

// The index, its pool blocks taken in the same order and sizes with or
// without a team.
static int buildBallIndex(tBallIndex *bi, tDualMesh *dual, const tTeam *team) {
  memset(bi, 0, sizeof *bi);
  uint32_t nRanks = 0;
  for (const tDualPoint *p = dual->points; p; p = p->next)
    if (p->rank >= nRanks) nRanks = p->rank + 1;
  bool ok = assignSlots(bi, dual, nRanks);
  tBallParts entries;
  if (ok && team) entries = teamEntries(bi, team);
  if (ok && countBalls(bi, dual, entries)) {
    fillBalls(bi, dual, entries);
    return 1;
  }
  freeBallIndex(bi);
  return 0;
}

// After fillBalls, the run of slot s is [start[s - 1], start[s]); 0 when
// an entry could not be had.
static int findAverageIndexed(const tBallIndex *bi, tAvgInfo *info) {
  uint32_t slot = slotOf(bi, info->point);
  for (uint32_t i = bi->start[slot - 1]; i < bi->start[slot]; i++) {
    int32_t index = Averaging_Index(bi->elems[i], info->point);
    if (index >= 0 && !AvgInfo_AddIndex(info, index)) return 0;
  }
  Averaging_ReportNone(info);
  return 1;
}

// The averaging elements of every record that has a slot, found by a team
// in stretches of the record list: per part, the indices of its records in
// ball order, and per record how many (-1: no slot, walked plainly).
struct tRecordTask {
  const tBallIndex *bi;
  std::vector<tAvgInfo *> records;
  std::vector<int64_t> counts;
  std::vector<size_t> from;                   // per record: its first index in its part's list
  std::vector<int> partOf;                    // per record
  std::vector<std::vector<int32_t>> indices;  // per part
};

static void findRecordIndices(void *context, int part, int parts) {
  tRecordTask *t = (tRecordTask *)context;
  uint32_t lo, hi;
  Workers_Share((uint32_t)t->records.size(), part, parts, &lo, &hi);
  for (uint32_t k = lo; k < hi; k++) {
    const tAvgInfo *r = t->records[k];
    uint32_t slot = r->point ? slotOf(t->bi, r->point) : 0;
    t->counts[k] = slot ? 0 : -1;
    t->from[k] = t->indices[part].size();
    t->partOf[k] = part;
    for (uint32_t i = slot ? t->bi->start[slot - 1] : 0; slot && i < t->bi->start[slot]; i++) {
      int32_t index = Averaging_Index(t->bi->elems[i], r->point);
      if (index >= 0) t->indices[part].push_back(index), t->counts[k]++;
    }
  }
}

// The team's finds for every record with a slot, in list order; false
// when the memory outside the pool runs out (then each record is looked up
// as it comes).
static bool findTeamRecords(tDualMesh *dual, const tBallIndex *bi, tWorkers *workers,
                            tRecordTask *t) {
  try {
    t->bi = bi;
    for (tAvgInfo *r = dual->avgInfos; r; r = r->next) t->records.push_back(r);
    t->counts.resize(t->records.size());
    t->from.resize(t->records.size());
    t->partOf.resize(t->records.size());
    t->indices.resize(Workers_Parts(workers));
    Workers_Run(workers, Workers_Parts(workers), findRecordIndices, t);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// Adds record k's finds as findAverageIndexed would; 0 when an entry could
// not be had.
static int addFound(const tRecordTask *t, size_t k) {
  const int32_t *found = t->indices[t->partOf[k]].data() + t->from[k];
  for (int64_t i = 0; i < t->counts[k]; i++)
    if (!AvgInfo_AddIndex(t->records[k], found[i])) return 0;
  Averaging_ReportNone(t->records[k]);
  return 1;
}

int Averaging_AddAll(tDualMesh *dual, int plain, tWorkers *workers) {
  tTeam team;
  const tTeam *shared = makeTeam(&team, dual, workers) ? &team : nullptr;
  PhaseTime_Begin("couple: averaging");
  Progress_Start("Adding averaging info for boundary points", (uint32_t)dual->nAvgInfos);
  tBallIndex bi;
  int indexed = buildBallIndex(&bi, dual, shared);
  tRecordTask t;
  bool found = indexed && shared && findTeamRecords(dual, &bi, shared->workers, &t);
  int complete = indexed || plain;
  uint32_t walked = 0;
  size_t k = 0;
  for (tAvgInfo *r = dual->avgInfos; r && (complete || plain); r = r->next, k++) {
    int ok = 1;
    if (indexed && r->point && slotOf(&bi, r->point)) ok = found ? addFound(&t, k) : findAverageIndexed(&bi, r);
    else if (r->point && plain) ok = Averaging_Plain(r, dual);
    else if (r->point) ok = 0;
    if (!ok) complete = 0;
    Progress_Update(++walked);
  }
  if (indexed) freeBallIndex(&bi);
  if (complete || plain) Progress_Finish();
  PhaseTime_End("couple: averaging");
  return complete;
}
