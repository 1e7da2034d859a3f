// The command line of boxgrid, checked completely before any file is made:
//
//   boxgrid gridfile N M [-box x0 x1 y0 y1 z0 z1]
//           [-sol solfile rhoL uL pL rhoR uR pR kappa xsplit]
//
// Numbers must be whole tokens (no trailing characters) and finite; counts
// are 2 or more, each box extent is positive, densities and pressures are
// positive and kappa is above 1. Options may come in any order, each once.
#ifndef BOXGRID_ARGUMENTS_H
#define BOXGRID_ARGUMENTS_H

#include "lattice.h"

struct tGasState {
  double rho, u, p;  // density, x velocity, pressure
};

struct tBoxArgs {
  const char *gridName;
  const char *solName;    // none: no .sol is written
  tLatticeBox box;        // N points along x, M along y and z
  tGasState left, right;  // the states either side of the split
  double kappa;
  double split;  // x of the split plane
};

// Fills args from argv; false after printing what is wrong (not the syntax
// line, which the caller prints).
bool Arguments_Parse(int argc, char **argv, tBoxArgs *args);

#endif
