// The parts of a decomposed run (see part.h): which cells, faces, dual
// points, elements and records each process holds, and its exchange lists.
//
// Built once on the process that read the meshes. The whole run's lists are
// numbered in list order and turned into index tables (corners, a record's
// cells, each cell's neighbours and faces, each point's elements and
// records). One pass over the elements and one over the faces give every
// part the elements and faces that touch its own points and cells; the rest
// of a part's sets grow from its own cells outward, marked in stamp tables
// that hold the part's number (so they need no clearing between parts) and
// sorted at the end, so each list of a part is a subsequence of the whole
// run's list. The work of a part is its own size times a logarithm.
#include "part.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>


namespace {

// A list per key (CSR): from[key] .. from[key + 1] in to.
struct tLists {
  std::vector<uint32_t> from, to;
  const uint32_t *begin(uint32_t key) const { return to.data() + from[key]; }
  const uint32_t *end(uint32_t key) const { return to.data() + from[key + 1]; }
};

// Builds a tLists from (key, value) pairs given in the order the values
// keep within each key.
struct tListsMaker {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  void add(uint32_t key, uint32_t value) { pairs.push_back({key, value}); }
  void make(size_t keys, tLists *out) {
    out->from.assign(keys + 1, 0);
    for (const auto &kv : pairs) out->from[kv.first + 1]++;
    for (size_t k = 0; k < keys; k++) out->from[k + 1] += out->from[k];
    out->to.resize(pairs.size());
    std::vector<uint32_t> next(out->from.begin(), out->from.end() - 1);
    for (const auto &kv : pairs) out->to[next[kv.first]++] = kv.second;
    std::vector<std::pair<uint32_t, uint32_t>>().swap(pairs);
  }
};

// Marks by part number: mark(i) once per part, no clearing in between.
struct tStamp {
  std::vector<int32_t> of;
  explicit tStamp(size_t n) : of(n, -1) {}
  bool take(size_t i, int32_t r) {
    if (of[i] == r) return false;
    of[i] = r;
    return true;
  }
  bool has(size_t i, int32_t r) const { return of[i] == r; }
};

}  // namespace

// The whole run in numbered form, shared by the parts' builds.
struct tPartPlan {
  const tSolver *solver;
  const tViscStep *visc;                   // the whole run's step, or none
  int hops;                                // its reach: 0 for the narrow halo
  int parts, depth;
  std::vector<int32_t> owner;              // per cell
  std::vector<const tDualPoint *> points;  // list order
  std::vector<const tDualElem *> elems;
  std::vector<uint32_t> corner;            // 4 per element: its corners' numbers
  std::vector<const tAvgInfo *> avgs;
  std::vector<uint32_t> avgPoint;          // per record: its point
  std::vector<uint32_t> avgRow;            // per record: its place in the whole list
  std::vector<int32_t> pointOwner;
  std::vector<int32_t> pointCell;          // per point: its linked cell, or -1
  tLists adj;                              // face neighbours of each cell
  tLists recCells;                         // the solver cells each record names, list order
  tLists pointRecs;                        // records of each point
  tLists pointElems;                       // the wide halo: elements of each point
  tLists cellRecs;                         // the wide halo: records naming each cell
  tLists ownerFaces;                       // the wide halo: faces by their owner cell
  std::vector<int32_t> cellPoint;          // the wide halo: the linked point of each cell
  tLists ownCells, ownPoints;              // per part
  // per part, ascending: its cells, points, elements, faces, records
  std::vector<std::vector<uint32_t>> cells, pts, els, faces, recs;
  tLists sendTo;                           // per part: (part, cell) pairs, see sendPairs
  std::vector<uint32_t> sendPart;          // the part of each pair of sendTo
  // The part files' outputs (Part_PlanOutputs): per element its kept faces
  // and the kept triangles after it in the list.
  bool outputs;
  std::vector<uint8_t> kept;
  std::vector<uint64_t> keptAfter;
  uint64_t keptTotal;
};

// An index outside the solver's cells counts as no link, so a result that is not -1 can index the
// cell tables directly.
static int32_t linkedCell(const tSolver *s, const tDualPoint *p) {
  return p->solverElem >= 0 && (uint32_t)p->solverElem < s->nElems ? p->solverElem : -1;
}

static int validCell(const tSolver *s, int32_t index) {
  return index >= 0 && (uint32_t)index < s->nElems;
}

// Point numbers by rank (ranks are unique and below nextRank): no lookup
// by address for the corners of some 10^7 elements.
static void numberLists(tPartPlan *plan, const tDualMesh *dual) {
  const uint32_t none = 0xffffffffu;
  std::vector<uint32_t> byRank(dual->nextRank, none);
  for (const tDualPoint *p = dual->points; p; p = p->next) {
    if (p->rank < dual->nextRank) byRank[p->rank] = (uint32_t)plan->points.size();
    plan->points.push_back(p);
    plan->pointCell.push_back(linkedCell(plan->solver, p));
  }
  auto number = [&](const tDualPoint *p) {
    return p && p->rank < dual->nextRank && byRank[p->rank] != none ? byRank[p->rank] : none;
  };
  for (const tDualElem *e = dual->elems; e; e = e->next) {
    plan->elems.push_back(e);
    for (int i = 0; i < 4; i++) plan->corner.push_back(number(e->corner[i]));
  }
  uint32_t row = 0;
  for (const tAvgInfo *a = dual->avgInfos; a; a = a->next, row++) {
    if (number(a->point) == none) continue;
    plan->avgs.push_back(a);
    plan->avgPoint.push_back(number(a->point));
    plan->avgRow.push_back(row);
  }
}

// Owners of the points: a linked point goes with its cell, a boundary point
// with the owner of its first averaging cell, any other with part 0.
static void ownPoints(tPartPlan *plan) {
  const std::vector<int32_t> &owner = plan->owner;
  plan->pointOwner.assign(plan->points.size(), -1);
  for (size_t i = 0; i < plan->points.size(); i++)
    if (plan->pointCell[i] >= 0) plan->pointOwner[i] = owner[plan->pointCell[i]];
  for (size_t k = 0; k < plan->avgs.size(); k++) {
    uint32_t p = plan->avgPoint[k];
    const tAvgIndex *first = plan->avgs[k]->averagepoints;
    if (plan->pointOwner[p] < 0 && first && validCell(plan->solver, first->index))
      plan->pointOwner[p] = owner[first->index];
  }
  for (int32_t &o : plan->pointOwner)
    if (o < 0) o = 0;
}

static void indexTables(tPartPlan *plan) {
  const tSolver *s = plan->solver;
  tListsMaker adj, recCells, pointRecs, ownCells, ownPointsOf;
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    if (f->side != 0) continue;
    adj.add(f->owner, (uint32_t)f->neighbour);
    adj.add((uint32_t)f->neighbour, f->owner);
  }
  adj.make(s->nElems, &plan->adj);
  for (uint32_t k = 0; k < plan->avgs.size(); k++) {
    pointRecs.add(plan->avgPoint[k], k);
    for (const tAvgIndex *a = plan->avgs[k]->averagepoints; a; a = a->next)
      if (validCell(s, a->index)) recCells.add(k, (uint32_t)a->index);
  }
  recCells.make(plan->avgs.size(), &plan->recCells);
  pointRecs.make(plan->points.size(), &plan->pointRecs);
  for (uint32_t c = 0; c < s->nElems; c++) ownCells.add((uint32_t)plan->owner[c], c);
  ownCells.make(plan->parts, &plan->ownCells);
  for (uint32_t p = 0; p < plan->points.size(); p++)
    ownPointsOf.add((uint32_t)plan->pointOwner[p], p);
  ownPointsOf.make(plan->parts, &plan->ownPoints);
}

static void reachTables(tPartPlan *plan) {
  const tSolver *s = plan->solver;
  tListsMaker pointElems, cellRecs, ownerFaces;
  for (uint32_t k = 0; k < plan->elems.size(); k++)
    for (int i = 0; i < 4; i++) pointElems.add(plan->corner[4 * (size_t)k + i], k);
  pointElems.make(plan->points.size(), &plan->pointElems);
  for (uint32_t k = 0; k < plan->avgs.size(); k++)
    for (const uint32_t *c = plan->recCells.begin(k); c != plan->recCells.end(k); c++)
      cellRecs.add(*c, k);
  cellRecs.make(s->nElems, &plan->cellRecs);
  for (int32_t j = 0; j < s->nFaces; j++) ownerFaces.add(s->faces[j].owner, (uint32_t)j);
  ownerFaces.make(s->nElems, &plan->ownerFaces);
  plan->cellPoint.assign(s->nElems, -1);
  for (uint32_t p = 0; p < plan->points.size(); p++)
    if (plan->pointCell[p] >= 0) plan->cellPoint[plan->pointCell[p]] = (int32_t)p;
}

// The narrow halo's elements and faces of every part, in one pass over
// each list: an element goes to the owners of its corners, a face to the
// owners of its cells.
static void touchingLists(tPartPlan *plan) {
  const tSolver *s = plan->solver;
  for (uint32_t k = 0; k < plan->elems.size(); k++) {
    int32_t seen[4];
    int n = 0;
    for (int i = 0; i < 4; i++) {
      int32_t o = plan->pointOwner[plan->corner[4 * (size_t)k + i]];
      if (std::find(seen, seen + n, o) != seen + n) continue;
      seen[n++] = o;
      plan->els[o].push_back(k);
    }
  }
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    int32_t a = plan->owner[f->owner];
    plan->faces[a].push_back((uint32_t)j);
    if (f->side == 0 && plan->owner[f->neighbour] != a)
      plan->faces[plan->owner[f->neighbour]].push_back((uint32_t)j);
  }
}

static void sortList(std::vector<uint32_t> *list) { std::sort(list->begin(), list->end()); }

// The records of the part's points, and the cells its points and records
// name, into the part's cell list (cell marks by stamp).
static void recordsAndTheirCells(tPartPlan *plan, int r, tStamp *cellMark) {
  std::vector<uint32_t> &recs = plan->recs[r], &cells = plan->cells[r];
  for (uint32_t p : plan->pts[r]) {
    if (plan->pointCell[p] >= 0 && cellMark->take(plan->pointCell[p], r))
      cells.push_back((uint32_t)plan->pointCell[p]);
    recs.insert(recs.end(), plan->pointRecs.begin(p), plan->pointRecs.end(p));
  }
  sortList(&recs);
  for (uint32_t k : recs)
    for (const uint32_t *c = plan->recCells.begin(k); c != plan->recCells.end(k); c++)
      if (cellMark->take(*c, r)) cells.push_back(*c);
  sortList(&cells);
}

// Narrow halo: own points and the corners of the part's elements; own
// cells and depth face layers around them.
static void narrowSets(tPartPlan *plan, int r, tStamp *pointMark, tStamp *cellMark) {
  std::vector<uint32_t> &pts = plan->pts[r], &cells = plan->cells[r];
  for (uint32_t k : plan->els[r])
    for (int i = 0; i < 4; i++)
      if (pointMark->take(plan->corner[4 * (size_t)k + i], r))
        pts.push_back(plan->corner[4 * (size_t)k + i]);
  for (const uint32_t *p = plan->ownPoints.begin(r); p != plan->ownPoints.end(r); p++)
    if (pointMark->take(*p, r)) pts.push_back(*p);
  sortList(&pts);
  std::vector<uint32_t> layer(plan->ownCells.begin(r), plan->ownCells.end(r));
  for (uint32_t c : layer) cellMark->take(c, r), cells.push_back(c);
  for (int d = 0; d < plan->depth; d++) {
    std::vector<uint32_t> next;
    for (uint32_t c : layer)
      for (const uint32_t *n = plan->adj.begin(c); n != plan->adj.end(c); n++)
        if (cellMark->take(*n, r)) next.push_back(*n), cells.push_back(*n);
    layer.swap(next);
  }
  recordsAndTheirCells(plan, r, cellMark);
}

namespace {

// A breadth-first walk over cells (node c) and points (node cells + p),
// its marks by stamp.
struct tWalk {
  const tPartPlan *plan;
  tStamp *mark;
  std::vector<int32_t> *dist;
  int32_t r;
  std::vector<uint32_t> queue;
  void reach(uint32_t node, int32_t d) {
    if (!mark->take(node, r)) return;
    (*dist)[node] = d;
    queue.push_back(node);
  }
  void records(uint32_t rec, int32_t d, uint32_t cells) {
    reach(cells + plan->avgPoint[rec], d);
    for (const uint32_t *c = plan->recCells.begin(rec); c != plan->recCells.end(rec); c++)
      reach(*c, d);
  }
  void expand(uint32_t node) {
    uint32_t cells = plan->solver->nElems;
    int32_t d = (*dist)[node] + 1;
    if (node < cells) {
      for (const uint32_t *n = plan->adj.begin(node); n != plan->adj.end(node); n++) reach(*n, d);
      if (plan->cellPoint[node] >= 0) reach(cells + plan->cellPoint[node], d);
      for (const uint32_t *k = plan->cellRecs.begin(node); k != plan->cellRecs.end(node); k++)
        records(*k, d, cells);
      return;
    }
    uint32_t p = node - cells;
    if (plan->pointCell[p] >= 0) reach((uint32_t)plan->pointCell[p], d);
    for (const uint32_t *k = plan->pointElems.begin(p); k != plan->pointElems.end(p); k++) {
      const uint32_t *corner = &plan->corner[4 * (size_t)*k];
      for (int i = 0; i < 4; i++) reach(cells + corner[i], d);
    }
    for (const uint32_t *k = plan->pointRecs.begin(p); k != plan->pointRecs.end(p); k++)
      records(*k, d, cells);
  }
};

// The scratch tables of the sets' builds (one per thread that builds).
struct tScratch {
  tStamp points, cells, nodes, elems;
  std::vector<int32_t> dist;
  explicit tScratch(const tPartPlan *plan, bool wide)
      : points(plan->points.size()),
        cells(plan->solver->nElems),
        nodes(wide ? plan->solver->nElems + plan->points.size() : 0),
        elems(wide ? plan->elems.size() : 0),
        dist(wide ? plan->solver->nElems + plan->points.size() : 0) {}
};

}  // namespace

// The wide halo of part r: everything within the step's reach in hops of
// its cells, the cells its points and records name, the elements whose
// corners are all there and the faces whose cells are.
static void wideSets(tPartPlan *plan, int r, tScratch *t) {
  uint32_t cells = plan->solver->nElems;
  tWalk w{plan, &t->nodes, &t->dist, r, {}};
  for (const uint32_t *c = plan->ownCells.begin(r); c != plan->ownCells.end(r); c++) w.reach(*c, 0);
  for (size_t k = 0; k < w.queue.size(); k++)
    if (t->dist[w.queue[k]] < plan->hops) w.expand(w.queue[k]);
  for (uint32_t node : w.queue) {
    if (node < cells) t->cells.take(node, r), plan->cells[r].push_back(node);
    else t->points.take(node - cells, r), plan->pts[r].push_back(node - cells);
  }
  sortList(&plan->pts[r]);
  for (uint32_t p : plan->pts[r])
    for (const uint32_t *k = plan->pointElems.begin(p); k != plan->pointElems.end(p); k++) {
      const uint32_t *c = &plan->corner[4 * (size_t)*k];
      bool all = t->points.has(c[0], r) && t->points.has(c[1], r) && t->points.has(c[2], r) &&
                 t->points.has(c[3], r);
      if (all && t->elems.take(*k, r)) plan->els[r].push_back(*k);
    }
  sortList(&plan->els[r]);
  recordsAndTheirCells(plan, r, &t->cells);
  const tFace *faces = plan->solver->faces;
  for (uint32_t c : plan->cells[r])
    for (const uint32_t *j = plan->ownerFaces.begin(c); j != plan->ownerFaces.end(c); j++)
      if (faces[*j].side != 0 || t->cells.has((uint32_t)faces[*j].neighbour, r))
        plan->faces[r].push_back(*j);
  sortList(&plan->faces[r]);
}

// Per part r the halo cells it sends: (receiving part, cell) pairs in the
// order of the parts and of each part's cells.
static void sendPairs(tPartPlan *plan) {
  tListsMaker pairs;
  std::vector<std::pair<uint32_t, uint32_t>> partCell;
  for (int s = 0; s < plan->parts; s++)
    for (uint32_t g : plan->cells[s])
      if (plan->owner[g] != s) {
        pairs.add((uint32_t)plan->owner[g], (uint32_t)partCell.size());
        partCell.push_back({(uint32_t)s, g});
      }
  pairs.make(plan->parts, &plan->sendTo);
  plan->sendPart.resize(partCell.size());
  for (uint32_t &k : plan->sendTo.to) {
    plan->sendPart[&k - plan->sendTo.to.data()] = partCell[k].first;
    k = partCell[k].second;
  }
}

static void planParts(tPartPlan *plan) {
  int n = plan->parts;
  plan->cells.resize(n), plan->pts.resize(n), plan->els.resize(n);
  plan->faces.resize(n), plan->recs.resize(n);
  tScratch t(plan, plan->hops > 0);
  if (!plan->hops) touchingLists(plan);
  for (int r = 0; r < n; r++) {
    if (plan->hops) wideSets(plan, r, &t);
    else narrowSets(plan, r, &t.points, &t.cells);
  }
  sendPairs(plan);
}

// The place of a global number in an ascending list, which must contain it: in 3, 7, 9 the number
// 7 gives 1, but the absent 8 would give 2, the place of 9, without any sign of error.
static uint32_t localOf(const std::vector<uint32_t> &sorted, uint32_t global) {
  return (uint32_t)(std::lower_bound(sorted.begin(), sorted.end(), global) - sorted.begin());
}

// Halo cells of r by their owners, and the cells of r in the others' halos.
static void exchangeLists(const tPartPlan *plan, int r, tPart *part) {
  const std::vector<uint32_t> &mine = plan->cells[r];
  std::vector<std::pair<int32_t, uint32_t>> halo;
  for (uint32_t i = 0; i < mine.size(); i++)
    if (plan->owner[mine[i]] != r) halo.push_back({plan->owner[mine[i]], i});
  std::stable_sort(halo.begin(), halo.end(),
                   [](const std::pair<int32_t, uint32_t> &a,
                      const std::pair<int32_t, uint32_t> &b) { return a.first < b.first; });
  part->recvFrom.assign(plan->parts + 1, 0);
  part->sendFrom.assign(plan->parts + 1, 0);
  for (const auto &h : halo) part->recv.push_back(h.second), part->recvFrom[h.first + 1]++;
  uint32_t from = plan->sendTo.from[r], to = plan->sendTo.from[r + 1];
  for (uint32_t k = from; k < to; k++) {
    part->send.push_back(localOf(mine, plan->sendTo.to[k]));
    part->sendFrom[plan->sendPart[k] + 1]++;
  }
  for (int s = 0; s < plan->parts; s++) {
    part->recvFrom[s + 1] += part->recvFrom[s];
    part->sendFrom[s + 1] += part->sendFrom[s];
  }
}

static void partHead(const tPartPlan *plan, tPart *part) {
  const tSolver *s = plan->solver;
  part->head = tPartHead{s->nBoundTri, s->maxSide, s->cfl,    s->kappa, s->kappaTerm,
                         s->time,      s->target,  s->dt,     s->lInf,  s->dtLimit};
  if (s->sides) part->sides.assign(s->sides, s->sides + s->maxSide);
  part->shared = tViscShared{};
  if (plan->visc) ViscStep_Shared(plan->visc, &part->shared);
}

static void partCellsFaces(const tPartPlan *plan, int r, tPart *part) {
  const tSolver *s = plan->solver;
  part->cellGlobal = plan->cells[r];
  for (uint32_t g : part->cellGlobal) {
    const tSolverElem *e = &s->elems[g];
    bool own = plan->owner[g] == r;
    part->cellOwned.push_back(own);
    part->cellData.insert(part->cellData.end(), e->state, e->state + 5);
    part->cellData.push_back(e->invVol);  // halo cells too: their norms are masked (counted)
    part->cellData.push_back(e->waveScale);
    for (int k = 0; k < 4 && plan->hops; k++)
      part->cellCorners.insert(part->cellCorners.end(), &e->elem->vertex[k]->x,
                               &e->elem->vertex[k]->x + 3);
  }
  for (uint32_t j : plan->faces[r]) {
    tFace f = s->faces[j];
    f.owner = localOf(part->cellGlobal, f.owner);
    if (f.side == 0) f.neighbour = (int32_t)localOf(part->cellGlobal, (uint32_t)f.neighbour);
    part->faces.push_back(f);
  }
}

static void partDual(const tPartPlan *plan, int r, tPart *part) {
  const std::vector<uint32_t> &pts = plan->pts[r];
  for (uint32_t i : pts) {
    const tDualPoint *p = plan->points[i];
    tPartPoint q;
    memset(&q, 0, sizeof q);
    q.solverElem = p->solverElem;
    if (plan->pointCell[i] >= 0)
      q.solverElem = (int32_t)localOf(part->cellGlobal, (uint32_t)plan->pointCell[i]);
    q.owned = plan->pointOwner[i] == r;
    q.x = p->x, q.y = p->y, q.z = p->z;
    memcpy(q.q, p->q, sizeof q.q);
    q.muExtra = p->muExtra;
    q.dualV = p->dualV;
    q.global = i;
    part->points.push_back(q);
  }
  for (uint32_t k : plan->els[r]) {
    tPartElem q;
    for (int i = 0; i < 4; i++) q.corner[i] = localOf(pts, plan->corner[4 * (size_t)k + i]);
    part->elems.push_back(q);
  }
  for (uint32_t k : plan->recs[r]) {
    const tAvgInfo *a = plan->avgs[k];
    tPartAvg q = {localOf(pts, plan->avgPoint[k]), a->bcSide, a->nSides,
                  (uint32_t)part->avgIndex.size(), 0};
    for (const tAvgIndex *x = a->averagepoints; x; x = x->next, q.count++)
      part->avgIndex.push_back(validCell(plan->solver, x->index)
                                   ? (int32_t)localOf(part->cellGlobal, (uint32_t)x->index)
                                   : x->index);
    part->avgs.push_back(q);
    tViscHeld h;
    if (plan->visc && ViscStep_Held(plan->visc, plan->avgRow[k], &h)) part->held.push_back(h);
  }
}

// The elements whose first corner is an own point, the own cells'
// tetrahedra and the whole run's counts (Part_PlanOutputs).
static void partOutputs(const tPartPlan *plan, int r, tPart *part) {
  const std::vector<uint32_t> &els = plan->els[r];
  for (uint32_t l = 0; l < els.size(); l++) {
    uint32_t k = els[l];
    if (plan->pointOwner[plan->corner[4 * (size_t)k]] != r) continue;
    part->elemOut.push_back(tPartElemOut{l, plan->kept[k], k, plan->keptAfter[k]});
  }
  for (uint32_t g : plan->cells[r]) {
    if (plan->owner[g] != r) continue;
    tPoint *const *v = plan->solver->elems[g].elem->vertex;
    for (int i = 0; i < 4; i++) part->corners.insert(part->corners.end(), &v[i]->x, &v[i]->x + 3);
  }
  part->totals = tPartTotals{plan->solver->nElems, plan->points.size(), plan->elems.size(),
                             plan->keptTotal};
}

tPartPlan *Part_Plan(const tSolver *solver, const tDualMesh *dual,
                     const std::vector<int32_t> &owner, int parts, int depth,
                     const tViscStep *visc) {
  if (!solver || !dual || parts < 1 || owner.size() != solver->nElems) return nullptr;
  for (int32_t o : owner)
    if (o < 0 || o >= parts) return nullptr;
  tPartPlan *plan = new tPartPlan();
  plan->solver = solver;
  plan->parts = parts;
  plan->depth = depth < 1 ? 1 : depth;
  plan->owner = owner;
  plan->visc = visc;
  plan->hops = visc ? ViscStep_HaloHops(visc) : 0;
  plan->keptTotal = 0;
  plan->outputs = false;
  numberLists(plan, dual);
  for (uint32_t c : plan->corner) {
    if (c < plan->points.size()) continue;
    delete plan;  // a corner that is no point of the mesh
    return nullptr;
  }
  ownPoints(plan);
  indexTables(plan);
  if (plan->hops) reachTables(plan);
  planParts(plan);
  return plan;
}

// The elements of every point (CSR, list order), in two passes.
static void elementsOfPoints(const tPartPlan *plan, tLists *out) {
  out->from.assign(plan->points.size() + 1, 0);
  for (uint32_t c : plan->corner) out->from[c + 1]++;
  for (size_t p = 0; p < plan->points.size(); p++) out->from[p + 1] += out->from[p];
  out->to.resize(plan->corner.size());
  std::vector<uint32_t> next(out->from.begin(), out->from.end() - 1);
  for (size_t i = 0; i < plan->corner.size(); i++) out->to[next[plan->corner[i]]++] = (uint32_t)(i / 4);
}

namespace {

struct tFaceKey {
  uint32_t b, c, t;  // the other two corners, ascending; the triangle's place in the file
  bool operator<(const tFaceKey &o) const {
    return b != o.b ? b < o.b : c != o.c ? c < o.c : t < o.t;
  }
};

}  // namespace

// The kept triangles whose lowest corner is point a: of each set of
// corners the first in the file (triangle t: 4 per element, the list's back
// first, faces 3 0 1, 2 3 0, 1 2 3, 0 1 2).
static void keptAtPoint(const tPartPlan *plan, const tLists &elems, uint32_t a,
                        std::vector<tFaceKey> *keys, uint8_t *keptAt) {
  static const int face[4][3] = {{3, 0, 1}, {2, 3, 0}, {1, 2, 3}, {0, 1, 2}};
  size_t m = plan->elems.size();
  keys->clear();
  for (const uint32_t *k = elems.begin(a); k != elems.end(a); k++) {
    const uint32_t *c = &plan->corner[4 * (size_t)*k];
    for (int j = 0; j < 4; j++) {
      uint32_t v[3] = {c[face[j][0]], c[face[j][1]], c[face[j][2]]};
      std::sort(v, v + 3);
      if (v[0] == a) keys->push_back(tFaceKey{v[1], v[2], (uint32_t)(4 * (m - 1 - *k) + j)});
    }
  }
  std::sort(keys->begin(), keys->end());
  for (size_t i = 0; i < keys->size(); i++)
    if (i == 0 || (*keys)[i].b != (*keys)[i - 1].b || (*keys)[i].c != (*keys)[i - 1].c)
      keptAt[(*keys)[i].t] = 1;
}

bool Part_KeptFaces(const tPartPlan *plan, int threads, std::vector<uint8_t> *kept) {
  size_t m = plan->elems.size();
  if (4 * (uint64_t)m >= UINT32_MAX) return false;
  for (size_t k = 0; k < m; k++) {
    const uint32_t *c = &plan->corner[4 * k];
    for (int i = 0; i < 4; i++)
      for (int j = i + 1; j < 4; j++)
        if (c[i] == c[j]) return false;  // a degenerate triangle: the writer's own rule
  }
  tLists elems;
  elementsOfPoints(plan, &elems);
  std::vector<uint8_t> keptAt(4 * m, 0);
  uint32_t points = (uint32_t)plan->points.size();
  if (threads < 1) threads = 1;
  std::vector<std::thread> team;
  for (int i = 0; i < threads; i++)
    team.emplace_back([&, i] {
      std::vector<tFaceKey> keys;
      uint32_t from = (uint32_t)((uint64_t)points * i / threads);
      uint32_t to = (uint32_t)((uint64_t)points * (i + 1) / threads);
      for (uint32_t a = from; a < to; a++) keptAtPoint(plan, elems, a, &keys, keptAt.data());
    });
  for (std::thread &t : team) t.join();
  kept->assign(m, 0);
  for (size_t k = 0; k < m; k++) {
    const uint8_t *t = &keptAt[4 * (m - 1 - k)];
    (*kept)[k] = (uint8_t)(t[0] | t[1] << 1 | t[2] << 2 | t[3] << 3);
  }
  return true;
}

void Part_PlanOutputs(tPartPlan *plan, const std::vector<uint8_t> &kept) {
  size_t m = plan->elems.size();
  plan->kept = kept;
  plan->kept.resize(m, 0);
  plan->keptAfter.assign(m, 0);
  uint64_t after = 0;
  for (size_t k = m; k-- > 0;) {
    plan->keptAfter[k] = after;
    after += (uint64_t)__builtin_popcount(plan->kept[k]);
  }
  plan->keptTotal = after;
  plan->outputs = true;
}

tPart Part_Build(const tPartPlan *plan, int r) {
  tPart part;
  part.rank = r;
  part.parts = plan->parts;
  part.totals = tPartTotals{0, 0, 0, 0};
  partHead(plan, &part);
  partCellsFaces(plan, r, &part);
  partDual(plan, r, &part);
  exchangeLists(plan, r, &part);
  if (plan->outputs) partOutputs(plan, r, &part);
  return part;
}

void Part_FreePlan(tPartPlan *plan) { delete plan; }

std::vector<tPart> Part_BuildAll(const tSolver *solver, const tDualMesh *dual,
                                 const std::vector<int32_t> &owner, int parts, int depth,
                                 const tViscStep *visc) {
  std::vector<tPart> out;
  tPartPlan *plan = Part_Plan(solver, dual, owner, parts, depth, visc);
  for (int r = 0; plan && r < parts; r++) out.push_back(Part_Build(plan, r));
  Part_FreePlan(plan);
  return out;
}
