// Godunov face flux from the exact solution of the one-dimensional Riemann
// problem along the face normal, sampled on the face (x/t = 0).
//
// The star pressure comes from the classic mass-flux fixed-point iteration
// with under-relaxation: passes of at most 20 iterations, the relaxation
// factor shrinking by 0.8 after each pass, absolute tolerances of 1e-6 on the
// mass fluxes and a pressure floor of 1e-6. The wave mass fluxes use the
// constants of kappa = 1.4 whatever the gas (so for another kappa the star
// state is that of a kappa-1.4 wave curve); the sampling uses the gas's own
// kappa. The two branches of the mass flux meet at r = 0.999, on the shock
// side of r = 1. Non-integer powers are exp(exponent * log(base)).
//
// Runs once per face per right-hand side: locals only, no allocation. The
// order of every operation is fixed, so results are reproducible bit for
// bit across builds.
#include <cmath>

#include "solver.h"

namespace {

// One side of the Riemann problem, seen along the face normal.
struct tWaveSide {
  double rho;
  double v[3];  // velocity
  double u;     // normal velocity
  double p;
  double c;     // speed of sound
  double z;     // sqrt(rho p)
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

static double power(double base, double exponent) { return exp(exponent * log(base)); }

static void unpack(const double *q, const double *n, double kappa, tWaveSide *w) {
  w->rho = q[0];
  for (int i = 0; i < 3; i++) w->v[i] = q[i + 1] / w->rho;
  w->u = n[0] * w->v[0] + n[1] * w->v[1] + n[2] * w->v[2];
  double m2 = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  w->p = (q[4] - 0.5 * m2 / w->rho) * (kappa - 1);
  w->c = sqrt(kappa * w->p / w->rho);
  w->z = sqrt(w->rho * w->p);
}

// Mass flux through the wave of side w at trial star pressure P.
static double massFlux(const tWaveSide *w, double P) {
  double r = P / w->p;
  if (r >= kBranch) return w->z * sqrt(kShockA * r + kShockB);
  return kRareScale * w->z * (1 - r) / (1 - power(r, kRareExp));
}

// Star pressure; leaves the final mass fluxes in *wl, *wr.
static double starPressure(const tWaveSide *l, const tWaveSide *r, double *wl, double *wr) {
  double P = (l->p + r->p) / 2;
  double WL = massFlux(l, P), WR = massFlux(r, P);
  double w = 1;
  for (bool done = false; !done; w = 0.8 * w) {
    for (int it = 0; it < kPassLength && !done; it++) {
      double Pn = (l->p * WR + r->p * WL + (l->u - r->u) * WL * WR) / (WL + WR);
      if (Pn < kPressureFloor) Pn = kPressureFloor;
      P = (1 - w) * P + w * Pn;
      double nL = massFlux(l, P), nR = massFlux(r, P);
      double dL = fabs(nL - WL), dR = fabs(nR - WR);
      WL = nL;
      WR = nR;
      done = (dL < kTolerance && dR < kTolerance) || w < kTolerance;
    }
  }
  *wl = WL;
  *wr = WR;
  return P;
}

static void takeSide(const tWaveSide *k, tFaceState *f) {
  f->rho = k->rho;
  f->u = k->u;
  f->p = k->p;
}

static void takeStar(double rho, double us, double P, tFaceState *f) {
  f->rho = rho;
  f->u = us;
  f->p = P;
}

// Face left of the contact (u* >= 0).
static void sampleLeft(const tWaveSide *l, double P, double us, double WL, double kappa,
                       tFaceState *f) {
  if (P > l->p) {
    double SL = l->u - WL / l->rho;
    if (SL > 0) takeSide(l, f);
    else takeStar(WL / (us - SL), us, P, f);
    return;
  }
  if (l->u - l->c > 0) {
    takeSide(l, f);
    return;
  }
  double rhoS = l->rho * power(P / l->p, 1 / kappa);
  if (kappa * P >= rhoS * (us * us)) {
    takeStar(rhoS, us, P, f);
    return;
  }
  f->u = ((kappa - 1) * l->u + 2 * l->c) / (kappa + 1);
  f->rho = l->rho * power(1 - ((kappa - 1) / 2) * (f->u - l->u) / l->c, 2 / (kappa - 1));
  f->p = l->p * power(f->rho / l->rho, kappa);
}

// Face right of the contact (u* < 0).
static void sampleRight(const tWaveSide *r, double P, double us, double WR, double kappa,
                        tFaceState *f) {
  if (P > r->p) {
    double SR = r->u + WR / r->rho;
    if (SR >= 0) takeStar(WR / (SR - us), us, P, f);
    else takeSide(r, f);
    return;
  }
  if (r->u + r->c < 0) {
    takeSide(r, f);
    return;
  }
  double rhoS = r->rho * power(P / r->p, 1 / kappa);
  if (rhoS * (us * us) >= kappa * P) {
    f->u = ((kappa - 1) * r->u - 2 * r->c) / (kappa + 1);
    f->rho = r->rho * power(1 + ((kappa - 1) / 2) * (f->u - r->u) / r->c, 2 / (kappa - 1));
    f->p = r->p * power(f->rho / r->rho, kappa);
    return;
  }
  takeStar(rhoS, us, P, f);
}

void Solver_Flux(const tSolver *solver, const double *left, const double *right,
                 const double *normal, double *flux) {
  if (!solver || !left || !right || !normal || !flux) return;
  double kappa = solver->kappa;
  tWaveSide l, r;
  unpack(left, normal, kappa, &l);
  unpack(right, normal, kappa, &r);
  double WL, WR;
  double P = starPressure(&l, &r, &WL, &WR);
  double us = (l.p - r.p + WL * l.u + WR * r.u) / (WL + WR);
  tFaceState f;
  const tWaveSide *side = us >= 0 ? &l : &r;
  for (int i = 0; i < 3; i++) f.t[i] = side->v[i] - side->u * normal[i];
  if (us >= 0) sampleLeft(&l, P, us, WL, kappa, &f);
  else sampleRight(&r, P, us, WR, kappa, &f);
  double V[3];
  for (int i = 0; i < 3; i++) V[i] = f.u * normal[i] + f.t[i];
  flux[0] = f.rho * f.u;
  for (int i = 0; i < 3; i++) flux[i + 1] = flux[0] * V[i] + f.p * normal[i];
  double v2 = V[0] * V[0] + V[1] * V[1] + V[2] * V[2];
  flux[4] = f.u * (f.p / (kappa - 1) + 0.5 * f.rho * v2 + f.p);
}
