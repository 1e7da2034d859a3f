// The parts of a decomposed run (see part.h): which cells, faces, dual
// points, elements and records each process holds, and its exchange lists.
//
// Built once on the process that read the meshes: the whole run's lists
// are numbered in list order, every set of a part is marked in a table over
// the whole run and then read off in that order, so each list of a part is
// a subsequence of the whole run's list.
#include "part.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// The whole run in numbered form, shared by the parts' builds.
struct tPlan {
  const tSolver *solver;
  int parts, depth;
  const std::vector<int32_t> *owner;
  std::vector<const tDualPoint *> points;  // list order
  std::vector<const tDualElem *> elems;
  std::vector<uint32_t> corner;            // 4 per element: its corners' numbers
  std::vector<const tAvgInfo *> avgs;
  std::vector<uint32_t> avgPoint;          // per record: its point
  std::vector<int32_t> pointOwner;
  std::vector<int32_t> pointCell;          // per point: its linked cell, or -1
  std::vector<uint32_t> adjFrom, adj;      // face neighbours of each cell
  std::vector<std::vector<uint32_t>> cells, pts, els;  // per part, ascending
};

}  // namespace

static int32_t linkedCell(const tSolver *s, const tDualPoint *p) {
  return p->solverElem >= 0 && (uint32_t)p->solverElem < s->nElems ? p->solverElem : -1;
}

static void numberLists(tPlan *plan, const tDualMesh *dual) {
  std::unordered_map<const tDualPoint *, uint32_t> index;
  for (const tDualPoint *p = dual->points; p; p = p->next) {
    index[p] = (uint32_t)plan->points.size();
    plan->points.push_back(p);
    plan->pointCell.push_back(linkedCell(plan->solver, p));
  }
  for (const tDualElem *e = dual->elems; e; e = e->next) {
    plan->elems.push_back(e);
    for (int i = 0; i < 4; i++) plan->corner.push_back(index[e->corner[i]]);
  }
  for (const tAvgInfo *a = dual->avgInfos; a; a = a->next) {
    if (!a->point || !index.count(a->point)) continue;
    plan->avgs.push_back(a);
    plan->avgPoint.push_back(index[a->point]);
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

static void cellNeighbours(tPlan *plan) {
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
static void partPointsElems(tPlan *plan, int r, std::vector<uint8_t> *pointMark) {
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
static void partCells(tPlan *plan, int r, std::vector<uint8_t> *cellMark,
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

static void planParts(tPlan *plan) {
  plan->cells.resize(plan->parts);
  plan->pts.resize(plan->parts);
  plan->els.resize(plan->parts);
  std::vector<uint8_t> pointMark(plan->points.size(), 0), cellMark(plan->solver->nElems, 0);
  for (int r = 0; r < plan->parts; r++) {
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
static void exchangeLists(const tPlan *plan, int r, tPart *part) {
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

static void partHead(const tPlan *plan, tPart *part) {
  const tSolver *s = plan->solver;
  part->head = *s;
  part->head.mesh = nullptr;
  part->head.sides = nullptr;
  part->head.elems = nullptr;
  part->head.faces = nullptr;
  part->head.flux = nullptr;
  part->head.integrate = nullptr;
  if (s->sides) part->sides.assign(s->sides, s->sides + s->maxSide);
}

static void partCellsFaces(const tPlan *plan, int r, tPart *part) {
  const tSolver *s = plan->solver;
  const std::vector<int32_t> &owner = *plan->owner;
  part->cellGlobal = plan->cells[r];
  for (uint32_t g : part->cellGlobal) {
    const tSolverElem *e = &s->elems[g];
    bool own = owner[g] == r;
    part->cellOwned.push_back(own);
    part->cellData.insert(part->cellData.end(), e->state, e->state + 5);
    part->cellData.push_back(own ? e->invVol : 0.0);
    part->cellData.push_back(own ? e->waveScale : 0.0);
  }
  for (int32_t j = 0; j < s->nFaces; j++) {
    tFace f = s->faces[j];
    bool touches = owner[f.owner] == r || (f.side == 0 && owner[f.neighbour] == r);
    if (!touches) continue;
    f.owner = localOf(part->cellGlobal, f.owner);
    if (f.side == 0) f.neighbour = (int32_t)localOf(part->cellGlobal, (uint32_t)f.neighbour);
    part->faces.push_back(f);
  }
}

static void partDual(const tPlan *plan, int r, tPart *part) {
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
    const tDualElem *e = plan->elems[k];
    tPartElem q;
    for (int i = 0; i < 4; i++) q.corner[i] = (uint32_t)localPoint[plan->corner[4 * (size_t)k + i]];
    memcpy(q.grad, e->grad, sizeof q.grad);
    q.volume = e->volume;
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
  }
}

std::vector<tPart> Part_BuildAll(const tSolver *solver, const tDualMesh *dual,
                                 const std::vector<int32_t> &owner, int parts, int depth) {
  std::vector<tPart> out;
  if (!solver || !dual || parts < 1 || owner.size() != solver->nElems) return out;
  tPlan plan;
  plan.solver = solver;
  plan.parts = parts;
  plan.depth = depth < 1 ? 1 : depth;
  plan.owner = &owner;
  numberLists(&plan, dual);
  cellNeighbours(&plan);
  planParts(&plan);
  out.resize(parts);
  for (int r = 0; r < parts; r++) {
    out[r].rank = r;
    out[r].parts = parts;
    partHead(&plan, &out[r]);
    partCellsFaces(&plan, r, &out[r]);
    partDual(&plan, r, &out[r]);
    exchangeLists(&plan, r, &out[r]);
  }
  return out;
}
