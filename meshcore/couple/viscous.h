// Viscous stresses and heat conduction on the dual mesh: an explicit linear
// finite-element step with values at the dual points, gradients constant per
// dual element, contributions gathered at the corners and divided by the
// points' dual volumes.
#ifndef MESHCORE_VISCOUS_H
#define MESHCORE_VISCOUS_H

#include "dualmesh.h"
#include "solver.h"

// Boundary pass: density, energy and velocity of every point with an
// averaging record.
void Viscous_SetBoundaryPoints(tDualMesh *dual, tSolver *solver);
// Boundary pass, then one explicit update of the linked points.
void Viscous_Step(tDualMesh *dual, tSolver *solver, double rmi, double heatCond, double dt);

#endif
