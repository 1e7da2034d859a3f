// Skipping a viscous step that changes nothing (see viscskip.h).
#include "viscskip.h"

#include <cmath>
#include <unordered_set>
#include <vector>

static const double kLarge = SOLVER_STATE_LARGE;  // bound of states, gradients, volumes

namespace {

typedef std::unordered_set<const tDualPoint *> tPointSet;

struct tCheck {
  const tSolver *solver;
  int ok[WORKERS_MAX_PARTS];
};

}  // namespace

static bool within(double x) { return fabs(x) <= kLarge; }

static bool gasState(const double *q) { return Solver_StateBounded(q) != 0; }

// Points of the averaging records, or false when a record would print its
// messages (no averaging elements) or names a linked point.
static bool recordedPoints(const tDualMesh *dual, tPointSet *recorded) {
  for (const tAvgInfo *r = dual->avgInfos; r; r = r->next) {
    if (!r->point) continue;
    if (!r->averagepoints || r->point->solverElem >= 0) return false;
    recorded->insert(r->point);
  }
  return true;
}

// Every linked point in range with a usable dualV, every element linked;
// the smallest dualV into *minDualV.
static bool linkedPoints(const tDualMesh *dual, const tSolver *solver, double *minDualV) {
  std::vector<char> linked(solver->nElems, 0);
  double smallest = HUGE_VAL;
  for (const tDualPoint *p = dual->points; p; p = p->next) {
    if (p->muExtra != 0.0) return false;
    if (p->solverElem < 0) continue;
    if ((uint32_t)p->solverElem >= solver->nElems) return false;
    if (!(p->dualV > 0.0) || !std::isfinite(p->dualV)) return false;
    if (p->dualV < smallest) smallest = p->dualV;
    linked[p->solverElem] = 1;
  }
  for (char l : linked)
    if (!l) return false;
  *minDualV = smallest;
  return true;
}

static bool cornerKnown(const tDualPoint *p, const tPointSet &recorded) {
  return p->solverElem >= 0 || recorded.count(p) > 0;
}

// Corners that the step gives values, and bounded gradients and volumes.
static bool elements(const tDualMesh *dual, const tPointSet &recorded) {
  for (const tDualElem *e = dual->elems; e; e = e->next) {
    for (int i = 0; i < 4; i++)
      if (!cornerKnown(e->corner[i], recorded)) return false;
    double V = e->volume;
    if (!(V > 0.0) || V * 0.0 != 0.0) continue;  // contributes nothing
    if (V > kLarge) return false;
    for (int i = 0; i < 4; i++)
      for (int b = 0; b < 3; b++)
        if (!within(e->grad[i][b])) return false;
  }
  return true;
}

static bool inlets(const tSolver *solver) {
  for (uint32_t k = 0; k < solver->maxSide; k++) {
    const tBoundSide *b = &solver->sides[k];
    if (b->kind == SIDE_INLET && !gasState(b->state)) return false;
  }
  return true;
}

int ViscousSkip_Prepare(tViscousSkip *skip, const tDualMesh *dual, const tSolver *solver,
                        double rmi, double heatCond) {
  if (!skip) return 0;
  skip->possible = 0;
  skip->minDualV = 0;
  if (!dual || !solver || !solver->sides || rmi != 0.0 || heatCond != 0.0) return 0;
  tPointSet recorded;
  if (!recordedPoints(dual, &recorded) || !linkedPoints(dual, solver, &skip->minDualV)) return 0;
  if (!elements(dual, recorded) || !inlets(solver)) return 0;
  skip->possible = 1;
  return 1;
}

static void checkPart(void *context, int part, int parts) {
  tCheck *c = (tCheck *)context;
  uint32_t lo, hi;
  Workers_Share(c->solver->nElems, part, parts, &lo, &hi);
  int ok = 1;
  for (uint32_t k = lo; k < hi && ok; k++) ok = gasState(c->solver->elems[k].state);
  c->ok[part] = ok;
}

// What DualMesh_FromSolver and DualMesh_ToSolver do to a state whose dual
// point the viscous step leaves as it is.
static void roundPart(void *context, int part, int parts) {
  tSolver *s = (tSolver *)context;
  uint32_t lo, hi;
  Workers_Share(s->nElems, part, parts, &lo, &hi);
  for (uint32_t k = lo; k < hi; k++) {
    double *q = s->elems[k].state;
    for (int a = 1; a <= 3; a++) q[a] = (q[a] / q[0]) * q[0];
  }
}

// The step's size: neither negative nor -0, dt / (smallest dualV) finite.
static bool stepSize(const tViscousSkip *skip, const tSolver *solver) {
  double dt = solver->dt;
  return dt >= 0.0 && !std::signbit(dt) && std::isfinite(dt / skip->minDualV);
}

int ViscousSkip_CheckStepped(const tViscousSkip *skip, const tSolver *solver) {
  return skip && skip->possible && solver && stepSize(skip, solver) && solver->bounded;
}

int ViscousSkip_Check(const tViscousSkip *skip, const tSolver *solver, tWorkers *workers) {
  if (!skip || !skip->possible || !solver || !stepSize(skip, solver)) return 0;
  tCheck c;
  c.solver = solver;
  int parts = Workers_Parts(workers);
  Workers_Run(workers, parts, checkPart, &c);
  for (int p = 0; p < parts; p++)
    if (!c.ok[p]) return 0;
  return 1;
}

void ViscousSkip_Round(tSolver *solver, tWorkers *workers) {
  if (solver) Workers_Run(workers, Workers_Parts(workers), roundPart, solver);
}

int ViscousSkip_Step(const tViscousSkip *skip, tSolver *solver, tWorkers *workers) {
  if (!ViscousSkip_Check(skip, solver, workers)) return 0;
  ViscousSkip_Round(solver, workers);
  return 1;
}
