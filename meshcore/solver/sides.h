// Gas state forms and the boundary side table.
//
// One tBoundSide per side number (index side - 1), as many as the largest side
// number of the mesh's triangles; every entry starts as a wall (kind 2) and
// only inlets, outlets and (in the sound physics) symmetry sides are ever
// configured. Conserved state order:
// rho, rho*v1, rho*v2, rho*v3, e (total energy per unit volume).
#ifndef MESHCORE_SIDES_H
#define MESHCORE_SIDES_H

#include <cstdint>
#include "mesh.h"

// A symmetry side is a slip wall in the flux, as a wall is; only the
// viscous step tells them apart (no slip on a wall, free tangential
// velocity on a symmetry side).
enum { SIDE_INLET = 0, SIDE_OUTLET = 1, SIDE_WALL = 2, SIDE_SYMMETRY = 3 };

struct tBoundSide {
  double state[5];   // prescribed conserved state
  uint8_t kind;      // SIDE_INLET, SIDE_OUTLET, SIDE_WALL or SIDE_SYMMETRY
  uint8_t fixed;     // 1 "fixed", 0 "physical"
};

// Side numbers a boundary triangle may carry: 1 to SIDES_LARGEST (the side
// table has one record per number up to the largest). The dual mesh's side
// codes hold one decimal digit per side, so only sides 1 to
// SIDES_DIGIT_MAX take part in the coupling's side codes.
enum { SIDES_LARGEST = 100000, SIDES_DIGIT_MAX = 9 };

// 1 when every boundary triangle's side lies in 0..SIDES_LARGEST (also
// without a mesh; 0 marks an interior face, which the solver set-up
// refuses where it lies on the boundary); else 0 after "Error
// (Sides_Check): ..." naming the first triangle outside (its number in
// file order, its points, its side).
int Sides_Check(const tMesh *mesh);
// Largest side number among the mesh's triangles (compared as unsigned);
// 0 for none.
uint32_t Sides_MaxSide(const tMesh *mesh);
// A table of Sides_MaxSide(mesh) walls; none when the mesh is absent, has no
// triangles, or memory runs out.
tBoundSide *Sides_Create(const tMesh *mesh);
void Sides_SetInlet(tBoundSide *table, int32_t side, double rho, double v1, double v2,
                    double v3, double p, int fixedFlag, double kappa);
void Sides_SetOutlet(tBoundSide *table, int32_t side, double rho, double v1, double v2,
                     double v3, double p, int fixedFlag, double kappa);
// Overwrites the record of side as a symmetry side (zero state, not fixed);
// nothing for a side number below 1 or without a table.
void Sides_SetSymmetry(tBoundSide *table, int32_t side);

#endif
