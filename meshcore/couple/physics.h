// The physics of a run, attached once at set-up by one call that the
// one-process start-up, the MPI driver (for every part) and the exporters
// share, so that each makes the same choices: what the configuration asks
// for travels as the scalar record below, and what the physics needs of
// the solver and the dual mesh is made here and nowhere else.
//
// The legacy physics takes the solver as it is set up and its viscous step
// (viscous.h). The sound physics bases the time step on the sum of each
// cell's face areas (Solver_UseFaceSumScale), takes second order in space
// where asked (linrecon.h) and its own viscous step (viscsound.h) with its
// time limit, or implicitly without one where asked. Every choice is a row
// of a table in physics.cpp.
#ifndef MESHCORE_PHYSICS_H
#define MESHCORE_PHYSICS_H

#include <cstdint>

#include "dualmesh.h"
#include "scheme.h"
#include "solver.h"
#include "viscstep.h"
#include "workers.h"

enum { PHYSICS_LEGACY = 0, PHYSICS_SOUND = 1, PHYSICS_KINDS = 2 };

// How the sound physics takes its viscous step: explicitly, under its time
// limit, or implicitly (soundimplicit.h), the time step the inviscid CFL's.
enum { PHYSICS_EXPLICIT = 0, PHYSICS_IMPLICIT = 1 };

// What a run asks of its physics (scalars only: it travels to every
// process as it is).
struct tPhysicsChoice {
  uint8_t kind;      // PHYSICS_LEGACY or PHYSICS_SOUND
  uint8_t order;     // of the inviscid scheme in space: 2, else first order
  double rmi;        // viscosity (the sound physics: the dynamic viscosity)
  double heatCond;   // heat conduction (the sound physics: conductivity over c_v)
  tSchemeChoice scheme;  // the inviscid scheme's further options (the sound physics)
  uint8_t viscous;   // PHYSICS_EXPLICIT or PHYSICS_IMPLICIT (the sound physics)
  tGasLaw gas;       // the sound physics' gas law (zeros: the constants above)
};

// What the run does with its physics.
enum {
  PHYSICS_STEPS = 0,  // a run marches: the time step's scale, the order, the time limit
  PHYSICS_VIEWS = 1   // an exporter shows the boundary values alone: none of those
};

// Attaches choice to solver and its coupled dual mesh for use (PHYSICS_STEPS
// or PHYSICS_VIEWS), and returns the run's viscous step. given (a part of a
// run over processes, whose cells bring the whole run's time-step scale)
// holds the whole run's estimates; none: the step finds its own, its time
// limit's estimate on workers (none: serial; the same bits for any team).
// None when memory runs out (after the pool's error line), *failed then
// naming what could not be had ("the second-order face states", "the
// viscous step of the sound physics").
tViscStep *Physics_Attach(tSolver *solver, tDualMesh *dual, const tPhysicsChoice *choice,
                          int use, const tViscGiven *given, tWorkers *workers,
                          const char **failed);
// The physics' name ("legacy", "sound"; none for a kind it does not know).
const char *Physics_Name(uint8_t kind);

#endif
