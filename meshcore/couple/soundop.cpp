// The sound step's operator (see soundop.h).
#include "soundop.h"

#include <cstring>

#include "console.h"
#include "soundfilter.h"
#include "soundgroups.h"
#include "soundlaw.h"
#include "viscformulas.h"

// v less its parts along the row's held directions.
void SoundOp_FreePart(const tSoundRow *row, const double *v, double *out) {
  for (int a = 0; a < 3; a++) out[a] = v[a];
  for (int k = 0; k < row->nHeld; k++) {
    double d = SoundOp_Dot3(out, row->held[k]);
    for (int a = 0; a < 3; a++) out[a] -= d * row->held[k][a];
  }
}

// The linked point of solver cell index, or none.
static tDualPoint *cellOf(const tViscousSound *s, int32_t index) {
  return index >= 0 && (uint32_t)index < s->solver->nElems ? s->cellPoint[index] : nullptr;
}

// ---------------------------------------------------------------------------
// What an element needs of its corners.

namespace {

struct tElemFields {
  double D[3][3];   // velocity gradient, D[a][b] = d v_a / d x_b
  double div;
  double G[3];      // gradient of eps
  double vbar[3];   // mean corner velocity
};

}  // namespace

static void elemFields(const tViscousSound *s, uint32_t m, tElemFields *f) {
  const double(*g)[3] = s->active[m]->grad;
  *f = tElemFields{};
  for (int i = 0; i < 4; i++) {
    const double *v = s->field[s->corners[m][i]];
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++) f->D[a][b] += v[a] * g[i][b];
      f->G[a] += v[3] * g[i][a];
      f->vbar[a] += 0.25 * v[a];
    }
  }
  f->div = f->D[0][0] + f->D[1][1] + f->D[2][2];
}

static void stressOf(const tElemFields *f, double mu, double tau[3][3]) {
  ViscFormula_Stress(mu, f->D, f->div, tau);
}

// ---------------------------------------------------------------------------
// The operator, from the cell tables cellIn (velocity) and cellEps (eps).
// Results: cellOut (the force on each cell, after the scatter) and
// sum[cell rank][3] (its energy).

// The cells' states into the tables (a density not above 0 floored first).
void SoundOp_LoadCells(tViscousSound *s) {
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    tDualPoint *p = s->cellPoint[j];
    if (!p) continue;
    ViscFormula_FloorDensity(p, VISC_FLOOR_POINT);
    for (int a = 0; a < 3; a++) s->cellIn[j][a] = p->q[a + 1];
    s->cellEps[j] = ViscFormula_Eps(p->q);
  }
}

static double pointEps(const tDualPoint *p) {
  return p->q[0] > 0.0 ? ViscFormula_Eps(p->q) : 0.0;
}

// The linked points' eps and reconstructed velocity into the field (with
// states, the moving walls' share of the filtered reconstruction too);
// points that are neither linked nor on the boundary take part as corners
// with what they hold (with states; else 0: the operator alone is linear).
static void fillPoints(tViscousSound *s, int states) {
  SoundFilter_Gather(s, &s->cellIn[0][0], &s->cellOut[0][0]);
  if (states) SoundFilter_AddBias(s, &s->cellOut[0][0]);
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    uint32_t r = s->cellRank[j];
    if (r == SOUND_NO_RANK) continue;
    for (int a = 0; a < 3; a++) s->field[r][a] = s->cellOut[j][a];
    s->field[r][3] = s->cellEps[j];
  }
  for (uint32_t k = 0; k < s->nOthers; k++) {
    const tDualPoint *p = s->others[k];
    for (int a = 0; a < 3; a++) s->field[p->rank][a] = states ? p->q[a + 1] : 0.0;
    s->field[p->rank][3] = states ? pointEps(p) : 0.0;
  }
}

static void reportEmpty(const tSoundRow *row) {
  const tDualPoint *p = row->info->point;
  Console_Printf("Error, don't know how to set rho in boundary point %g %g %g\n", p->x, p->y, p->z);
  Console_Printf("Error, don't know how to set e in boundary point %g %g %g\n", p->x, p->y, p->z);
  if (row->nHeld < 3)
    Console_Printf("Error, don't know how to set v in boundary point %g %g %g\n", p->x, p->y,
                   p->z);
}

// Means over the row's averaging cells of density, eps and velocity.
static void cellMeans(const tViscousSound *s, const tSoundRow *row, double *rho, double *eps,
                      double *v) {
  *rho = *eps = v[0] = v[1] = v[2] = 0.0;
  for (const tAvgIndex *a = row->info->averagepoints; a; a = a->next) {
    uint32_t j = (uint32_t)a->index;
    *rho += s->solver->elems[j].state[0];
    *eps += s->cellEps[j];
    for (int k = 0; k < 3; k++) v[k] += s->cellIn[j][k];
  }
  *rho /= row->n;
  *eps /= row->n;
  for (int k = 0; k < 3; k++) v[k] /= row->n;
}

// eps of the temperature the row holds.
static double heldEps(const tViscousSound *s, const tSoundRow *row) {
  return s->solver->sides[row->hot - 1].wall.temperature / (s->solver->kappa - 1);
}

// The row's point: means, and the velocity and eps its rule says (an
// inlet's or a moving wall's own velocity and a wall's temperature only for
// the real state; for the operator alone what a row holds is 0). A point
// that holds a temperature takes the density of the cells' mean pressure
// at it.
static void meanRow(tViscousSound *s, const tSoundRow *row, int real) {
  tDualPoint *p = row->info->point;
  double *f = s->field[row->rank];
  if (row->n == 0) {
    if (real) reportEmpty(row);
    for (int a = 0; a < 3; a++) f[a] = real ? p->q[a + 1] : 0.0;
    f[3] = real ? pointEps(p) : 0.0;
    return;
  }
  double rho, eps, v[3];
  cellMeans(s, row, &rho, &eps, v);
  const tBoundSide *side = row->side;
  SoundOp_FreePart(row, v, f);
  if (real && row->kind == SIDE_INLET && side) {
    rho = side->state[0];
    for (int a = 0; a < 3; a++) f[a] = side->state[a + 1] / rho;
  }
  if (real && row->kind == SIDE_MOVING)
    for (int a = 0; a < 3; a++) f[a] = s->wallV[row - s->rows][a];
  f[3] = eps;
  if (row->holdsEps) {
    f[3] = real ? heldEps(s, row) : 0.0;
    if (real && f[3] > 0.0) rho *= eps / f[3];
  }
  if (real) p->q[0] = rho;
}

// One damped Jacobi sweep of the rows' own equations (force and heat sums
// of a boundary point zero), on the geometric operators (unit viscosity and
// conductivity). The force rows depend on the velocities alone and the heat
// rows on eps alone, so each moves only where its coefficient acts.
// The sums of the row corners in [lo, hi) of edge element q.
static void sweepElement(const tViscousSound *s, uint32_t q, uint32_t lo, uint32_t hi) {
  uint32_t m = s->edge[q];
  const tDualElem *e = s->active[m];
  tElemFields f;
  double tau[3][3];
  elemFields(s, m, &f);
  stressOf(&f, 1.0, tau);
  for (int i = 0; i < 4; i++) {
    uint32_t r = s->corners[m][i];
    if (r < lo || r >= hi || s->rowOfRank[r] < 0) continue;
    const double *g = e->grad[i];
    for (int a = 0; a < 3; a++) s->sum[r][a] += e->volume * SoundOp_Dot3(tau[a], g);
    s->sum[r][3] += e->volume * SoundOp_Dot3(g, f.G);
  }
}

// The same of every group (after the elements: their sums in group order).
static void sweepGroups(const tViscousSound *s) {
  for (uint32_t g = 0; g < s->nGroups; g++) {
    tGroupFields f;
    double tau[3][3];
    SoundGroups_Fields(s, g, &f);
    ViscFormula_Stress(1.0, f.D, f.div, tau);
    for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++) {
      uint32_t r = s->groupCorner[k];
      if (s->rowOfRank[r] < 0) continue;
      const double *vg = s->groupVg[k];
      for (int a = 0; a < 3; a++) s->sum[r][a] += SoundOp_Dot3(tau[a], vg);
      s->sum[r][3] += SoundOp_Dot3(vg, f.G);
    }
  }
}

static void sweepTask(void *context, int part, int) {
  const tViscousSound *s = (const tViscousSound *)context;
  ViscFlat_Walk(s->edgeFlat, part,
                [&](uint32_t q, uint32_t lo, uint32_t hi) { sweepElement(s, q, lo, hi); });
}

// A row's eps moves towards the zero of its heat row, or where a heat-flux
// wall lets heat in (real), of the row less that heat over the conductivity;
// a row that holds eps keeps it.
static void sweep(tViscousSound *s, int moveV, int moveEps, int real) {
  for (int32_t k = 0; k < s->nRows; k++)
    if (s->rows[k].rank != SOUND_NO_RANK) memset(s->sum[s->rows[k].rank], 0, sizeof s->sum[0]);
  Workers_Run(s->workers, ViscFlat_Parts(s->edgeFlat), sweepTask, s);
  sweepGroups(s);
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    if (!(row->diag > 0.0) || row->n == 0) continue;
    double d[3], *f = s->field[row->rank];
    const double *sum = s->sum[row->rank];
    SoundOp_FreePart(row, sum, d);
    double heat = sum[3];
    if (real && s->heatIn && s->heatIn[k] != 0.0) heat -= s->heatIn[k] / SoundLaw_Conductivity(s, f[3]);
    if (moveEps && !row->holdsEps) f[3] -= s->relax * heat / row->diag;
    for (int a = 0; a < 3 && moveV; a++) f[a] -= s->relax * d[a] / (4.0 / 3.0 * row->diag);
  }
}

// Steps 1 and 2 from the tables: the boundary points' values. The sweeps
// move the velocities only under a viscosity and eps only under a
// conductivity (what no coefficient acts on stays at the means, also for
// the exporters: near shocks and no-slip walls the zero-row values of a
// field that no step uses overshoot the cells'). Under heat-flux walls eps
// takes SOUND_HEAT_SWEEPS more: their wall temperature lies a heat flux's
// step from the cells' mean, where an insulated wall's lies at it, so it
// converges more slowly (the steady conduction through a one-cell slab,
// which is linear, within 0.03% of the temperature rise at 8 cells across
// and 0.1% at 16, against 1.4% at 8 with the three sweeps alone).
void SoundOp_BoundaryValues(tViscousSound *s, double mu, double lambda, int real) {
  int states = real & SOUND_OP_REAL, extra = real & (SOUND_OP_REAL | SOUND_OP_INCREMENT);
  fillPoints(s, states);
  for (int32_t k = 0; k < s->nRows; k++)
    if (s->rows[k].rank != SOUND_NO_RANK) meanRow(s, &s->rows[k], states);
  int moveV = (extra ? s->muMax : mu) > 0.0, moveEps = lambda != 0.0;
  for (int i = 0; i < SOUND_SWEEPS && (moveV || moveEps); i++) sweep(s, moveV, moveEps, states);
  for (int i = 0; i < SOUND_HEAT_SWEEPS && s->heatIn && moveEps; i++) sweep(s, 0, moveEps, states);
}

// With real, the corners' muExtra adds to mu0 (the estimate of the time
// limit runs on the geometric operator alone).
// Only the corners with a rank in [lo, hi) gather.
static void elementStep(const tViscousSound *s, uint32_t m, uint32_t lo, uint32_t hi, double mu0,
                        double lambda, int real, int work) {
  const tDualElem *e = s->active[m];
  tElemFields f;
  double tau[3][3], t[3], mu = real ? mu0 + s->muExtra[m] : mu0;
  elemFields(s, m, &f);
  stressOf(&f, mu, tau);
  for (int a = 0; a < 3; a++) t[a] = SoundOp_Dot3(tau[a], f.vbar);
  double V = e->volume;
  for (int i = 0; i < 4; i++) {
    uint32_t r = s->corners[m][i];
    if (r < lo || r >= hi) continue;
    const double *g = e->grad[i];
    double *sum = s->sum[r];
    for (int a = 0; a < 3; a++) sum[a] += V * SoundOp_Dot3(tau[a], g);
    sum[3] += (work ? V * SoundOp_Dot3(g, t) : 0.0) + lambda * V * SoundOp_Dot3(g, f.G);
  }
}

// The groups' sums (after the elements', in group order), as elementStep's.
static void groupSteps(const tViscousSound *s, double mu0, double lambda, int real, int work) {
  for (uint32_t g = 0; g < s->nGroups; g++) {
    tGroupFields f;
    double tau[3][3], t[3], mu = real ? mu0 + s->groupMuExtra[g] : mu0;
    SoundGroups_Fields(s, g, &f);
    ViscFormula_Stress(mu, f.D, f.div, tau);
    for (int a = 0; a < 3; a++) t[a] = SoundOp_Dot3(tau[a], f.vbar);
    for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++) {
      const double *vg = s->groupVg[k];
      double *sum = s->sum[s->groupCorner[k]];
      for (int a = 0; a < 3; a++) sum[a] += SoundOp_Dot3(tau[a], vg);
      sum[3] += (work ? SoundOp_Dot3(vg, t) : 0.0) + lambda * SoundOp_Dot3(vg, f.G);
    }
  }
}

// The heat part of the rows that hold eps (the wall takes it), from the
// edge elements' corners of ranks in [lo, hi), with each element's
// conductivity (soundlaw.h).
static void heatElement(const tViscousSound *s, uint32_t q, uint32_t lo, uint32_t hi,
                        double lambda, int law) {
  uint32_t m = s->edge[q];
  const tDualElem *e = s->active[m];
  double lam = law ? SoundLaw_ElementConductivity(s, m) : lambda, G[3] = {0, 0, 0};
  for (int i = 0; i < 4; i++)
    for (int a = 0; a < 3; a++) G[a] += s->field[s->corners[m][i]][3] * e->grad[i][a];
  for (int i = 0; i < 4; i++) {
    uint32_t r = s->corners[m][i];
    int32_t k = r >= lo && r < hi ? s->rowOfRank[r] : -1;
    if (k >= 0 && s->rows[k].holdsEps) s->heatOut[k] += lam * e->volume * SoundOp_Dot3(e->grad[i], G);
  }
}

// The same of the groups (after the elements', in group order).
static void heatGroups(const tViscousSound *s, double lambda, int law) {
  for (uint32_t g = 0; g < s->nGroups; g++) {
    tGroupFields f;
    SoundGroups_Fields(s, g, &f);
    double lam = law ? SoundLaw_GroupConductivity(s, g) : lambda;
    for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++) {
      int32_t row = s->rowOfRank[s->groupCorner[k]];
      if (row >= 0 && s->rows[row].holdsEps) s->heatOut[row] += lam * SoundOp_Dot3(s->groupVg[k], f.G);
    }
  }
}

namespace {

struct tHeatPass {
  const tViscousSound *s;
  double lambda;
  int law;
};

}  // namespace

static void heatTask(void *context, int part, int) {
  const tHeatPass *h = (const tHeatPass *)context;
  ViscFlat_Walk(h->s->edgeFlat, part,
                [&](uint32_t q, uint32_t lo, uint32_t hi) { heatElement(h->s, q, lo, hi, h->lambda, h->law); });
}

// The heat the rows that hold eps take (none without such rows), with the
// conductivity lambda or (law) each element's of the gas law.
static void heldHeat(tViscousSound *s, double lambda, int law) {
  if (!s->heatOut) return;
  memset(s->heatOut, 0, (size_t)(s->nRows ? s->nRows : 1) * sizeof(double));
  tHeatPass heat = {s, lambda, law};
  Workers_Run(s->workers, ViscFlat_Parts(s->edgeFlat), heatTask, &heat);
  heatGroups(s, lambda, law);
}

// What the row's energy keeps for its cells: all of it at a wall at rest
// without a temperature; less the heat at a row that holds eps (it crosses
// the wall), the heat a heat-flux wall lets in (it enters the gas), and the
// work of a moving wall's force (its velocity times the force its row
// holds: what the gas gains from it); the last two only for the real state.
static double rowEnergy(const tViscousSound *s, int32_t k, int real) {
  const tSoundRow *row = &s->rows[k];
  const double *b = s->sum[row->rank];
  double energy = b[3];
  if (row->holdsEps) energy -= s->heatOut[k];
  else if (real && s->heatIn) energy -= s->heatIn[k];
  if (real && row->kind == SIDE_MOVING) energy -= SoundOp_Dot3(s->wallV[k], b);
  return energy;
}

// Each boundary row in equal shares to its averaging cells: the energy as
// rowEnergy keeps it, the force in its free directions.
static void shareRows(const tViscousSound *s, int real) {
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    if (row->n == 0) continue;
    const double *b = s->sum[row->rank];
    double force[3], energy = rowEnergy(s, k, real);
    SoundOp_FreePart(row, b, force);
    for (const tAvgIndex *a = row->info->averagepoints; a; a = a->next) {
      uint32_t r = cellOf(s, a->index) ? s->cellRank[a->index] : SOUND_NO_RANK;
      if (r == SOUND_NO_RANK) continue;
      for (int c = 0; c < 3; c++) s->sum[r][c] += force[c] / row->n;
      s->sum[r][3] += energy / row->n;
    }
  }
}

// The work of the moving walls: the field the stresses see is F(R) v + c
// (c the walls' share, soundfilter.h), and the cells' forces go back by
// F(R)^T alone, so the friction's work on c, c . f for the force f on each
// cell's point, is what the walls do on the gas; its energy gains it (as
// the rows' work: the step stays Galilean invariant).
static void wallWork(tViscousSound *s) {
  if (!s->filterBias) return;
  for (uint32_t j = 0; j < s->solver->nElems; j++) {
    uint32_t rank = s->cellRank[j];
    if (rank != SOUND_NO_RANK) s->sum[rank][3] -= SoundOp_Dot3(s->filterBias[j], s->cellIn[j]);
  }
}

namespace {

struct tElementPass {
  const tViscousSound *s;
  double mu, lambda;
  int real, work;
};

}  // namespace

static void elementTask(void *context, int part, int) {
  const tElementPass *k = (const tElementPass *)context;
  const tViscousSound *s = k->s;
  ViscFlat_Walk(
      s->flat, part,
      [&](uint32_t m, uint32_t lo, uint32_t hi) { elementStep(s, m, lo, hi, k->mu, k->lambda, k->real, k->work); },
      [&](uint32_t m) {
        const tDualElem *e = s->active[m];
        ViscFlat_Prefetch(&e->grad[0][0]);
        ViscFlat_Prefetch(&e->grad[2][0]);
        ViscFlat_Prefetch(&e->volume);
        for (int i = 0; i < 4; i++) {
          ViscFlat_Prefetch(s->field[s->corners[m][i]]);
          ViscFlat_Prefetch(s->sum[s->corners[m][i]]);
        }
      });
}

// Steps 1 to 5 from the tables, with the coefficients given; the element
// loop by the flat table's parts (each point's sums in list order).
void SoundOp_ElementSums(tViscousSound *s, double mu, double lambda, int real) {
  memset(s->sum, 0, (size_t)(s->nRanks ? s->nRanks : 1) * sizeof s->sum[0]);
  int work = !(real & SOUND_OP_NO_WORK);
  real &= SOUND_OP_REAL | SOUND_OP_INCREMENT;  // the corners' muExtra count
  tElementPass pass = {s, mu, lambda, real, work};
  Workers_Run(s->workers, ViscFlat_Parts(s->flat), elementTask, &pass);
  groupSteps(s, mu, lambda, real, work);
}

// Under Sutherland's law the elements' coefficients are the law's, taken
// at the real state (and kept for the operator on its increments).
void SoundOp_Apply(tViscousSound *s, double mu, double lambda, int real) {
  int states = real & SOUND_OP_REAL, law = s->sutherland && (real & (SOUND_OP_REAL | SOUND_OP_INCREMENT));
  SoundOp_BoundaryValues(s, mu, lambda, real);
  if (law && states) SoundLaw_Coefficients(s);
  int lawHeat = law && s->prandtlFactor > 0.0;
  SoundOp_ElementSums(s, law ? 0.0 : mu, lawHeat ? 0.0 : lambda, real);
  if (lawHeat) SoundLaw_HeatSums(s);
  heldHeat(s, lambda, lawHeat);
  shareRows(s, states);
  uint32_t cells = s->solver->nElems;
  for (uint32_t j = 0; j < cells; j++) {
    uint32_t r = s->cellRank[j];
    for (int a = 0; a < 3; a++) s->cellIn[j][a] = r != SOUND_NO_RANK ? s->sum[r][a] : 0.0;
  }
  SoundFilter_Scatter(s, &s->cellIn[0][0], &s->cellOut[0][0]);
  if (states) wallWork(s);
}


// The boundary points' field into their states.
void SoundOp_StoreBoundary(tViscousSound *s) {
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow *row = &s->rows[k];
    if (row->n == 0) continue;
    tDualPoint *p = row->info->point;
    const double *f = s->field[row->rank];
    for (int a = 0; a < 3; a++) p->q[a + 1] = f[a];
    p->q[4] = p->q[0] * (f[3] + 0.5 * SoundOp_Dot3(f, f));
  }
}

