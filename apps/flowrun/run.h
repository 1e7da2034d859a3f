// One solver run of flowrun: what the start-up assembly builds and the loop
// advances. Everything here lives until the process ends; nothing is freed.
#ifndef FLOWRUN_RUN_H
#define FLOWRUN_RUN_H

#include <cstdint>
#include <cstdio>

#include "dualmesh.h"
#include "mesh.h"
#include "settings.h"
#include "sides.h"
#include "solver.h"
#include "viscsound.h"

struct tRun {
  tRunSettings *settings;
  tMesh *mesh;
  tBoundSide *sides;
  tSolver *solver;
  tDualMesh *dual;
  tViscousSound *sound;  // the sound physics' viscous step, or none (legacy)
  FILE *conv;            // convergence stream, or none for "-"
  int32_t iterations;    // steps done
  double startClock;     // wall clock when the loop began (whole seconds)
  double lastSaveClock;  // wall clock of the last save
};

// The wall clock in whole seconds.
double Run_Clock(void);

#endif
