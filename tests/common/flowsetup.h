// Flows that the tests and benchmarks of strong shocks and steady runs set
// up: the Gmsh channel 1 x 0.05 x 0.05 (sides 1 at x = 0 and 2 at x = 1,
// walls all round) with the two states of a Riemann problem, the guide's
// Mach 2 ramp's free stream, and a state's pressure and a cell's centroid.
#ifndef TESTS_FLOWSETUP_H
#define TESTS_FLOWSETUP_H

#include <string>

#include "exact_riemann.h"
#include "mesh.h"
#include "sides.h"

// The channel meshed by Gmsh with cells of lc, in folder dir (its
// mesh.grid stays there to be read again); none when gmsh, gmshimport or
// the reader fails.
tMesh *Test_GmshChannel(double lc, const std::string &dir);
// Gives every tetrahedron of m the left state (centroid below x0) or the
// right one, and kappa; returns the side table with sides 1 and 2 physical
// outlets of the left and right states (the other sides walls).
tBoundSide *Test_ShockTube(tMesh *m, const tRiemannState &left, const tRiemannState &right,
                           double x0, double kappa);
// The ramp's free stream (rho 1.4, v 2 0 0, p 1, kappa 1.4: Mach 2) on every
// tetrahedron of m; returns the side table with side 1 a fixed inlet and
// side 2 a physical outlet of it (the other sides slip walls).
tBoundSide *Test_RampFlow(tMesh *m);
// The pressure of conserved state q.
double Test_Pressure(const double *q, double kappa);
// The centroid of tetrahedron e into c.
void Test_Centroid(const tVolElem *e, double *c);

#endif
