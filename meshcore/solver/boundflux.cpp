// The far field's ghost and the moving wall's flux (see boundflux.h).
#include "boundflux.h"

#include <cmath>

namespace {

struct tPrim {
  double rho, v[3], p;
};

}  // namespace

static double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Pressure comes from what the total energy leaves after the kinetic part: q = (1, 1, 0, 0, 3) at
// kappa 1.4 gives p = (3 - 0.5) * 0.4 = 1.
static tPrim primitives(const double *q, double kappa) {
  tPrim w;
  w.rho = q[0];
  for (int a = 0; a < 3; a++) w.v[a] = q[a + 1] / q[0];
  w.p = (q[4] - 0.5 * dot3(q + 1, q + 1) / q[0]) * (kappa - 1);
  return w;
}

static void conserved(const tPrim &w, double kappa, double *q) {
  q[0] = w.rho;
  for (int a = 0; a < 3; a++) q[a + 1] = w.rho * w.v[a];
  q[4] = w.p / (kappa - 1) + 0.5 * w.rho * dot3(w.v, w.v);
}

static void copy5(const double *from, double *to) {
  for (int i = 0; i < 5; i++) to[i] = from[i];
}

void BoundFlux_FarFieldGhost(const tSolver *solver, const double *q, const double *far,
                             const double *n, double *ghost) {
  double kappa = solver->kappa, km1 = kappa - 1;
  tPrim in = primitives(q, kappa), out = primitives(far, kappa);
  double cIn = sqrt(kappa * in.p / in.rho), cOut = sqrt(kappa * out.p / out.rho);
  double unIn = dot3(in.v, n), unOut = dot3(out.v, n);
  if (unIn >= cIn) return copy5(q, ghost);       // supersonic outflow
  if (unIn <= -cIn) return copy5(far, ghost);    // supersonic inflow
  // Equal states at rest with sound speed 1 and kappa 1.4 give plus = 5 and minus = -5, hence un =
  // 0 and c = 0.25 * 0.4 * 10 = 1 again.
  double plus = unIn + 2 * cIn / km1, minus = unOut - 2 * cOut / km1;
  double un = 0.5 * (plus + minus), c = 0.25 * km1 * (plus - minus);
  // Written as a negation so that a NaN also ends here, before the powers below.
  if (!(c > 0)) return copy5(q, ghost);
  const tPrim &from = un > 0 ? in : out;         // entropy and tangential velocity
  double unFrom = un > 0 ? unIn : unOut;
  double entropy = from.p / pow(from.rho, kappa);
  tPrim g;
  // This is c^2 = kappa p / rho with p = entropy * rho^kappa, solved for rho.
  g.rho = pow(c * c / (kappa * entropy), 1 / km1);
  g.p = g.rho * c * c / kappa;
  // Only the normal part changes, from unFrom to un, which needs n of unit length.
  for (int a = 0; a < 3; a++) g.v[a] = from.v[a] + (un - unFrom) * n[a];
  conserved(g, kappa, ghost);
}

void BoundFlux_MovingWall(const tSolver *solver, const double *q, const double *velocity,
                          const double *n, double *flux) {
  double rho = q[0];
  double p = (q[4] - 0.5 * dot3(q + 1, q + 1) / rho) * (solver->kappa - 1);
  double wn = dot3(velocity, n);
  double V[3];
  for (int a = 0; a < 3; a++) V[a] = wn < 0 ? velocity[a] : q[a + 1] / rho;
  double e = p / (solver->kappa - 1) + 0.5 * rho * dot3(V, V);
  flux[0] = rho * wn;
  for (int a = 0; a < 3; a++) flux[a + 1] = flux[0] * V[a] + p * n[a];
  // Gas at rest with rho = 1, p = 1 and kappa 1.4 at wn = 0.5 has e = 2.5, so the energy flux is
  // 3.5 * 0.5 = 1.75.
  flux[4] = (e + p) * wn;
}
