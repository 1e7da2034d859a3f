// The inviscid scheme's options of a run beyond its order, as one scalar
// record that travels to every process of a run as it is, attached once
// after the set-up (and after LinRecon_Attach where the run is of second
// order): the limiter of the second-order face states (linrecon.h), the
// shock switch (shockswitch.h), local time steps and the implicit step
// (implicit.h). The defaults (all zero) are the scheme as it always was.
//
// Local time steps: every cell marches at its own stable step, CFL times
// its own wave rate's inverse, instead of the smallest cell's, which only a
// steady state may do (its residual is then zero whatever the steps). The
// step's dt (the time the solution advances by) stays the smallest, so the
// stopping time and the snapshots keep a meaning as pseudo time; where dt is
// clipped to a target every cell's step shrinks in proportion. One double
// per cell, from the pool.
#ifndef MESHCORE_SCHEME_H
#define MESHCORE_SCHEME_H

#include <cstdint>

#include "solver.h"

struct tSchemeChoice {
  uint8_t limiter;      // LINRECON_BARTH (0) or LINRECON_VENKATAKRISHNAN; second order
  double limiterK;      // Venkatakrishnan's constant K
  uint8_t hybrid;       // 1: HLLE next to strong shocks; 2: with the strong set too
  uint8_t localSteps;   // 1: each cell its own time step
  uint8_t implicitStep; // 1: the implicit step in place of the integrator's stages
  double implicitCfl;   // its CFL number
};

// The defaults: the scheme as it always was (Barth-Jespersen, K 5, the
// exact flux everywhere, global explicit steps, implicit CFL 50).
tSchemeChoice Scheme_Defaults(void);
// Attaches what choice asks beyond the defaults; 1, or 0 when memory runs
// out (after the pool's error line; *failed then names what could not be
// had). Nothing without a solver.
int Scheme_Attach(tSolver *solver, const tSchemeChoice *choice, const char **failed);

#endif
