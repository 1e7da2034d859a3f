// What a boundary dual point holds, from the sides it lies on: its record's
// side (bcSide, a plain wall wherever it has one) and the sides 1 to 9 of
// its side code. The sound physics' viscous step builds its boundary rows
// from it and the exporters show their wall values by it, so both make the
// same choice:
// - velocity: a plain wall governs where the record names one (velocity
//   0); else a wall at rest with a temperature or heat flux, then a moving
//   wall (its velocity), then an inlet (the record's, else the first by
//   number: its velocity and density), each the first by side number;
//   else the record's side, whose kind leaves the velocity free (outlet,
//   far field, symmetry with its normal held);
// - temperature: held at the first isothermal side, or moving side with a
//   temperature, by side number among the point's sides, whatever governs
//   its velocity; else free.
// Without new kinds in the side table the governing side is the one the
// sound step has always taken.
#ifndef MESHCORE_BOUNDRULE_H
#define MESHCORE_BOUNDRULE_H

#include <cstdint>

#include "dualmesh.h"
#include "solver.h"

struct tBoundRule {
  const tBoundSide *side;  // governs the velocity; none: a wall without a record
  uint8_t kind;            // its kind (SIDE_WALL for none)
  uint32_t hot;            // the side number whose temperature the point holds, 0: none
};

// 1 when the point of record info lies on side: the record's side or a
// digit of its side code.
int BoundRule_LiesOn(const tAvgInfo *info, uint32_t side);
// The rule of the point of record info over solver's side table.
tBoundRule BoundRule_Of(const tAvgInfo *info, const tSolver *solver);
// The velocity a no-slip or inlet rule holds into v (a moving wall's, an
// inlet's; 0 at every other wall); 0 when the rule leaves it free.
int BoundRule_Velocity(const tBoundRule *rule, double *v);
// The temperature (p / rho) the rule holds, or 0 when it holds none.
double BoundRule_Temperature(const tBoundRule *rule, const tSolver *solver);

#endif
