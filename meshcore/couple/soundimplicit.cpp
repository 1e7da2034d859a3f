// The implicit sound step (see soundimplicit.h).
#include "soundimplicit.h"

#include <cmath>

#include "memory.h"
#include "soundop.h"
#include "soundrate.h"
#include "viscformulas.h"

namespace {

// The filter's share of a cell's own force weight, for the preconditioner:
// on a graded plate (dt 21 explicit limits) 0.3 takes 3.0 iterations a
// step, 1 takes 3.0, 0.1 3.5, 3 3.3 at the tolerance 0.1 (at 0.01: 6.5,
// 7.7, 7.9, 13).
const double kTheta = 0.3;
const uint32_t kBlock = 2048;     // cells per block of a dot product
const double kRounding = 1e-14;   // a change below this of the state is none

typedef double tCell4[4];

struct tSoundImplicit {
  uint32_t n;
  tCell4 *xn;      // per cell: v, eps at the step's start
  double *rhoV;    // per cell: rho V; 0 without a linked point
  double *mass;    // per cell: rho V dt / dt_j, its mass term (local steps: dt_j
                   // its own step, dt the smallest; else rho V)
  double *work;    // per cell: v_n . F_n
  tCell4 *inverse; // the preconditioner's inverse diagonal
  double *stiff;   // sum of V |grad|^2 over the elements of the cell's point
  tCell4 *x, *r, *z, *p, *q;
  tCell4 *start;   // per cell: v, eps before the inviscid step (SoundImplicit_Before)
  tCell4 *startSums;  // per cell: the force and energy sums there
  int held;        // 1 from SoundImplicit_Before to the step that takes them
  double *blocks;  // per block: a partial sum
  uint32_t nBlocks;
  uint64_t iterations, solves;
};

}  // namespace

static tSoundImplicit *implicitOf(const tViscousSound *s) { return (tSoundImplicit *)s->implicit; }

// sum over the cells of w_j a_j . b_j (four components; w none: 1), in
// blocks of kBlock cells in index order, the blocks in order: the same bits
// for any team.
static double dot(const tViscousSound *s, const tCell4 *a, const tCell4 *b,
                  const double *w = nullptr) {
  tSoundImplicit *m = implicitOf(s);
  SoundOp_OverRange(s, m->nBlocks, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t k = lo; k < hi; k++) {
      double sum = 0.0;
      uint32_t end = (k + 1) * kBlock < m->n ? (k + 1) * kBlock : m->n;
      for (uint32_t j = k * kBlock; j < end; j++)
        sum += (w ? w[j] : 1.0) *
               (a[j][0] * b[j][0] + a[j][1] * b[j][1] + a[j][2] * b[j][2] + a[j][3] * b[j][3]);
      m->blocks[k] = sum;
    }
  });
  double sum = 0.0;
  for (uint32_t k = 0; k < m->nBlocks; k++) sum += m->blocks[k];
  return sum;
}

// The operator's sums into out: with real SOUND_OP_REAL the explicit
// step's force and energy sums for the cells' states x_n + d (d none: x_n),
// with SOUND_OP_INCREMENT | SOUND_OP_NO_WORK those of the increment d.
static void sums(tViscousSound *s, const tCell4 *d, int real, tCell4 *out) {
  tSoundImplicit *m = implicitOf(s);
  int whole = real & SOUND_OP_REAL;
  SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++) {
      int linked = m->rhoV[j] > 0.0;
      for (int a = 0; a < 4; a++) {
        double x = (whole ? m->xn[j][a] : 0.0) + (d ? d[j][a] : 0.0);
        if (a < 3) s->cellIn[j][a] = linked ? x : 0.0;
        else s->cellEps[j] = linked ? x : 0.0;
      }
    }
  });
  SoundOp_Apply(s, s->mu, s->lambda, real);
  SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++) {
      uint32_t r = s->cellRank[j];
      for (int a = 0; a < 3; a++) out[j][a] = s->cellOut[j][a];
      out[j][3] = r != SOUND_NO_RANK ? s->sum[r][3] : 0.0;
    }
  });
}

// q = (rho V + dt A) d; the identity on cells without a linked point.
static void apply(tViscousSound *s, double dt, const tCell4 *d, tCell4 *q) {
  tSoundImplicit *m = implicitOf(s);
  sums(s, d, SOUND_OP_INCREMENT | SOUND_OP_NO_WORK, q);
  SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++)
      for (int a = 0; a < 4; a++)
        q[j][a] = m->rhoV[j] > 0.0 ? m->mass[j] * d[j][a] + dt * q[j][a] : d[j][a];
  });
}

// Cell j's own step: its local step, else dt.
static double stepOf(const tViscousSound *s, uint32_t j, double dt) {
  return s->solver->localDt ? s->solver->localDt[j] : dt;
}

// The start state, rho V, the mass terms and the preconditioner for dt.
static void prepare(tViscousSound *s, double dt) {
  tSoundImplicit *m = implicitOf(s);
  SoundOp_LoadCells(s);
  SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++) {
      const tDualPoint *p = s->cellPoint[j];
      m->rhoV[j] = p ? p->q[0] / s->solver->elems[j].invVol : 0.0;
      m->mass[j] = s->solver->localDt ? m->rhoV[j] * (dt / s->solver->localDt[j]) : m->rhoV[j];
      for (int a = 0; a < 3; a++) m->xn[j][a] = s->cellIn[j][a];
      m->xn[j][3] = s->cellEps[j];
      double mu = 4.0 / 3.0 * kTheta * s->muMax * m->stiff[j], lam = s->lambda * m->stiff[j];
      for (int a = 0; a < 3; a++) m->inverse[j][a] = p ? 1.0 / (m->mass[j] + dt * mu) : 1.0;
      m->inverse[j][3] = p ? 1.0 / (m->mass[j] + dt * fmax(lam, 0.0)) : 1.0;
    }
  });
}

// Conjugate gradients for (rho V + dt A) x = b from x = x0 (none: 0), r on
// entry b - (rho V + dt A) x0.
static void solve(tViscousSound *s, double dt, const tCell4 *x0) {
  tSoundImplicit *m = implicitOf(s);
  SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++)
      for (int a = 0; a < 4; a++) {
        m->x[j][a] = x0 ? x0[j][a] : 0.0;
        m->z[j][a] = m->p[j][a] = m->inverse[j][a] * m->r[j][a];
      }
  });
  double rz = dot(s, m->r, m->z), first = rz;
  m->solves++;
  // A right-hand side at the rounding of the state (a gas at rest) is left
  // alone: the increment that changes no digit.
  if (!(rz > kRounding * kRounding * dot(s, m->xn, m->xn, m->rhoV))) return;
  for (int k = 0; k < SOUND_IMPLICIT_MOST && rz > 0.0; k++) {
    if (!(rz > SOUND_IMPLICIT_TOLERANCE * SOUND_IMPLICIT_TOLERANCE * first)) break;
    apply(s, dt, m->p, m->q);
    m->iterations++;
    double pq = dot(s, m->p, m->q);
    if (!(pq > 0.0)) break;
    double alpha = rz / pq;
    SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
      for (uint32_t j = lo; j < hi; j++)
        for (int a = 0; a < 4; a++) {
          m->x[j][a] += alpha * m->p[j][a];
          m->r[j][a] -= alpha * m->q[j][a];
          m->z[j][a] = m->inverse[j][a] * m->r[j][a];
        }
    });
    double next = dot(s, m->r, m->z), beta = next / rz;
    rz = next;
    SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
      for (uint32_t j = lo; j < hi; j++)
        for (int a = 0; a < 4; a++) m->p[j][a] = m->z[j][a] + beta * m->p[j][a];
    });
  }
}

void SoundImplicit_Before(tViscousSound *s) {
  if (!s || !s->implicit || !(s->muMax > 0.0 || s->lambda != 0.0)) return;
  tSoundImplicit *m = implicitOf(s);
  SoundOp_LoadCells(s);
  SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++) {
      for (int a = 0; a < 3; a++) m->start[j][a] = m->xn[j][a] = s->cellIn[j][a];
      m->start[j][3] = m->xn[j][3] = s->cellEps[j];
    }
  });
  sums(s, nullptr, SOUND_OP_REAL, m->startSums);
  SoundOp_StoreBoundary(s);
  m->held = 1;
}

// The right-hand side and the start of the solve from the state before the
// inviscid step (SoundImplicit_Before): with delta = x' - x_n the inviscid
// step's increment, r = M delta - dt (F_n, E_n - w) for the increment
// x = -delta + (what the solve adds), w = F_n . (v_n + v') / 2 (the
// friction's work over the step); the start -delta into z.
static void fromStart(tViscousSound *s, double dt) {
  tSoundImplicit *m = implicitOf(s);
  SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++) {
      const double *f = m->startSums[j], *x0 = m->start[j], *x1 = m->xn[j];
      int linked = m->rhoV[j] > 0.0;
      m->work[j] = 0.5 * (f[0] * (x0[0] + x1[0]) + f[1] * (x0[1] + x1[1]) + f[2] * (x0[2] + x1[2]));
      for (int a = 0; a < 4; a++) {
        double delta = linked ? x1[a] - x0[a] : 0.0, g = a < 3 ? f[a] : f[3] - m->work[j];
        m->r[j][a] = linked ? m->mass[j] * delta - dt * g : 0.0;
        m->z[j][a] = -delta;
      }
    }
  });
}

void SoundImplicit_Step(tViscousSound *s, double dt) {
  if (!s || !s->implicit || !(s->muMax > 0.0 || s->lambda != 0.0)) return;
  tSoundImplicit *m = implicitOf(s);
  prepare(s, dt);
  const tCell4 *x0 = nullptr;
  if (m->held) {
    fromStart(s, dt);
    // z is the solve's first work field: the start moves to q, read once.
    SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
      for (uint32_t j = lo; j < hi; j++)
        for (int a = 0; a < 4; a++) m->q[j][a] = m->z[j][a];
    });
    x0 = m->q;
    m->held = 0;
  } else {
    // The explicit step's sums at U_n into r, the right-hand side; the
    // boundary points take their values at U_n, as the explicit step's do.
    sums(s, nullptr, SOUND_OP_REAL, m->r);
    SoundOp_StoreBoundary(s);
    SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
      for (uint32_t j = lo; j < hi; j++) {
        double *r = m->r[j];
        m->work[j] = m->xn[j][0] * r[0] + m->xn[j][1] * r[1] + m->xn[j][2] * r[2];
        r[3] -= m->work[j];
        for (int a = 0; a < 4; a++) r[a] = m->rhoV[j] > 0.0 ? -dt * r[a] : 0.0;
      }
    });
  }
  solve(s, dt, x0);
  // The predicted state, v' = v_n + x_v and V e' = V e_n - dt v_n . F_n +
  // rho V x_eps (the explicit update with the solve's sums, less its
  // residual: the residual's part in the stiff modes is the explicit
  // step's, which backward Euler leaves out), and the residual's sum of
  // energy back in proportion to the cells' masses (so the total energy is
  // the flux form's, kept exactly).
  double lost = 0.0, mass = 0.0;
  for (uint32_t j = 0; j < m->n; j++) {
    if (!(m->rhoV[j] > 0.0)) continue;
    lost += m->r[j][3];
    mass += m->rhoV[j];
  }
  double share = mass > 0.0 ? lost / mass : 0.0;
  SoundOp_OverRange(s, m->n, [&](uint32_t lo, uint32_t hi) {
    for (uint32_t j = lo; j < hi; j++) {
      tDualPoint *p = s->cellPoint[j];
      if (!p) continue;
      double rhoV = m->rhoV[j], V = 1.0 / s->solver->elems[j].invVol;
      for (int a = 0; a < 3; a++) p->q[a + 1] = m->xn[j][a] + m->x[j][a];
      p->q[4] += (-stepOf(s, j, dt) * m->work[j] + rhoV * (m->x[j][3] + share)) / V;
    }
  });
}

int SoundImplicit_Create(tViscousSound *s) {
  tSoundImplicit *m = (tSoundImplicit *)Memory_GetZeroed(1, sizeof(tSoundImplicit));
  if (!m) return 0;
  s->implicit = m;
  uint32_t n = s->solver->nElems, cells = n ? n : 1;
  m->n = n;
  m->nBlocks = (n + kBlock - 1) / kBlock;
  tCell4 **fields[] = {&m->xn, &m->inverse, &m->x, &m->r, &m->z, &m->p, &m->q, &m->start, &m->startSums};
  int ok = 1;
  for (tCell4 **f : fields) ok = ok && (*f = (tCell4 *)Memory_GetZeroed(cells, sizeof(tCell4)));
  m->rhoV = ok ? (double *)Memory_GetZeroed(cells, sizeof(double)) : nullptr;
  m->mass = m->rhoV ? (double *)Memory_GetZeroed(cells, sizeof(double)) : nullptr;
  m->work = m->mass ? (double *)Memory_GetZeroed(cells, sizeof(double)) : nullptr;
  m->stiff = m->work ? (double *)Memory_GetZeroed(cells, sizeof(double)) : nullptr;
  m->blocks = m->stiff ? (double *)Memory_GetZeroed(m->nBlocks ? m->nBlocks : 1, sizeof(double)) : nullptr;
  double *byRank = m->blocks ? (double *)Memory_GetZeroed(s->nRanks ? s->nRanks : 1, sizeof(double)) : nullptr;
  if (!byRank) return 0;
  SoundRate_Stiffness(s, byRank);
  for (uint32_t j = 0; j < n; j++) m->stiff[j] = s->cellRank[j] != SOUND_NO_RANK ? byRank[s->cellRank[j]] : 0.0;
  Memory_Free(byRank);
  return 1;
}

void SoundImplicit_Free(tViscousSound *s) {
  tSoundImplicit *m = implicitOf(s);
  if (!m) return;
  tCell4 *fields[] = {m->xn, m->inverse, m->x, m->r, m->z, m->p, m->q, m->start, m->startSums};
  for (tCell4 *f : fields) Memory_Free(f);
  Memory_Free(m->rhoV);
  Memory_Free(m->mass);
  Memory_Free(m->work);
  Memory_Free(m->stiff);
  Memory_Free(m->blocks);
  Memory_Free(m);
  s->implicit = nullptr;
}

void SoundImplicit_Counts(const tViscousSound *s, uint64_t *iterations, uint64_t *solves) {
  const tSoundImplicit *m = implicitOf(s);
  *iterations = m ? m->iterations : 0;
  *solves = m ? m->solves : 0;
}
