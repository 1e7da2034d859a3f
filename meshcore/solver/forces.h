// Forces of the gas on boundary sides: what flowrun's force history and
// vtkdump's force lines report, from one set of sums, so both give the
// same figures for the same state.
//
// A boundary face is a tetrahedron face on a boundary triangle; its area
// vector A n points out of the domain, into the wall. The gas pushes on it
// with p A n, p the pressure of its tetrahedron (the pressure that the
// first-order flux puts on a slip wall). On a no-slip wall side (a side
// that no entry makes an inlet, outlet, far field or symmetry side; an
// isothermal, heat-flux or moving wall) a viscous run also drags it along:
// the gas next to it has the cell's velocity u relative to the wall's (0,
// or a moving wall's), so the shear stress is mu u_t / d (mu the constant
// viscosity, or under Sutherland's law its value at the wall's held
// temperature, the cell's T = p / rho where the wall holds none), u_t the
// part of u along the wall and d = 3 V / (4 |A|) the distance of the cell's
// centroid from the face (exact for a velocity that grows linearly from the wall, as in
// Couette flow; first order in d otherwise). The moment about a point x0
// is the sum of (c - x0) x F over the faces, c the face's centroid.
//
// The faces are listed once, in the solver's cell order and each cell's
// face slots in order; every sum runs in that order, so any caller that
// has the same states gets the same bits (under mpirun the first process
// takes the states of the cells next to the faces first). Sizes: 88 bytes
// per boundary face (a 10^6-cell mesh has some 10^5), from the pool;
// nothing is allocated per sum.
#ifndef MESHCORE_FORCES_H
#define MESHCORE_FORCES_H

#include <cstdint>

#include "gaslaw.h"
#include "solver.h"

struct tForceFace {
  uint32_t cell;       // solver element
  int32_t side;
  uint32_t corner[3];  // point ranks, turned so that their normal points out
  double area[3];      // outward area vector
  double centre[3];
  double distance;     // of the cell's centroid from the face
};

struct tForceFaces {
  tForceFace *faces;
  uint32_t n;
  int32_t maxSide;     // the largest side number among them
};

struct tForceSum {
  double pressure[3];  // sum of p A n
  double viscous[3];   // sum of the wall shear times the area
  double moment[3];    // of both about the point
};

// The boundary faces of the solver's mesh on the sides for which wanted[s]
// is 1 (s = 0 .. maxWanted; none: every side); none after the pool's error
// line when memory runs out, or for no solver.
tForceFaces *Forces_Faces(const tSolver *solver, const uint8_t *wanted, int32_t maxWanted);
void Forces_FreeFaces(tForceFaces *faces);
// The sums over the faces for the solver's current conserved states, mu the
// viscosity of the wall shear (0: none) unless law (none: constant) is
// Sutherland's, the moments about point.
void Forces_Sum(const tForceFaces *faces, const tSolver *solver, double mu, const tGasLaw *law,
                const double *point, tForceSum *sum);
// The pressure force of every side: byside[3 s .. 3 s + 2] for s = 0 ..
// faces->maxSide (side 0 stays zero).
void Forces_BySide(const tForceFaces *faces, const tSolver *solver, double *byside);
// The distinct cells next to the faces, ascending, into cells (room for
// faces->n); their number.
uint32_t Forces_Cells(const tForceFaces *faces, uint32_t *cells);

#endif
