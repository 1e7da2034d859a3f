// The parts' build as it first was: every set of every part found by a
// scan of the whole run's lists, part by part (time and memory grow with
// the parts times the run). Kept as the oracle of the build in part.cpp,
// which finds each part's sets from its own cells outward: both must give
// the same parts, byte for byte.
#ifndef TESTS_PARTPLAIN_H
#define TESTS_PARTPLAIN_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "part.h"

namespace partplain {

// The whole run in numbered form, shared by the parts' builds.
struct tPlainPlan {
  const tSolver *solver;
  const tViscStep *visc;                   // the whole run's step, or none
  int hops;                                // its reach: 0 for the narrow halo
  int parts, depth;
  const std::vector<int32_t> *owner;       // ownerCopy
  std::vector<int32_t> ownerCopy;
  std::vector<const tDualPoint *> points;  // list order
  std::vector<const tDualElem *> elems;
  std::vector<uint32_t> corner;            // 4 per element: its corners' numbers
  std::vector<const tAvgInfo *> avgs;
  std::vector<uint32_t> avgPoint;          // per record: its point
  std::vector<uint32_t> avgRow;            // per record: its place in the whole list
  std::vector<int32_t> pointOwner;
  std::vector<int32_t> pointCell;          // per point: its linked cell, or -1
  std::vector<uint32_t> adjFrom, adj;      // face neighbours of each cell
  std::vector<std::vector<uint32_t>> cells, pts, els;  // per part, ascending
  // The wide halo's graph: elements of each point, records of each point
  // and of each averaging cell, the linked point of each cell.
  std::vector<uint32_t> pointElemFrom, pointElem, pointRecFrom, pointRec, cellRecFrom, cellRec;
  std::vector<int32_t> cellPoint;
};


// A list per key (CSR) from (key, value) pairs in the order given.
struct tLists {
  std::vector<uint32_t> *from, *to;
  void build(size_t keys, const std::vector<std::pair<uint32_t, uint32_t>> &pairs) {
    from->assign(keys + 1, 0);
    for (const auto &kv : pairs) (*from)[kv.first + 1]++;
    for (size_t k = 0; k < keys; k++) (*from)[k + 1] += (*from)[k];
    to->resize(pairs.size());
    std::vector<uint32_t> next(from->begin(), from->end() - 1);
    for (const auto &kv : pairs) (*to)[next[kv.first]++] = kv.second;
  }
};


static int32_t linkedCell(const tSolver *s, const tDualPoint *p) {
  return p->solverElem >= 0 && (uint32_t)p->solverElem < s->nElems ? p->solverElem : -1;
}

// Point numbers by rank (ranks are unique and below nextRank): no lookup
// by address for the corners of some 10^7 elements.
static void numberLists(tPlainPlan *plan, const tDualMesh *dual) {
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
  plan->pointOwner.assign(plan->points.size(), -1);
  for (size_t i = 0; i < plan->points.size(); i++)
    if (plan->pointCell[i] >= 0) plan->pointOwner[i] = (*plan->owner)[plan->pointCell[i]];
  for (size_t k = 0; k < plan->avgs.size(); k++) {
    uint32_t p = plan->avgPoint[k];
    const tAvgIndex *first = plan->avgs[k]->averagepoints;
    if (plan->pointOwner[p] < 0 && first && first->index >= 0 &&
        (uint32_t)first->index < plan->solver->nElems)
      plan->pointOwner[p] = (*plan->owner)[first->index];
  }
  for (int32_t &o : plan->pointOwner)
    if (o < 0) o = 0;
}

static void cellNeighbours(tPlainPlan *plan) {
  const tSolver *s = plan->solver;
  plan->adjFrom.assign(s->nElems + 1, 0);
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    if (f->side != 0) continue;
    plan->adjFrom[f->owner + 1]++;
    plan->adjFrom[f->neighbour + 1]++;
  }
  for (uint32_t c = 0; c < s->nElems; c++) plan->adjFrom[c + 1] += plan->adjFrom[c];
  plan->adj.resize(plan->adjFrom[s->nElems]);
  std::vector<uint32_t> next(plan->adjFrom.begin(), plan->adjFrom.end() - 1);
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    if (f->side != 0) continue;
    plan->adj[next[f->owner]++] = (uint32_t)f->neighbour;
    plan->adj[next[f->neighbour]++] = f->owner;
  }
}

// The marked entries of a table, ascending; the marks are cleared.
static std::vector<uint32_t> takeMarked(std::vector<uint8_t> *mark) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < mark->size(); i++)
    if ((*mark)[i]) out.push_back((uint32_t)i), (*mark)[i] = 0;
  return out;
}

// Elements with an own corner, then the points they and the own points use.
static void partPointsElems(tPlainPlan *plan, int r, std::vector<uint8_t> *pointMark) {
  std::vector<uint32_t> &els = plan->els[r];
  for (uint32_t k = 0; k < plan->elems.size(); k++) {
    const uint32_t *c = &plan->corner[4 * (size_t)k];
    bool own = false;
    for (int i = 0; i < 4; i++) own = own || plan->pointOwner[c[i]] == r;
    if (!own) continue;
    els.push_back(k);
    for (int i = 0; i < 4; i++) (*pointMark)[c[i]] = 1;
  }
  for (size_t i = 0; i < plan->points.size(); i++)
    if (plan->pointOwner[i] == r) (*pointMark)[i] = 1;
  plan->pts[r] = takeMarked(pointMark);
}

// Own cells, depth face layers, the cells of the local points and of their
// records.
static void partCells(tPlainPlan *plan, int r, std::vector<uint8_t> *cellMark,
                      const std::vector<uint8_t> &pointLocal) {
  const tSolver *s = plan->solver;
  std::vector<uint32_t> layer;
  for (uint32_t c = 0; c < s->nElems; c++)
    if ((*plan->owner)[c] == r) (*cellMark)[c] = 1, layer.push_back(c);
  for (int d = 0; d < plan->depth; d++) {
    std::vector<uint32_t> next;
    for (uint32_t c : layer)
      for (uint32_t k = plan->adjFrom[c]; k < plan->adjFrom[c + 1]; k++)
        if (!(*cellMark)[plan->adj[k]]) (*cellMark)[plan->adj[k]] = 1, next.push_back(plan->adj[k]);
    layer.swap(next);
  }
  for (uint32_t p : plan->pts[r])
    if (plan->pointCell[p] >= 0) (*cellMark)[plan->pointCell[p]] = 1;
  for (size_t k = 0; k < plan->avgs.size(); k++) {
    if (!pointLocal[plan->avgPoint[k]]) continue;
    for (const tAvgIndex *a = plan->avgs[k]->averagepoints; a; a = a->next)
      if (a->index >= 0 && (uint32_t)a->index < s->nElems) (*cellMark)[a->index] = 1;
  }
  plan->cells[r] = takeMarked(cellMark);
}

static void reachGraph(tPlainPlan *plan) {
  uint32_t cells = plan->solver->nElems;
  std::vector<std::pair<uint32_t, uint32_t>> pe, pr, cr;
  for (uint32_t k = 0; k < plan->elems.size(); k++)
    for (int i = 0; i < 4; i++) pe.push_back({plan->corner[4 * (size_t)k + i], k});
  for (uint32_t k = 0; k < plan->avgs.size(); k++) {
    pr.push_back({plan->avgPoint[k], k});
    for (const tAvgIndex *a = plan->avgs[k]->averagepoints; a; a = a->next)
      if (a->index >= 0 && (uint32_t)a->index < cells) cr.push_back({(uint32_t)a->index, k});
  }
  tLists{&plan->pointElemFrom, &plan->pointElem}.build(plan->points.size(), pe);
  tLists{&plan->pointRecFrom, &plan->pointRec}.build(plan->points.size(), pr);
  tLists{&plan->cellRecFrom, &plan->cellRec}.build(cells, cr);
  plan->cellPoint.assign(cells, -1);
  for (uint32_t p = 0; p < plan->points.size(); p++)
    if (plan->pointCell[p] >= 0) plan->cellPoint[plan->pointCell[p]] = (int32_t)p;
}


// A breadth-first walk over cells (node c) and points (node cells + p).
struct tWalk {
  const tPlainPlan *plan;
  std::vector<int32_t> dist;
  std::vector<uint32_t> queue;
  void reach(uint32_t node, int32_t d) {
    if (dist[node] >= 0) return;
    dist[node] = d;
    queue.push_back(node);
  }
  void records(uint32_t rec, int32_t d, uint32_t cells) {
    reach(cells + plan->avgPoint[rec], d);
    for (const tAvgIndex *a = plan->avgs[rec]->averagepoints; a; a = a->next)
      if (a->index >= 0 && (uint32_t)a->index < cells) reach((uint32_t)a->index, d);
  }
  void expand(uint32_t node) {
    uint32_t cells = plan->solver->nElems;
    int32_t d = dist[node] + 1;
    if (node < cells) {
      for (uint32_t k = plan->adjFrom[node]; k < plan->adjFrom[node + 1]; k++)
        reach(plan->adj[k], d);
      if (plan->cellPoint[node] >= 0) reach(cells + plan->cellPoint[node], d);
      for (uint32_t k = plan->cellRecFrom[node]; k < plan->cellRecFrom[node + 1]; k++)
        records(plan->cellRec[k], d, cells);
      return;
    }
    uint32_t p = node - cells;
    if (plan->pointCell[p] >= 0) reach((uint32_t)plan->pointCell[p], d);
    for (uint32_t k = plan->pointElemFrom[p]; k < plan->pointElemFrom[p + 1]; k++) {
      const uint32_t *corner = &plan->corner[4 * (size_t)plan->pointElem[k]];
      for (int i = 0; i < 4; i++) reach(cells + corner[i], d);
    }
    for (uint32_t k = plan->pointRecFrom[p]; k < plan->pointRecFrom[p + 1]; k++)
      records(plan->pointRec[k], d, cells);
  }
};


// The wide halo's sets of part r: everything within the step's reach in
// hops of its cells, the cells its points and records name, the elements
// whose corners are all there.
static void reachSets(tPlainPlan *plan, int r) {
  uint32_t cells = plan->solver->nElems;
  tWalk w{plan, std::vector<int32_t>(cells + plan->points.size(), -1), {}};
  for (uint32_t c = 0; c < cells; c++)
    if ((*plan->owner)[c] == r) w.reach(c, 0);
  for (size_t k = 0; k < w.queue.size(); k++)
    if (w.dist[w.queue[k]] < plan->hops) w.expand(w.queue[k]);
  std::vector<uint8_t> cellMark(cells, 0), pointLocal(plan->points.size(), 0);
  for (uint32_t node : w.queue) {
    if (node < cells) cellMark[node] = 1;
    else pointLocal[node - cells] = 1;
  }
  for (uint32_t p = 0; p < plan->points.size(); p++)
    if (pointLocal[p]) plan->pts[r].push_back(p);
  for (uint32_t k = 0; k < plan->elems.size(); k++) {
    const uint32_t *c = &plan->corner[4 * (size_t)k];
    if (pointLocal[c[0]] && pointLocal[c[1]] && pointLocal[c[2]] && pointLocal[c[3]])
      plan->els[r].push_back(k);
  }
  for (uint32_t p : plan->pts[r])
    if (plan->pointCell[p] >= 0) cellMark[plan->pointCell[p]] = 1;
  for (size_t k = 0; k < plan->avgs.size(); k++) {
    if (!pointLocal[plan->avgPoint[k]]) continue;
    for (const tAvgIndex *a = plan->avgs[k]->averagepoints; a; a = a->next)
      if (a->index >= 0 && (uint32_t)a->index < cells) cellMark[a->index] = 1;
  }
  plan->cells[r] = takeMarked(&cellMark);
}

static void planParts(tPlainPlan *plan) {
  plan->cells.resize(plan->parts);
  plan->pts.resize(plan->parts);
  plan->els.resize(plan->parts);
  std::vector<uint8_t> pointMark(plan->points.size(), 0), cellMark(plan->solver->nElems, 0);
  for (int r = 0; r < plan->parts; r++) {
    if (plan->hops) {
      reachSets(plan, r);
      continue;
    }
    partPointsElems(plan, r, &pointMark);
    std::vector<uint8_t> local(plan->points.size(), 0);
    for (uint32_t p : plan->pts[r]) local[p] = 1;
    partCells(plan, r, &cellMark, local);
  }
}

static uint32_t localOf(const std::vector<uint32_t> &sorted, uint32_t global) {
  return (uint32_t)(std::lower_bound(sorted.begin(), sorted.end(), global) - sorted.begin());
}

// Halo cells of r by their owners, and the cells of r in the others' halos.
static void exchangeLists(const tPlainPlan *plan, int r, tPart *part) {
  const std::vector<int32_t> &owner = *plan->owner;
  const std::vector<uint32_t> &mine = plan->cells[r];
  part->recvFrom.assign(plan->parts + 1, 0);
  part->sendFrom.assign(plan->parts + 1, 0);
  for (int s = 0; s < plan->parts; s++) {
    for (uint32_t i = 0; i < mine.size(); i++)
      if (s != r && owner[mine[i]] == s) part->recv.push_back(i);
    part->recvFrom[s + 1] = (uint32_t)part->recv.size();
    if (s != r)
      for (uint32_t g : plan->cells[s])
        if (owner[g] == r) part->send.push_back(localOf(mine, g));
    part->sendFrom[s + 1] = (uint32_t)part->send.size();
  }
}

static void partHead(const tPlainPlan *plan, tPart *part) {
  const tSolver *s = plan->solver;
  part->head = tPartHead{s->nBoundTri, s->maxSide, s->cfl,    s->kappa, s->kappaTerm,
                         s->time,      s->target,  s->dt,     s->lInf,  s->dtLimit};
  if (s->sides) part->sides.assign(s->sides, s->sides + s->maxSide);
  part->shared = tViscShared{};
  if (plan->visc) ViscStep_Shared(plan->visc, &part->shared);
}

static void partCellsFaces(const tPlainPlan *plan, int r, tPart *part) {
  const tSolver *s = plan->solver;
  const std::vector<int32_t> &owner = *plan->owner;
  part->cellGlobal = plan->cells[r];
  for (uint32_t g : part->cellGlobal) {
    const tSolverElem *e = &s->elems[g];
    bool own = owner[g] == r;
    part->cellOwned.push_back(own);
    part->cellData.insert(part->cellData.end(), e->state, e->state + 5);
    part->cellData.push_back(e->invVol);  // halo cells too: their norms are masked
    part->cellData.push_back(e->waveScale);
    for (int k = 0; k < 4 && plan->hops; k++)
      part->cellCorners.insert(part->cellCorners.end(), &e->elem->vertex[k]->x,
                               &e->elem->vertex[k]->x + 3);
  }
  std::vector<uint8_t> local(s->nElems, 0);
  for (uint32_t g : part->cellGlobal) local[g] = 1;
  for (int32_t j = 0; j < s->nFaces; j++) {
    tFace f = s->faces[j];
    bool touches = owner[f.owner] == r || (f.side == 0 && owner[f.neighbour] == r);
    if (plan->hops) touches = local[f.owner] && (f.side != 0 || local[f.neighbour]);
    if (!touches) continue;
    f.owner = localOf(part->cellGlobal, f.owner);
    if (f.side == 0) f.neighbour = (int32_t)localOf(part->cellGlobal, (uint32_t)f.neighbour);
    part->faces.push_back(f);
  }
}

static void partDual(const tPlainPlan *plan, int r, tPart *part) {
  std::vector<int32_t> localPoint(plan->points.size(), -1);
  for (uint32_t i : plan->pts[r]) {
    const tDualPoint *p = plan->points[i];
    localPoint[i] = (int32_t)part->points.size();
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
    for (int i = 0; i < 4; i++) q.corner[i] = (uint32_t)localPoint[plan->corner[4 * (size_t)k + i]];
    part->elems.push_back(q);
  }
  for (size_t k = 0; k < plan->avgs.size(); k++) {
    int32_t p = localPoint[plan->avgPoint[k]];
    if (p < 0) continue;
    const tAvgInfo *a = plan->avgs[k];
    tPartAvg q = {(uint32_t)p, a->bcSide, a->nSides, (uint32_t)part->avgIndex.size(), 0};
    for (const tAvgIndex *x = a->averagepoints; x; x = x->next, q.count++)
      part->avgIndex.push_back(x->index >= 0 && (uint32_t)x->index < plan->solver->nElems
                                   ? (int32_t)localOf(part->cellGlobal, (uint32_t)x->index)
                                   : x->index);
    part->avgs.push_back(q);
    tViscHeld h;
    if (plan->visc && ViscStep_Held(plan->visc, plan->avgRow[k], &h)) part->held.push_back(h);
  }
}

inline tPlainPlan *PlainPlan(const tSolver *solver, const tDualMesh *dual,
                     const std::vector<int32_t> &owner, int parts, int depth,
                     const tViscStep *visc) {
  if (!solver || !dual || parts < 1 || owner.size() != solver->nElems) return nullptr;
  tPlainPlan *plan = new tPlainPlan();
  plan->solver = solver;
  plan->parts = parts;
  plan->depth = depth < 1 ? 1 : depth;
  plan->ownerCopy = owner;
  plan->owner = &plan->ownerCopy;
  plan->visc = visc;
  plan->hops = visc ? ViscStep_HaloHops(visc) : 0;
  numberLists(plan, dual);
  for (uint32_t c : plan->corner) {
    if (c < plan->points.size()) continue;
    delete plan;  // a corner that is no point of the mesh
    return nullptr;
  }
  cellNeighbours(plan);
  if (plan->hops) reachGraph(plan);
  planParts(plan);
  return plan;
}

inline tPart PlainBuild(const tPlainPlan *plan, int r) {
  tPart part;
  part.rank = r;
  part.parts = plan->parts;
  partHead(plan, &part);
  partCellsFaces(plan, r, &part);
  partDual(plan, r, &part);
  exchangeLists(plan, r, &part);
  return part;
}


inline std::vector<tPart> BuildAll(const tSolver *solver, const tDualMesh *dual,
                                 const std::vector<int32_t> &owner, int parts, int depth,
                                 const tViscStep *visc) {
  std::vector<tPart> out;
  tPlainPlan *plan = PlainPlan(solver, dual, owner, parts, depth, visc);
  for (int r = 0; plan && r < parts; r++) out.push_back(PlainBuild(plan, r));
  delete plan;
  return out;
}

}  // namespace partplain

#endif
