// Godunov face flux from the exact solution of the one-dimensional Riemann
// problem along the face normal, sampled on the face (x/t = 0).
//
// The star pressure comes from the classic mass-flux fixed-point iteration
// with under-relaxation: passes of at most 20 iterations, the relaxation
// factor shrinking by 0.8 after each pass, absolute tolerances of 1e-6 on the
// mass fluxes and a pressure floor of 1e-6 (times the lower side pressure
// where that is below 1: an absolute floor above the star pressure of a
// near vacuum put the star state, its velocity and the sampled side out of
// step with the waves, and the fan's density became the power of a
// negative number). The wave mass fluxes use the
// constants of kappa = 1.4 whatever the gas (so for another kappa the star
// state is that of a kappa-1.4 wave curve); the sampling uses the gas's own
// kappa. The two branches of the mass flux meet at r = 0.999, on the shock
// side of r = 1. Non-integer powers are exp(exponent * log(base)).
//
// Runs once per face per right-hand side: locals only, no allocation. The
// order of every operation is fixed, so results are reproducible bit for
// bit across builds. The time goes into divisions and square roots, most of
// which come in left/right pairs (velocities, pressures, the two mass
// fluxes): each pair is one two-lane instruction (lane 0 the left side,
// lane 1 the right), which gives the same bits as two scalar ones.
// Everything the method does once per side and not per pair (the sound
// speed of the sampled side, the powers) stays scalar and is computed only
// on the paths that use it.
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "solver.h"

namespace {

// Left side in lane 0, right side in lane 1.
typedef double tPair __attribute__((vector_size(16)));

// Both sides of the Riemann problem, seen along the face normal.
struct tSides {
  tPair rho;
  tPair v[3];  // velocity
  tPair u;     // normal velocity
  tPair p;
  tPair z;     // sqrt(rho p)
};

// Where the star-pressure iteration stands.
struct tStar {
  double P;  // trial star pressure
  double floor;  // the least P: kPressureFloor, times the lower side pressure below 1
  tPair W;   // mass fluxes of both waves at P
  double w;  // relaxation factor of the pass
  int it;    // iterations done in the pass
  bool done;
};

// The gas constants the sampling needs, each computed as the method writes
// it (1 / kappa is a division of its own, not a reciprocal multiplied in).
struct tGas {
  double kappa;
  double km1;      // kappa - 1
  double inverse;  // 1 / kappa
};

// The sampled face state: density, normal velocity, pressure and the
// tangential velocity of the side the face lies on.
struct tFaceState {
  double rho, u, p;
  double t[3];
};

}  // namespace

static const double kShockA = 1.2;                   // (kappa + 1) / 2 at 1.4
static const double kShockB = 0.2;                   // (kappa - 1) / 2 at 1.4
static const double kRareExp = 0.14285714;           // (kappa - 1) / (2 kappa) at 1.4
static const double kRareScale = 0.16903085189140665;  // the same times sqrt(kappa)
static const double kBranch = 0.999;
static const double kTolerance = 1e-6;
static const double kPressureFloor = 1e-6;
static const int kPassLength = 20;
static const int kLanes = 4;  // faces side by side in Solver_FluxBatch

static double power(double base, double exponent) { return exp(exponent * log(base)); }

static tPair root(tPair x) {
#if defined(__SSE2__)
  return (tPair)_mm_sqrt_pd((__m128d)x);
#else
  return tPair{sqrt(x[0]), sqrt(x[1])};
#endif
}

static tGas gasOf(double kappa) { return tGas{kappa, kappa - 1, 1 / kappa}; }

static void unpack(const double *L, const double *R, const double *n, double kappa, tSides *s) {
  s->rho = tPair{L[0], R[0]};
  tPair m[3];
  for (int i = 0; i < 3; i++) {
    m[i] = tPair{L[i + 1], R[i + 1]};
    s->v[i] = m[i] / s->rho;
  }
  s->u = n[0] * s->v[0] + n[1] * s->v[1] + n[2] * s->v[2];
  tPair m2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
  tPair e = {L[4], R[4]};
  s->p = (e - 0.5 * m2 / s->rho) * (kappa - 1);
  s->z = root(s->rho * s->p);
}

// Mass flux through the wave of side k at trial star pressure P, from its
// pressure ratio r = P / p and whether r lies on the shock branch.
static double massFlux(const tSides *s, int k, double r, bool shock) {
  if (shock) return s->z[k] * sqrt(kShockA * r + kShockB);
  return kRareScale * s->z[k] * (1 - r) / (1 - power(r, kRareExp));
}

// Mass fluxes of both waves at P; both shocks (the common case near a
// smooth flow) in one go.
static tPair massFluxes(const tSides *s, double P) {
  tPair r = P / s->p;
  bool shockL = r[0] >= kBranch, shockR = r[1] >= kBranch;
  if (shockL && shockR) return s->z * root(kShockA * r + kShockB);
  return tPair{massFlux(s, 0, r[0], shockL), massFlux(s, 1, r[1], shockR)};
}

static void starStart(const tSides *s, tStar *t) {
  t->P = (s->p[0] + s->p[1]) / 2;
  double least = s->p[0] < s->p[1] ? s->p[0] : s->p[1];
  t->floor = least > 0 && least < 1 ? kPressureFloor * least : kPressureFloor;
  t->W = massFluxes(s, t->P);
  t->w = 1;
  t->it = 0;
  t->done = false;
}

// One iteration; a pass that ends unconverged starts the next with 0.8 w.
static void starIterate(const tSides *s, tStar *t) {
  double WL = t->W[0], WR = t->W[1], w = t->w;
  double Pn = (s->p[0] * WR + s->p[1] * WL + (s->u[0] - s->u[1]) * WL * WR) / (WL + WR);
  if (Pn < t->floor) Pn = t->floor;
  t->P = (1 - w) * t->P + w * Pn;
  tPair W = massFluxes(s, t->P);
  double dL = fabs(W[0] - WL), dR = fabs(W[1] - WR);
  t->W = W;
  t->done = (dL < kTolerance && dR < kTolerance) || w < kTolerance;
  if (!t->done && ++t->it == kPassLength) {
    t->it = 0;
    t->w = 0.8 * w;
  }
}

static void takeSide(const tSides *s, int k, tFaceState *f) {
  f->rho = s->rho[k];
  f->u = s->u[k];
  f->p = s->p[k];
}

static void takeStar(double rho, double us, double P, tFaceState *f) {
  f->rho = rho;
  f->u = us;
  f->p = P;
}

// Density inside a rarefaction fan of side density rho, from the base of
// its power; a base that is not positive (a star state at the pressure
// floor, below the true star pressure of a near vacuum, can place the face
// beyond the fan's reach) is the vacuum.
static double fanDensity(double rho, double base, const tGas *g) {
  return base > 0 ? rho * power(base, 2 / g->km1) : 0;
}

// Face left of the contact (u* >= 0).
static void sampleLeft(const tSides *s, const tStar *t, double us, const tGas *g,
                       tFaceState *f) {
  double rho = s->rho[0], u = s->u[0], p = s->p[0], P = t->P, kappa = g->kappa;
  if (P > p) {
    double SL = u - t->W[0] / rho;
    if (SL > 0) takeSide(s, 0, f);
    else takeStar(t->W[0] / (us - SL), us, P, f);
    return;
  }
  double c = sqrt(kappa * p / rho);
  if (u - c > 0) {
    takeSide(s, 0, f);
    return;
  }
  double rhoS = rho * power(P / p, g->inverse);
  if (kappa * P >= rhoS * (us * us)) {
    takeStar(rhoS, us, P, f);
    return;
  }
  f->u = (g->km1 * u + 2 * c) / (kappa + 1);
  f->rho = fanDensity(rho, 1 - (g->km1 / 2) * (f->u - u) / c, g);
  f->p = p * power(f->rho / rho, kappa);
}

// Face right of the contact (u* < 0).
static void sampleRight(const tSides *s, const tStar *t, double us, const tGas *g,
                        tFaceState *f) {
  double rho = s->rho[1], u = s->u[1], p = s->p[1], P = t->P, kappa = g->kappa;
  if (P > p) {
    double SR = u + t->W[1] / rho;
    if (SR >= 0) takeStar(t->W[1] / (SR - us), us, P, f);
    else takeSide(s, 1, f);
    return;
  }
  double c = sqrt(kappa * p / rho);
  if (u + c < 0) {
    takeSide(s, 1, f);
    return;
  }
  double rhoS = rho * power(P / p, g->inverse);
  if (rhoS * (us * us) >= kappa * P) {
    f->u = (g->km1 * u - 2 * c) / (kappa + 1);
    f->rho = fanDensity(rho, 1 + (g->km1 / 2) * (f->u - u) / c, g);
    f->p = p * power(f->rho / rho, kappa);
    return;
  }
  takeStar(rhoS, us, P, f);
}

// Samples the face and writes its flux.
static void faceFlux(const tSides *s, const tStar *t, const double *normal, const tGas *g,
                     double *flux) {
  double WL = t->W[0], WR = t->W[1];
  double us = (s->p[0] - s->p[1] + WL * s->u[0] + WR * s->u[1]) / (WL + WR);
  tFaceState f;
  int k = us >= 0 ? 0 : 1;
  for (int i = 0; i < 3; i++) f.t[i] = s->v[i][k] - s->u[k] * normal[i];
  if (us >= 0) sampleLeft(s, t, us, g, &f);
  else sampleRight(s, t, us, g, &f);
  double V[3];
  for (int i = 0; i < 3; i++) V[i] = f.u * normal[i] + f.t[i];
  flux[0] = f.rho * f.u;
  for (int i = 0; i < 3; i++) flux[i + 1] = flux[0] * V[i] + f.p * normal[i];
  double v2 = V[0] * V[0] + V[1] * V[1] + V[2] * V[2];
  flux[4] = f.u * (f.p / g->km1 + 0.5 * f.rho * v2 + f.p);
}

static void fluxOf(const tGas *g, const double *left, const double *right, const double *normal,
                   double *flux) {
  tSides s;
  tStar t;
  unpack(left, right, normal, g->kappa, &s);
  starStart(&s, &t);
  while (!t.done) starIterate(&s, &t);
  faceFlux(&s, &t, normal, g, flux);
}

// N faces side by side: each face runs its own iteration, but the
// iterations interleave, so that the processor overlaps the divisions and
// square roots of one face with those of the others instead of waiting on
// one chain of them.
template <int N>
static void fluxLanes(const tGas *g, const double *const *left, const double *const *right,
                      const double *const *normal, double *const *flux) {
  tSides s[N];
  tStar t[N];
  for (int k = 0; k < N; k++) {
    unpack(left[k], right[k], normal[k], g->kappa, &s[k]);
    starStart(&s[k], &t[k]);
  }
  for (bool busy = true; busy;) {
    busy = false;
    for (int k = 0; k < N; k++) {
      if (t[k].done) continue;
      starIterate(&s[k], &t[k]);
      busy = busy || !t[k].done;
    }
  }
  for (int k = 0; k < N; k++) faceFlux(&s[k], &t[k], normal[k], g, flux[k]);
}

void Solver_Flux(const tSolver *solver, const double *left, const double *right,
                 const double *normal, double *flux) {
  if (!solver || !left || !right || !normal || !flux) return;
  tGas g = gasOf(solver->kappa);
  fluxOf(&g, left, right, normal, flux);
}

void Solver_FluxBatch(const tSolver *solver, int n, const double *const *left,
                      const double *const *right, const double *const *normal,
                      double *const *flux) {
  if (!solver) return;
  tGas g = gasOf(solver->kappa);
  int k = 0;
  for (; k + kLanes <= n; k += kLanes)
    fluxLanes<kLanes>(&g, left + k, right + k, normal + k, flux + k);
  for (; k < n; k++) fluxOf(&g, left[k], right[k], normal[k], flux[k]);
}
