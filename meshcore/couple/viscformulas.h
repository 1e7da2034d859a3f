// The small formulas that both viscous steps (viscous.h, viscsound.h) use,
// written once: the specific internal energy of a dual point's state, the
// viscous stress of a velocity gradient and the floor of a density that is
// not positive. Each is the same sequence of operations wherever it is
// called, so both steps and their fast paths keep their bits.
#ifndef MESHCORE_VISCFORMULAS_H
#define MESHCORE_VISCFORMULAS_H

#include "console.h"
#include "dualmesh.h"

// eps = e / rho - |v|^2 / 2 of q (rho, velocity, e: a dual point's state).
inline double ViscFormula_Eps(const double *q) {
  return q[4] / q[0] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

// tau = mu (D + D^T) - 2/3 mu div D I, for D[a][b] = d v_a / d x_b and its
// trace div.
inline void ViscFormula_Stress(double mu, const double D[3][3], double div, double tau[3][3]) {
  const double twoThirds = 0.6666666666666666;
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++)
      tau[a][b] = mu * (D[a][b] + D[b][a]) - (a == b ? twoThirds * mu * div : 0.0);
}

// Where a density is floored: at an element's corner, or at a point's own
// update (the two messages the steps have always printed).
enum { VISC_FLOOR_CORNER = 0, VISC_FLOOR_POINT = 1 };

// A density of p not above 0 (or not a number) becomes 0.01, after the
// message of where; 1 when it was floored.
inline int ViscFormula_FloorDensity(tDualPoint *p, int where) {
  if (p->q[0] > 0.0) return 0;
  if (where == VISC_FLOOR_CORNER)
    Console_Printf("Density in point %6g %6g %6g ..is less than 0..%g\n", p->x, p->y, p->z,
                   p->q[0]);
  else
    Console_Printf("Density in point %6g %6g %6g..is less than 0...%g\n", p->x, p->y, p->z,
                   p->q[0]);
  p->q[0] = 0.01;
  return 1;
}

#endif
