// Viscous stresses and heat conduction on the dual mesh (see viscous.h).
//
// One walk over the dual elements per step: each element forms its velocity
// gradient, the gradient of the specific internal energy eps and the stress
// tensor once and scatters the contributions to its linked corners'
// viscAcc; then every linked point is updated by dt / dualV. Nothing is
// allocated. Sized for some 10^7 dual elements per step, where the time
// goes into fetching the corners, so they are prefetched a few elements
// ahead.
//
// Sound behaviour where the plain formulas would break down:
// - a flat element (DualElem_IsFlat: zero volume, or a rounding volume
//   between coplanar corners, which the dual mesh holds as 0) has huge or
//   non-finite gradients; it contributes nothing at all (its corners'
//   densities are still checked), and neither does one of non-finite
//   volume;
// - a corner whose density is floored to 0.01 in the element loop gets eps
//   computed with the floored density;
// - a linked point with dualV 0 is reported and keeps its velocity and
//   energy (its density is still checked and floored).
#include "viscous.h"

#include <cmath>
#include <cstdlib>

#include "console.h"
#include "couple.h"
#include "phasetime.h"
#include "viscbatch.h"
#include "viscformulas.h"

static const int kAhead = 16;  // elements between a prefetch and its use

// ---------------------------------------------------------------------------
// Boundary pass.

static int count(const tAvgInfo *info) {
  int n = 0;
  for (const tAvgIndex *a = info->averagepoints; a; a = a->next) n++;
  return n;
}

static void meanDensityEnergy(tAvgInfo *info, const tSolver *solver) {
  tDualPoint *p = info->point;
  int n = count(info);
  if (n == 0) {
    Console_Printf("Error, don't know how to set rho in boundary point %g %g %g\n", p->x, p->y,
                   p->z);
    Console_Printf("Error, don't know how to set e in boundary point %g %g %g\n", p->x, p->y,
                   p->z);
    return;
  }
  double rho = 0.0, e = 0.0;
  for (const tAvgIndex *a = info->averagepoints; a; a = a->next) {
    rho += solver->elems[a->index].state[0];
    e += solver->elems[a->index].state[4];
  }
  p->q[0] = rho / n;
  p->q[4] = e / n;
}

static void meanVelocity(tAvgInfo *info, const tSolver *solver) {
  tDualPoint *p = info->point;
  int n = count(info);
  if (n == 0) {
    Console_Printf("Error, don't know how to set v in boundary point %g %g %g\n", p->x, p->y,
                   p->z);
    return;
  }
  double v[3] = {0.0, 0.0, 0.0};
  for (const tAvgIndex *a = info->averagepoints; a; a = a->next) {
    const double *s = solver->elems[a->index].state;
    for (int k = 0; k < 3; k++) v[k] += s[k + 1] / s[0];
  }
  for (int k = 0; k < 3; k++) p->q[k + 1] = v[k] / n;
}

// Side record of bcSide, or none when the table has no such side.
static const tBoundSide *sideOf(const tAvgInfo *info, const tSolver *solver) {
  if (!solver->sides || info->bcSide < 1 || info->bcSide > solver->maxSide) return nullptr;
  return &solver->sides[info->bcSide - 1];
}

static void applySide(tAvgInfo *info, const tSolver *solver) {
  tDualPoint *p = info->point;
  const tBoundSide *side = sideOf(info, solver);
  int kind = side ? (int)side->kind : (int)SIDE_WALL;
  if (kind == SIDE_INLET) {
    p->q[0] = side->state[0];
    for (int k = 1; k <= 3; k++) p->q[k] = side->state[k] / p->q[0];
  } else if (kind == SIDE_OUTLET) {
    meanVelocity(info, solver);
  } else {
    p->q[1] = p->q[2] = p->q[3] = 0.0;
  }
}

// Boundary pass: means from the averaging elements, then the side's rule;
// nothing without a dual mesh or solver.
void Viscous_SetBoundaryPoints(tDualMesh *dual, tSolver *solver) {
  if (!dual || !solver) return;
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next)
    if (r->point) meanDensityEnergy(r, solver);
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next)
    if (r->point) applySide(r, solver);
}

// ---------------------------------------------------------------------------
// The element loop and the update.

// eps of every corner, flooring (with its message) a density not above 0.
static void cornerEnergies(tDualPoint *const *c, double *eps) {
  for (int i = 0; i < 4; i++) {
    ViscFormula_FloorDensity(c[i], VISC_FLOOR_CORNER);
    eps[i] = ViscFormula_Eps(c[i]->q);
  }
}

// Adds the contributions of one element to the viscAcc of its linked corners.
static void elementStep(tDualElem *e, double mu0, double lam) {
  tDualPoint *const *c = e->corner;
  double eps[4];
  cornerEnergies(c, eps);
  double V = e->volume;
  if (!(V > 0.0) || V * 0.0 != 0.0) return;  // no volume (or flat), no contribution
  const double(*g)[3] = e->grad;
  double D[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, G[3] = {0, 0, 0}, S[3] = {0, 0, 0};
  for (int i = 0; i < 4; i++)
    for (int a = 0; a < 3; a++) {
      double v = c[i]->q[a + 1];
      for (int b = 0; b < 3; b++) D[a][b] += v * g[i][b];
      G[a] += eps[i] * g[i][a];
      S[a] += v;
    }
  double div = D[0][0] + D[1][1] + D[2][2];
  for (int i = 0; i < 4; i++) {
    tDualPoint *p = c[i];
    if (p->solverElem < 0) continue;
    double tau[3][3];
    ViscFormula_Stress(mu0 + p->muExtra, D, div, tau);
    double work = 0.0, heat = 0.0;
    for (int a = 0; a < 3; a++) {
      double force = 0.0, flux = 0.0;
      for (int b = 0; b < 3; b++) {
        force += tau[a][b] * g[i][b];
        flux += tau[a][b] * S[b];
      }
      p->viscAcc[a] += V * force;
      work += g[i][a] * flux;
      heat += g[i][a] * G[a];
    }
    p->viscAcc[3] += V * 0.25 * work + lam * V * heat;
  }
}

// The corners of the element kAhead places on: they lie all over the point
// list, and the walk would otherwise wait for each of them.
static void prefetchCorners(const tDualElem *e) {
  for (int i = 0; i < 4; i++) {
    __builtin_prefetch(&e->corner[i]->solverElem, 1);
    __builtin_prefetch(&e->corner[i]->viscAcc[3], 1);
  }
}

static void updatePoint(tDualPoint *p, double dt) {
  if (p->dualV == 0.0)
    Console_Printf("Error,dualV= 0 in point %g %g %g\n", p->x, p->y, p->z);
  ViscFormula_FloorDensity(p, VISC_FLOOR_POINT);
  if (p->dualV == 0.0) return;  // nothing to divide by: the point keeps its values
  double f = dt / p->dualV;
  for (int a = 1; a <= 3; a++) p->q[a] = p->q[a] - f * p->viscAcc[a - 1] / p->q[0];
  p->q[4] = p->q[4] - f * p->viscAcc[3];
}

// The literal walk: gathering over the element list, update of the linked
// points in list order.
static void listStep(tDualMesh *dual, double rmi, double heatCond, double dt) {
  for (tDualPoint *p = dual->points; p; p = p->next)
    p->viscAcc[0] = p->viscAcc[1] = p->viscAcc[2] = p->viscAcc[3] = 0.0;
  const tDualElem *ahead = dual->elems;
  for (int k = 0; k < kAhead && ahead; k++) ahead = ahead->next;
  for (tDualElem *e = dual->elems; e; e = e->next) {
    if (ahead) {
      prefetchCorners(ahead);
      ahead = ahead->next;
    }
    elementStep(e, rmi, heatCond);
  }
  for (tDualPoint *p = dual->points; p; p = p->next)
    if (p->solverElem >= 0) updatePoint(p, dt);
}

// Boundary pass, gathering over the elements, update of the linked points.
void Viscous_Step(tDualMesh *dual, tSolver *solver, double rmi, double heatCond, double dt) {
  if (!dual || !solver) return;
  Viscous_SetBoundaryPoints(dual, solver);
  listStep(dual, rmi, heatCond, dt);
}

// ---------------------------------------------------------------------------
// The same step on flat tables, shared out to a team.

// kMu: a muExtra other than +0; kRecord: the point of an averaging record
enum { kCorner = 1, kLinked = 2, kMu = 4, kRecord = 8 };

// The records with a point, in list order (t->record holds room for
// them), their points flagged.
static void recordTable(tViscousTables *t, tDualMesh *dual) {
  t->recordsShared = 1;
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next) {
    if (!r->point) continue;
    uint8_t *f = &t->flags[r->point->rank];
    if ((*f & kRecord) || !r->averagepoints) t->recordsShared = 0;
    *f |= kRecord;
    t->record[t->nRecords++] = r;
  }
}

tViscousTables *Viscous_CreateTables(tDualMesh *dual, int parts) {
  if (!dual) return nullptr;
  for (const tDualPoint *p = dual->points; p; p = p->next)
    if (p->solverElem >= 0 && p->dualV == 0.0) return nullptr;  // its message: the list walk
  tViscousTables *t = (tViscousTables *)calloc(1, sizeof(tViscousTables));
  size_t n = dual->nextRank ? dual->nextRank : 1;
  if (t) {
    t->nRanks = dual->nextRank;
    t->flat = ViscFlat_Create(dual);
    t->point = (tDualPoint **)calloc(n, sizeof(tDualPoint *));
    t->flags = (uint8_t *)calloc(n, 1);
    t->muExtra = (double *)calloc(n, sizeof(double));
    t->at = (tViscousPoint *)aligned_alloc(64, n * sizeof(tViscousPoint));
    if (t->flat) t->adds = (uint8_t *)malloc(t->flat->nElems ? t->flat->nElems : 1);
    size_t records = 1;
    for (const tAvgInfo *r = dual->avgInfos; r; r = r->next) records += r->point != nullptr;
    t->record = (tAvgInfo **)malloc(records * sizeof(tAvgInfo *));
  }
  if (!t || !t->flat || !t->point || !t->flags || !t->muExtra || !t->at || !t->adds ||
      !t->record) {
    Console_Warning("Viscous_CreateTables", "no memory for the tables of %u points: the viscous "
                    "step walks the element list instead (the same results, more slowly)",
                    dual->nextRank);
    Viscous_FreeTables(t);
    return nullptr;
  }
  for (tDualPoint *p = dual->points; p; p = p->next) {
    t->point[p->rank] = p;
    t->muExtra[p->rank] = p->muExtra;
    t->flags[p->rank] = (p->solverElem >= 0 ? kLinked : 0) |
                        (p->muExtra != 0.0 || std::signbit(p->muExtra) ? kMu : 0);
  }
  for (const tDualElem *e = dual->elems; e; e = e->next)
    for (int i = 0; i < 4; i++) t->flags[e->corner[i]->rank] |= kCorner;
  recordTable(t, dual);
  for (uint32_t m = 0; m < t->flat->nElems; m++) {
    uint8_t adds = 0;
    for (int i = 0; i < 4; i++) {
      uint8_t f = t->flags[t->flat->corner[m][i]];
      if (f & kLinked) adds |= (uint8_t)((1u << i) | (f & kMu ? 16u << i : 0u));
    }
    t->adds[m] = adds;
  }
  ViscFlat_Share(t->flat, parts);  // unshared when memory runs out: one walk, same bits
  return t;
}

void Viscous_FreeTables(tViscousTables *t) {
  if (!t) return;
  ViscFlat_Free(t->flat);
  free(t->point);
  free(t->flags);
  free(t->muExtra);
  free(t->at);
  free(t->adds);
  free(t->record);
  free(t);
}

namespace {

struct tTablesTask {
  tViscousTables *t;
  double mu0, lam, dt;
  tSolver *solver;             // with the transfers fused in (Viscous_StepCoupled), else none
  const tSolver *states;       // the cells' states, which the boundary pass averages
  int bad[WORKERS_MAX_PARTS];  // per part: a point whose density the list walk must floor
};

}  // namespace

// Point r's velocity and eps into the field; a corner or linked point with
// a density not above 0 marks the part bad.
static void loadPoint(tTablesTask *k, uint32_t r, int part) {
  const tViscousTables *t = k->t;
  const tDualPoint *p = t->point[r];
  tViscousPoint *at = &t->at[r];
  if ((t->flags[r] & (kCorner | kLinked)) && !(p->q[0] > 0.0)) k->bad[part] = 1;
  for (int a = 0; a < 3; a++) at->field[a] = p->q[a + 1];
  at->field[3] = ViscFormula_Eps(p->q);
}

// The points' fields, sums to zero. With the transfers fused in, a linked
// point takes its cell's state first, and the points of averaging records
// wait for the boundary pass (recordsTask).
static void loadTask(void *context, int part, int parts) {
  tTablesTask *k = (tTablesTask *)context;
  tViscousTables *t = k->t;
  uint32_t lo, hi;
  Workers_Share(t->nRanks, part, parts, &lo, &hi);
  for (uint32_t r = lo; r < hi; r++) {
    tDualPoint *p = t->point[r];
    tViscousPoint *at = &t->at[r];
    at->acc[0] = at->acc[1] = at->acc[2] = at->acc[3] = 0.0;
    if (!p) continue;
    if (k->solver) {
      if (DualPoint_Linked(p, k->solver)) DualPoint_FromSolver(p, k->solver);
      if (t->flags[r] & kRecord) continue;
    }
    loadPoint(k, r, part);
  }
}

// The fields of the records' points, after the boundary pass gave them
// their values (fused transfers only).
static void recordsTask(void *context, int part, int parts) {
  tTablesTask *k = (tTablesTask *)context;
  uint32_t lo, hi;
  Workers_Share(k->t->nRanks, part, parts, &lo, &hi);
  for (uint32_t r = lo; r < hi; r++)
    if (k->t->flags[r] & kRecord) loadPoint(k, r, part);
}

// The boundary pass of a share of the records (each with a point of its
// own: the order of the records changes nothing), with the transfers fused
// in the fields of their points too.
static void boundaryTask(void *context, int part, int parts) {
  tTablesTask *k = (tTablesTask *)context;
  uint32_t lo, hi;
  Workers_Share(k->t->nRecords, part, parts, &lo, &hi);
  for (uint32_t i = lo; i < hi; i++) {
    tAvgInfo *r = k->t->record[i];
    meanDensityEnergy(r, k->states);
    applySide(r, k->states);
    if (k->solver) loadPoint(k, r->point->rank, part);
  }
}

// The boundary pass on the team where no message can be due, else alone;
// with the transfers fused in, then the fields of the records' points.
static void boundaryPass(tTablesTask *k, tDualMesh *dual, tSolver *solver, tWorkers *workers) {
  int parts = Workers_Parts(workers);
  if (k->t->recordsShared) {
    Workers_Run(workers, parts, boundaryTask, k);
    return;
  }
  Viscous_SetBoundaryPoints(dual, solver);
  if (k->solver) Workers_Run(workers, parts, recordsTask, k);
}

namespace {

struct tStress {     // the stress of one viscosity and its product with S
  double tau[3][3];
  double flux[3];
};

}  // namespace

// tau and flux as elementStep forms them for a corner of viscosity mu.
static void stressFor(double mu, const double D[3][3], double div, const double *S, tStress *st) {
  ViscFormula_Stress(mu, D, div, st->tau);
  for (int a = 0; a < 3; a++) {
    st->flux[a] = 0.0;
    for (int b = 0; b < 3; b++) st->flux[a] += st->tau[a][b] * S[b];
  }
}

// elementStep on the tables, for the linked corners in [lo, hi). The stress
// depends on the corner only through its viscosity: corners without a
// muExtra share one, formed once (the same operations, the same bits).
static void tableElement(const tViscousTables *t, uint32_t m, uint32_t lo, uint32_t hi, double mu0,
                         double lam) {
  const uint32_t *c = t->flat->corner[m];
  const tDualElem *e = t->flat->elem[m];
  double V = e->volume;
  const double(*g)[3] = e->grad;
  double D[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, G[3] = {0, 0, 0}, S[3] = {0, 0, 0};
  for (int i = 0; i < 4; i++) {
    const double *f = t->at[c[i]].field;
    for (int a = 0; a < 3; a++) {
      double v = f[a];
      for (int b = 0; b < 3; b++) D[a][b] += v * g[i][b];
      G[a] += f[3] * g[i][a];
      S[a] += v;
    }
  }
  double div = D[0][0] + D[1][1] + D[2][2];
  tStress shared, own;
  int haveShared = 0;
  for (int i = 0; i < 4; i++) {
    uint32_t r = c[i];
    if (r < lo || r >= hi || !(t->flags[r] & kLinked)) continue;
    const tStress *st = &shared;
    if (t->flags[r] & kMu) {
      stressFor(mu0 + t->muExtra[r], D, div, S, &own);
      st = &own;
    } else if (!haveShared) {
      stressFor(mu0 + 0.0, D, div, S, &shared);
      haveShared = 1;
    }
    double work = 0.0, heat = 0.0, *acc = t->at[r].acc;
    for (int a = 0; a < 3; a++) {
      double force = 0.0;
      for (int b = 0; b < 3; b++) force += st->tau[a][b] * g[i][b];
      acc[a] += V * force;
      work += g[i][a] * st->flux[a];
      heat += g[i][a] * G[a];
    }
    acc[3] += V * 0.25 * work + lam * V * heat;
  }
}

// What tableElement will read of element m.
static void prefetchElement(const tViscousTables *t, uint32_t m) {
  const tDualElem *e = t->flat->elem[m];
  ViscFlat_Prefetch(&e->grad[0][0]);
  ViscFlat_Prefetch(&e->grad[2][0]);
  ViscFlat_Prefetch(&e->volume);
  for (int i = 0; i < 4; i++) ViscFlat_Prefetch(&t->at[t->flat->corner[m][i]]);
}

namespace {

// Elements of one walk waiting for their sums, in walk order.
struct tBatch {
  int n;
  uint32_t m[VISCBATCH_LANES];
};

}  // namespace

// The corners of element m that the part adds into (bit i: corner i),
// and in *mu those with a muExtra.
static unsigned addsInto(const tViscousTables *t, uint32_t m, uint32_t lo, uint32_t hi,
                         unsigned *mu) {
  const uint32_t *c = t->flat->corner[m];
  unsigned linked = t->adds[m], into = 0;
  for (int i = 0; i < 4; i++) into |= (unsigned)(c[i] >= lo && c[i] < hi) << i;
  into &= linked;
  *mu = into & (linked >> 4);
  return into;
}

// The batch's sums four lanes wide (a short batch repeats its last element),
// added into the part's linked corners element by element; an element
// with a corner of its own viscosity takes the scalar kernel at its turn.
static void flushBatch(const tViscousTables *t, tBatch *b, uint32_t lo, uint32_t hi, double mu0,
                       double lam) {
  if (b->n == 0) return;
  const tDualElem *elem[VISCBATCH_LANES];
  const double *field[VISCBATCH_LANES][4];
  for (int k = 0; k < VISCBATCH_LANES; k++) {
    uint32_t m = b->m[k < b->n ? k : b->n - 1];
    elem[k] = t->flat->elem[m];
    for (int i = 0; i < 4; i++) field[k][i] = t->at[t->flat->corner[m][i]].field;
  }
  double out[VISCBATCH_LANES][4][4];
  ViscBatch_Sums(elem, field, mu0, lam, out);
  for (int k = 0; k < b->n; k++) {
    uint32_t m = b->m[k];
    unsigned mu, into = addsInto(t, m, lo, hi, &mu);
    if (mu) {
      tableElement(t, m, lo, hi, mu0, lam);
      continue;
    }
    const uint32_t *c = t->flat->corner[m];
    for (int i = 0; i < 4; i++) {
      if (!(into >> i & 1)) continue;
      double *acc = t->at[c[i]].acc;
      for (int a = 0; a < 4; a++) acc[a] += out[k][i][a];
    }
  }
  b->n = 0;
}

static void elementTask(void *context, int part, int) {
  const tTablesTask *k = (const tTablesTask *)context;
  const tViscousTables *t = k->t;
  tBatch batch;
  batch.n = 0;
  uint32_t partLo = 0, partHi = 0;
  ViscFlat_Walk(
      t->flat, part,
      [&](uint32_t m, uint32_t lo, uint32_t hi) {
        partLo = lo, partHi = hi;
        batch.m[batch.n++] = m;
        if (batch.n == VISCBATCH_LANES) flushBatch(t, &batch, lo, hi, k->mu0, k->lam);
      },
      [&](uint32_t m) { prefetchElement(t, m); });
  flushBatch(t, &batch, partLo, partHi, k->mu0, k->lam);
}

// updatePoint from the sums (no message can be due: see loadTask), which
// every point keeps in its viscAcc as the list walk leaves them.
static void updateTask(void *context, int part, int parts) {
  const tTablesTask *k = (const tTablesTask *)context;
  const tViscousTables *t = k->t;
  uint32_t lo, hi;
  Workers_Share(t->nRanks, part, parts, &lo, &hi);
  for (uint32_t r = lo; r < hi; r++) {
    tDualPoint *p = t->point[r];
    if (!p) continue;
    for (int a = 0; a < 4; a++) p->viscAcc[a] = t->at[r].acc[a];
    if (!(t->flags[r] & kLinked)) continue;
    double f = k->dt / p->dualV;
    for (int a = 1; a <= 3; a++) p->q[a] = p->q[a] - f * p->viscAcc[a - 1] / p->q[0];
    p->q[4] = p->q[4] - f * p->viscAcc[3];
    if (k->solver && DualPoint_Linked(p, k->solver)) DualPoint_ToSolver(p, k->solver);
  }
}

// Viscous_Step on the tables; a step that must floor a density (with its
// messages in list order) runs the list walk.
// With transfer, the transfers fused in (Viscous_StepCoupled).
static void stepTables(tViscousTables *t, tDualMesh *dual, tSolver *solver, double rmi,
                       double heatCond, double dt, tWorkers *workers, int transfer) {
  tTablesTask k = {t, rmi, heatCond, dt, transfer ? solver : nullptr, solver, {}};
  int parts = Workers_Parts(workers);
  PhaseTime_Begin("viscous: boundary");
  if (!transfer) boundaryPass(&k, dual, solver, workers);
  PhaseTime_End("viscous: boundary");
  PhaseTime_Begin("viscous: loads");
  Workers_Run(workers, parts, loadTask, &k);
  PhaseTime_End("viscous: loads");
  if (transfer) {
    PhaseTime_Begin("viscous: boundary");
    boundaryPass(&k, dual, solver, workers);
    PhaseTime_End("viscous: boundary");
  }
  for (int i = 0; i < parts; i++)
    if (k.bad[i]) {
      listStep(dual, rmi, heatCond, dt);
      if (transfer) DualMesh_ToSolverTable(t->point, t->nRanks, solver, workers);
      return;
    }
  PhaseTime_Begin("viscous: elements");
  Workers_Run(workers, ViscFlat_Parts(t->flat), elementTask, &k);
  PhaseTime_End("viscous: elements");
  PhaseTime_Begin("viscous: update");
  Workers_Run(workers, parts, updateTask, &k);
  PhaseTime_End("viscous: update");
}

void Viscous_StepTables(tViscousTables *t, tDualMesh *dual, tSolver *solver, double rmi,
                        double heatCond, double dt, tWorkers *workers) {
  if (t && dual && solver) stepTables(t, dual, solver, rmi, heatCond, dt, workers, 0);
}

void Viscous_StepCoupled(tViscousTables *t, tDualMesh *dual, tSolver *solver, double rmi,
                         double heatCond, double dt, tWorkers *workers) {
  if (t && dual && solver) stepTables(t, dual, solver, rmi, heatCond, dt, workers, 1);
}
