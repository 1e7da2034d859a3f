// Gas state forms and the boundary side table.
//
// One tBoundSide per side number (index side - 1), as many as the largest side
// number of the mesh's triangles; every entry starts as a wall (kind 2) and
// only inlets, outlets and (in the sound physics) symmetry sides, walls with
// a temperature, a velocity or a heat flux, and far fields are ever
// configured. Conserved state order:
// rho, rho*v1, rho*v2, rho*v3, e (total energy per unit volume).
//
// A record is 48 bytes whatever its kind (the sides of a run over
// processes travel as these bytes): an inlet, an outlet and a far field
// hold their conserved state, a wall with given values holds those in the
// same place. Temperatures are p / rho of the gas (the case's units: in SI
// units R T with R the gas constant, 287.05 J/(kg K) for air).
#ifndef MESHCORE_SIDES_H
#define MESHCORE_SIDES_H

#include <cstdint>
#include "mesh.h"

// A symmetry side is a slip wall in the flux, as a wall is; only the
// viscous step tells them apart (no slip on a wall, free tangential
// velocity on a symmetry side). The walls with given values (the sound
// physics) are no-slip walls in the viscous step: an isothermal wall holds
// its temperature, a moving wall its velocity (and a temperature when it
// has one), a heat-flux wall lets its heat flux into the gas; in the flux
// they are walls, a moving one passing gas at its velocity's normal part.
// A far field takes the characteristic ghost of its free stream
// (boundflux.h) in the flux and is free, as an outlet, in the viscous step.
enum {
  SIDE_INLET = 0,
  SIDE_OUTLET = 1,
  SIDE_WALL = 2,
  SIDE_SYMMETRY = 3,
  SIDE_ISOTHERMAL = 4,
  SIDE_MOVING = 5,
  SIDE_HEATFLUX = 6,
  SIDE_FARFIELD = 7,
  SIDE_KINDS = 8
};

// What a wall with given values prescribes (zeros where its kind gives
// nothing).
struct tWallValues {
  double heatFlux;     // heat into the gas per unit area and time (heatflux)
  double velocity[3];  // the wall's velocity (moving)
  double temperature;  // p / rho held at the wall (isothermal; moving with one); 0: none
};

struct tBoundSide {
  union {
    double state[5];    // inlet, outlet, far field: the prescribed conserved state
    tWallValues wall;   // isothermal, moving, heatflux
  };
  uint8_t kind;      // SIDE_INLET ... SIDE_FARFIELD
  uint8_t fixed;     // 1 "fixed", 0 "physical"
};

// 1 for the no-slip walls (wall, isothermal, moving, heatflux), else 0.
int Sides_NoSlip(uint8_t kind);
// 1 for the kinds only the sound physics has (symmetry and the walls with
// given values, the far field), else 0.
int Sides_SoundOnly(uint8_t kind);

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
// The same as a wall of temperature T (p / rho, above 0).
void Sides_SetIsothermal(tBoundSide *table, int32_t side, double T);
// The same as a wall moving at v1, v2, v3, of temperature T (0: adiabatic).
void Sides_SetMoving(tBoundSide *table, int32_t side, double v1, double v2, double v3, double T);
// The same as a wall that lets the heat flux q (per unit area) into the gas.
void Sides_SetHeatFlux(tBoundSide *table, int32_t side, double q);
// The same as a far field of free stream rho, v, p (conserved, with kappa).
void Sides_SetFarField(tBoundSide *table, int32_t side, double rho, double v1, double v2,
                       double v3, double p, double kappa);

#endif
