// vtkdump's view of a rebuilt run: the solver mesh as VTK grids, with the
// fields a viewer colours by.
//
// - Cells: the solver's tetrahedra in .grid order (solver element k is the
//   k-th tetrahedron of the file), with density, velocity, pressure, Mach
//   number, specific internal energy p / ((kappa - 1) rho) and volume, taken
//   from the mesh's primitive state, i.e. exactly the .sol values.
// - Points: the .grid points in file order (storage rank), each with the
//   volume-weighted mean density, velocity and pressure of the tetrahedra
//   around it and the Mach number of those means; a point where a boundary
//   dual point lies takes that dual point's exported values instead
//   (export_walls.h: right values at walls, the inlet and outlet rules).
// - Boundary faces: every tetrahedron face on a boundary triangle, corners
//   ordered so that their normal points out of the domain, with its side
//   number, its outward area vector (area times unit normal) and the wall
//   pressure: the pressure of its tetrahedron, the pressure that the flux
//   puts on a wall. The pressure force on a side is the sum over its faces
//   of that pressure times the area vector.
//
// Built once per export (point table, volumes, boundary faces, the point to
// dual record lookup); the point values are recomputed for each solution.
// Sized for 10^6 tetrahedra: the tables take about 72 bytes per point and
// 8 per tetrahedron, the faces 40 bytes each.
#ifndef VTKMESH_H
#define VTKMESH_H

#include <cstdint>
#include <cstdio>

#include "export_load.h"
#include "forces.h"
#include "sidenames.h"

struct tVtkMesh {
  const tExport *state;
  uint32_t nPoints;
  tPoint **points;         // by storage rank
  const tAvgInfo **record; // per point: the boundary dual point's record it takes, or none
  double *values;          // per point: rho, v1, v2, v3, p (VtkMesh_PointValues)
  uint32_t nCells;
  double *volume;          // per cell
  double *pointVolume;     // per point: the volume of its cells
  uint32_t nFaces;
  tForceFace *faces;       // the boundary faces (forces.h), in cell order
  tForceFaces *boundary;   // their table
  uint32_t maxSide;        // the largest side number of the faces
  tSideNames *names;       // the grid's side names (sidenames.h), or none
};

// Builds the tables of state (its mesh, solver and dual mesh) and reads the
// side-names file beside its grid when there is one; 1 when done,
// 0 after a message when memory runs out or the points are not numbered
// 0 .. n-1 by rank (a mesh not read from a .grid).
int VtkMesh_Build(tVtkMesh *mesh, const tExport *state);
// The point values of the current solution (after the exporters' boundary
// pass on the dual mesh).
void VtkMesh_PointValues(tVtkMesh *mesh);
// forces[3 s .. 3 s + 2]: the pressure force on side s, for s = 0 ..
// maxSide (0 stays zero), as Forces_BySide sums it.
void VtkMesh_Forces(const tVtkMesh *mesh, double *forces);
// Writes the tetrahedra with point and cell data as a .vtu; 1 when every
// write went through.
int VtkMesh_WriteVolume(const tVtkMesh *mesh, FILE *file);
// Writes the boundary faces with their side, wall pressure and area vector
// as a .vtu (the same point table), and the names of the sides as field
// data "side <name>" holding its number; 1 when every write went through.
int VtkMesh_WriteBoundary(const tVtkMesh *mesh, FILE *file);

#endif
