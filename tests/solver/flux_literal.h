// The face flux exactly as first written: one side at a time, every value
// of both sides computed up front, the star-pressure iteration and the
// sampling in their plain form. It is the oracle of the tuned Solver_Flux,
// which must give the same bits for every input; it also records the path
// it took (passes, sampling branch) so that the tests can show they cover
// every path.
#ifndef TESTS_SOLVER_FLUX_LITERAL_H
#define TESTS_SOLVER_FLUX_LITERAL_H

#include <cmath>

namespace literal {

// The sampling outcomes, named by side and wave.
enum tBranch {
  LEFT_SHOCK_SIDE,    // u* >= 0, P > pL, left shock moves right: left state
  LEFT_SHOCK_STAR,    // behind the left shock
  LEFT_RARE_SIDE,     // left rarefaction head moves right: left state
  LEFT_RARE_STAR,     // behind the left rarefaction
  LEFT_RARE_FAN,      // inside the left fan
  RIGHT_SHOCK_STAR,   // u* < 0, P > pR, right shock moves right: star state
  RIGHT_SHOCK_SIDE,
  RIGHT_RARE_SIDE,    // right rarefaction head moves left: right state
  RIGHT_RARE_FAN,
  RIGHT_RARE_STAR,
  BRANCHES
};

struct tTrace {
  int passes = 0;      // passes of the star-pressure iteration
  int iterations = 0;  // iterations in all passes
  bool floored = false;  // Pn fell below the floor at least once
  bool rarefactionFlux = false;  // the mass flux took its rarefaction branch
  bool gaveUp = false;   // stopped because w fell below the tolerance
  tBranch branch = BRANCHES;
  double shockSpeed = NAN;  // the shock speed the sampling tested, if any
};

struct tWaveSide {
  double rho;
  double v[3];
  double u;
  double p;
  double c;
  double z;
};

struct tFaceState {
  double rho, u, p;
  double t[3];
};

static const double kShockA = 1.2;
static const double kShockB = 0.2;
static const double kRareExp = 0.14285714;
static const double kRareScale = 0.16903085189140665;
static const double kBranch = 0.999;
static const double kTolerance = 1e-6;
static const double kPressureFloor = 1e-6;
static const int kPassLength = 20;

inline double power(double base, double exponent) { return exp(exponent * log(base)); }

inline void unpack(const double *q, const double *n, double kappa, tWaveSide *w) {
  w->rho = q[0];
  for (int i = 0; i < 3; i++) w->v[i] = q[i + 1] / w->rho;
  w->u = n[0] * w->v[0] + n[1] * w->v[1] + n[2] * w->v[2];
  double m2 = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  w->p = (q[4] - 0.5 * m2 / w->rho) * (kappa - 1);
  w->c = sqrt(kappa * w->p / w->rho);
  w->z = sqrt(w->rho * w->p);
}

inline double massFlux(const tWaveSide *w, double P, tTrace *t) {
  double r = P / w->p;
  if (r >= kBranch) return w->z * sqrt(kShockA * r + kShockB);
  t->rarefactionFlux = true;
  return kRareScale * w->z * (1 - r) / (1 - power(r, kRareExp));
}

inline double starPressure(const tWaveSide *l, const tWaveSide *r, double *wl, double *wr,
                           tTrace *t) {
  double P = (l->p + r->p) / 2;
  double WL = massFlux(l, P, t), WR = massFlux(r, P, t);
  double w = 1;
  double least = l->p < r->p ? l->p : r->p;
  double floor = least > 0 && least < 1 ? kPressureFloor * least : kPressureFloor;
  for (bool done = false; !done; w = 0.8 * w) {
    t->passes++;
    for (int it = 0; it < kPassLength && !done; it++) {
      t->iterations++;
      double Pn = (l->p * WR + r->p * WL + (l->u - r->u) * WL * WR) / (WL + WR);
      if (Pn < floor) {
        Pn = floor;
        t->floored = true;
      }
      P = (1 - w) * P + w * Pn;
      double nL = massFlux(l, P, t), nR = massFlux(r, P, t);
      double dL = fabs(nL - WL), dR = fabs(nR - WR);
      WL = nL;
      WR = nR;
      done = (dL < kTolerance && dR < kTolerance) || w < kTolerance;
      if (done && !(dL < kTolerance && dR < kTolerance)) t->gaveUp = true;
    }
  }
  *wl = WL;
  *wr = WR;
  return P;
}

inline void takeSide(const tWaveSide *k, tFaceState *f) {
  f->rho = k->rho;
  f->u = k->u;
  f->p = k->p;
}

inline void takeStar(double rho, double us, double P, tFaceState *f) {
  f->rho = rho;
  f->u = us;
  f->p = P;
}

inline void sampleLeft(const tWaveSide *l, double P, double us, double WL, double kappa,
                       tFaceState *f, tTrace *t) {
  if (P > l->p) {
    double SL = l->u - WL / l->rho;
    t->shockSpeed = SL;
    if (SL > 0) {
      t->branch = LEFT_SHOCK_SIDE;
      takeSide(l, f);
    } else {
      t->branch = LEFT_SHOCK_STAR;
      takeStar(WL / (us - SL), us, P, f);
    }
    return;
  }
  if (l->u - l->c > 0) {
    t->branch = LEFT_RARE_SIDE;
    takeSide(l, f);
    return;
  }
  double rhoS = l->rho * power(P / l->p, 1 / kappa);
  if (kappa * P >= rhoS * (us * us)) {
    t->branch = LEFT_RARE_STAR;
    takeStar(rhoS, us, P, f);
    return;
  }
  t->branch = LEFT_RARE_FAN;
  f->u = ((kappa - 1) * l->u + 2 * l->c) / (kappa + 1);
  double base = 1 - ((kappa - 1) / 2) * (f->u - l->u) / l->c;
  f->rho = base > 0 ? l->rho * power(base, 2 / (kappa - 1)) : 0;  // beyond the fan: vacuum
  f->p = l->p * power(f->rho / l->rho, kappa);
}

inline void sampleRight(const tWaveSide *r, double P, double us, double WR, double kappa,
                        tFaceState *f, tTrace *t) {
  if (P > r->p) {
    double SR = r->u + WR / r->rho;
    t->shockSpeed = SR;
    if (SR >= 0) {
      t->branch = RIGHT_SHOCK_STAR;
      takeStar(WR / (SR - us), us, P, f);
    } else {
      t->branch = RIGHT_SHOCK_SIDE;
      takeSide(r, f);
    }
    return;
  }
  if (r->u + r->c < 0) {
    t->branch = RIGHT_RARE_SIDE;
    takeSide(r, f);
    return;
  }
  double rhoS = r->rho * power(P / r->p, 1 / kappa);
  if (rhoS * (us * us) >= kappa * P) {
    t->branch = RIGHT_RARE_FAN;
    f->u = ((kappa - 1) * r->u - 2 * r->c) / (kappa + 1);
    double base = 1 + ((kappa - 1) / 2) * (f->u - r->u) / r->c;
    f->rho = base > 0 ? r->rho * power(base, 2 / (kappa - 1)) : 0;
    f->p = r->p * power(f->rho / r->rho, kappa);
    return;
  }
  t->branch = RIGHT_RARE_STAR;
  takeStar(rhoS, us, P, f);
}

// The flux of states left and right (conserved) through unit normal n.
inline void Flux(double kappa, const double *left, const double *right, const double *normal,
                 double *flux, tTrace *trace = nullptr) {
  tTrace ignored;
  tTrace *t = trace ? trace : &ignored;
  tWaveSide l, r;
  unpack(left, normal, kappa, &l);
  unpack(right, normal, kappa, &r);
  double WL, WR;
  double P = starPressure(&l, &r, &WL, &WR, t);
  double us = (l.p - r.p + WL * l.u + WR * r.u) / (WL + WR);
  tFaceState f;
  const tWaveSide *side = us >= 0 ? &l : &r;
  for (int i = 0; i < 3; i++) f.t[i] = side->v[i] - side->u * normal[i];
  if (us >= 0) sampleLeft(&l, P, us, WL, kappa, &f, t);
  else sampleRight(&r, P, us, WR, kappa, &f, t);
  double V[3];
  for (int i = 0; i < 3; i++) V[i] = f.u * normal[i] + f.t[i];
  flux[0] = f.rho * f.u;
  for (int i = 0; i < 3; i++) flux[i + 1] = flux[0] * V[i] + f.p * normal[i];
  double v2 = V[0] * V[0] + V[1] * V[1] + V[2] * V[2];
  flux[4] = f.u * (f.p / (kappa - 1) + 0.5 * f.rho * v2 + f.p);
}

}  // namespace literal

#endif
