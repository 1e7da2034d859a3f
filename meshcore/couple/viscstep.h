// The viscous and heat-conduction step of a run as one record: the physics
// chosen at set-up (physics.h attaches it) with the tables it owns, behind a
// table of operations picked once by its constructor. The run loop, the
// start-ups, the MPI driver, the exporters and the blow-up report hold the
// record and call it; none of them asks which physics runs.
//
// Two physics have a constructor: the legacy step (viscous.h: the dual
// points' own volumes, no time limit of its own; its flat tables are made
// at its first step, when the team that shares them out is known) and the
// sound step (viscsound.h: the physical coefficients, the symmetry sides and
// an explicit time limit estimated at set-up). Both take rmi and heat.cond
// once, at creation.
//
// The record also moves the cells' states to the linked dual points and
// back (the transfers around every step): by a table of the linked points,
// shared out to the step's team, where every point is linked to one cell
// alone, else by the list walks (couple.h). The same bits either way, for
// any team.
//
// A part of a run over processes steps as the whole run does only with the
// whole run's view of what its own cells cannot tell: the estimates of the
// time limit and of the boundary sweeps' damping, and the held velocity
// directions of every boundary row (a symmetry normal is an area-weighted
// mean over the whole side). Those travel as the plain scalar records
// below, taken from the whole run's record by name and handed to the part's
// constructor, so that no part estimates anything of its own.
#ifndef MESHCORE_VISCSTEP_H
#define MESHCORE_VISCSTEP_H

#include <cstdint>

#include "dualmesh.h"
#include "gaslaw.h"
#include "solver.h"
#include "workers.h"

struct tViscStep;  // private/viscstepops.h

// The whole run's estimates, as a part takes them (all 0 in a physics that
// has none).
struct tViscShared {
  double muMax;         // the largest viscosity of any point
  double relax;         // damping of the boundary sweeps
  double rateMomentum;  // largest eigenvalue of the force operator per unit viscosity and density
  double rateHeat;      // the same of the heat operator per unit conductivity
};

// The held velocity directions of one boundary row (its averaging record),
// the velocity a moving wall's row holds and the heat it lets in (all from
// boundary triangles or faces a part may lack).
struct tViscHeld {
  uint8_t nHeld;        // 3 at no-slip walls and inlets, one per symmetry plane, else 0
  double held[3][3];    // orthonormal
  double velocity[3];   // a moving wall's row: its velocity (0 for other rows)
  double heatIn;        // heat-flux walls' heat at its point per unit time
};

// What a part's constructor takes from the whole run instead of finding it.
struct tViscGiven {
  tViscShared shared;
  const tViscHeld *held;  // per averaging record of the part's dual mesh, in list order
  uint32_t nHeld;
};

// The legacy step of dual and solver with rmi and heat.cond; none without
// either or memory (after the pool's error line).
tViscStep *ViscStep_Legacy(tDualMesh *dual, tSolver *solver, double rmi, double heatCond);
// The sound step of dual and solver with rmi and heat.cond. With given (a
// part) it takes the whole run's estimates and held directions; without,
// and with estimate 1, it estimates its time limit on the workers (none:
// serial; the same bits for any team); with estimate 0 it has none (its
// boundary values are all an exporter wants). None without dual or solver,
// when memory runs out, or when given does not hold one entry per record
// (after an error line).
tViscStep *ViscStep_Sound(tDualMesh *dual, tSolver *solver, double rmi, double heatCond,
                          const tViscGiven *given, int estimate, tWorkers *workers);
// The same under the gas law (none: the constants rmi and heat.cond).
tViscStep *ViscStep_SoundLaw(tDualMesh *dual, tSolver *solver, double rmi, double heatCond,
                             const tGasLaw *law, const tViscGiven *given, int estimate,
                             tWorkers *workers);
// The sound step taken implicitly (backward Euler, conjugate gradients:
// soundimplicit.h), without a time limit of its own; none as ViscStep_Sound
// and for a part of a run over processes (given: after an error line).
tViscStep *ViscStep_SoundImplicit(tDualMesh *dual, tSolver *solver, double rmi, double heatCond,
                                  const tGasLaw *law, const tViscGiven *given);
void ViscStep_Free(tViscStep *step);

// The physics' name ("legacy", "sound").
const char *ViscStep_Name(const tViscStep *step);
// 1 when the physics bounds the time step by a viscous limit of its own
// (ViscStep_TimeLimit), 0 when the inviscid CFL alone sets it.
int ViscStep_HasTimeLimit(const tViscStep *step);
// 1 when the physics' viscous step is stable at the run's time step (a
// limit of its own, or an implicit step), 0 when nothing bounds it.
int ViscStep_Stable(const tViscStep *step);
// The graph hops within which the step reads the cells and points around
// an own cell (what a part's halo must hold): 0 for a step that reads no
// more than an own point's elements and their corners' cells.
int ViscStep_HaloHops(const tViscStep *step);

// The step and the transfers run on workers from now on (none: serial).
void ViscStep_SetWorkers(tViscStep *step, tWorkers *workers);
// The step's explicit limit for the cells' current densities, times the
// solver's cfl; 0 when there is none.
double ViscStep_TimeLimit(const tViscStep *step);
// Makes what the first step needs and has not made yet (the legacy step's
// flat tables, shared out to the workers set now); nothing otherwise.
void ViscStep_Ready(tViscStep *step);
// The cells' states to their linked dual points, and back.
void ViscStep_ToDual(tViscStep *step);
void ViscStep_ToSolver(tViscStep *step);
// The boundary pass alone (what the exporters and the Medit files show):
// density, velocity and energy of every boundary point from the linked
// points' states.
void ViscStep_SetBoundaryPoints(tViscStep *step);
// One step of size dt on the linked points (their cells' states on them:
// ViscStep_ToDual; ViscStep_ToSolver takes the result back).
void ViscStep_Step(tViscStep *step, double dt);
// ViscStep_ToDual, ViscStep_Step and ViscStep_ToSolver with their bits, in
// one: a physics may do the transfers in its own passes (the legacy step
// on its tables does); the phases (phasetime.h) of the three where it does
// not, else "viscous step" alone.
void ViscStep_StepCoupled(tViscStep *step, double dt);
// Before the inviscid step of a coupled step: what the physics takes of
// the state before it (the explicit sound step under local time steps: its
// sums and every cell's limit, viscsound.h; the implicit sound step: the
// state and its sums, soundimplicit.h); nothing in a physics that needs
// none.
void ViscStep_BeforeInviscid(tViscStep *step);

// The whole run's estimates into *shared (zeros where the physics has none).
void ViscStep_Shared(const tViscStep *step, tViscShared *shared);
// The held directions of averaging record k (list order) into *held; 0 when
// the physics holds no directions or k is no record.
int ViscStep_Held(const tViscStep *step, uint32_t k, tViscHeld *held);

#endif
