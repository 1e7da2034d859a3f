// Area-weighted normals of the boundary dual points: per averaging record,
// the sum over the solver mesh's boundary triangles that have the record's
// point as a vertex (coinciding within 1e-6 per coordinate, as the coupling
// matches) and whose side is of a chosen kind, of the triangle's area times
// its unit normal out of the domain. The symmetry rule of the viscous step
// and the exporters' wall values both need it.
//
// One pass over the boundary faces of the solver's tetrahedra (each face
// knows its outward side from the opposite corner) and a position index
// over the records' points: linear in the mesh size apart from the index.
#ifndef MESHCORE_NORMALS_H
#define MESHCORE_NORMALS_H

#include <cstdint>

#include "dualmesh.h"
#include "solver.h"

// Bit of a side kind in a kinds mask (SIDE_WALL, SIDE_SYMMETRY, ...).
#define NORMALS_KIND(kind) (1u << (kind))

// Fills normals[3 k .. 3 k + 2] for the k-th averaging record from the front
// of dual->avgInfos (nAvgInfos triples): the area-weighted outward normal of
// its point over the boundary triangles of sides whose kind is in kinds and,
// when side is 1 or more, whose side number is side (zero when there are
// none). Triangles whose side has no record in the side table count as
// walls. 1 when done, 0 without a solver or dual mesh or when memory runs
// out (normals untouched).
int DualMesh_BoundaryNormals(const tSolver *solver, const tDualMesh *dual, uint32_t kinds,
                             int32_t side, double *normals);

#endif
