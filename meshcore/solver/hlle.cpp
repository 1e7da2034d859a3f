// HLLE face flux (Harten, Lax and van Leer with Einfeldt's wave speeds):
// the one intermediate state between the slowest and the fastest signal,
// the speeds the least and largest of each side's u -+ c and of the Roe
// average's. It resolves no contact, which is why the shock switch
// (shockswitch.h) takes it only next to strong shocks: there its
// dissipation across faces that lie along the flow damps the shock's
// instability that the exact flux, which keeps contacts, lets grow (the
// odd-even decoupling of plane shocks; Quirk, 1994). Positive for states
// of positive density and pressure (Einfeldt et al., 1991). Locals only;
// the order of every operation is fixed.
#include <cmath>

#include "solver.h"

namespace {

// One side along the normal.
struct tSide {
  double un, p, H;
  double f[5];  // its physical flux through the normal
};

}  // namespace

static tSide sideOf(const double *q, const double *n, double kappa) {
  tSide s;
  double r = q[0];
  double v[3] = {q[1] / r, q[2] / r, q[3] / r};
  s.un = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
  s.p = (q[4] - 0.5 * r * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2])) * (kappa - 1);
  s.H = (q[4] + s.p) / r;
  s.f[0] = r * s.un;
  for (int a = 0; a < 3; a++) s.f[a + 1] = q[a + 1] * s.un + s.p * n[a];
  s.f[4] = (q[4] + s.p) * s.un;
  return s;
}

void Solver_FluxHLLE(const tSolver *solver, const double *left, const double *right,
                     const double *normal, double *flux) {
  if (!solver || !left || !right || !normal || !flux) return;
  double kappa = solver->kappa;
  tSide L = sideOf(left, normal, kappa), R = sideOf(right, normal, kappa);
  double sl = sqrt(left[0]), sr = sqrt(right[0]);
  double un = 0, v2 = 0;
  for (int a = 0; a < 3; a++) {
    double va = (left[a + 1] / sl + right[a + 1] / sr) / (sl + sr);
    un += va * normal[a];
    v2 += va * va;
  }
  double H = (sl * L.H + sr * R.H) / (sl + sr);
  double c2 = (kappa - 1) * (H - 0.5 * v2);
  double c = sqrt(c2 > 0 ? c2 : 0);
  double cL = sqrt(kappa * L.p / left[0]), cR = sqrt(kappa * R.p / right[0]);
  double SL = fmin(L.un - cL, un - c), SR = fmax(R.un + cR, un + c);
  if (SL >= 0) {
    for (int i = 0; i < 5; i++) flux[i] = L.f[i];
  } else if (SR <= 0) {
    for (int i = 0; i < 5; i++) flux[i] = R.f[i];
  } else {
    for (int i = 0; i < 5; i++)
      flux[i] = (SR * L.f[i] - SL * R.f[i] + SL * SR * (right[i] - left[i])) / (SR - SL);
  }
}
