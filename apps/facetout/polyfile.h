// TetGen .poly writer: the distinct boundary vertices (from the grid
// consistency structure, newest entry first), then every tetrahedron centroid,
// then one facet per boundary triangle whose corners are numbered by their
// position in that same structure. Numbers start at 1; the file carries no
// attributes, boundary markers, holes or regions.
#ifndef FACETOUT_POLYFILE_H
#define FACETOUT_POLYFILE_H

#include <cstdio>

#include "cece.h"
#include "mesh.h"

// The three comment lines and the point-list header for nPoints points.
void Poly_WriteHeader(FILE *out, const char *gridName, unsigned nPoints);
// One point line per entry of ce, points 1..count, with the console progress.
void Poly_WriteSurfacePoints(FILE *out, const tCE_CE *ce);
// One point line per tetrahedron centroid (newest first), numbered after
// first; returns the number written.
unsigned Poly_WriteCentroids(FILE *out, const tMesh *mesh, unsigned first);
// The facet list: one triangle facet per boundary triangle (newest first),
// then the end of the list and the empty hole and region lists.
void Poly_WriteFacets(FILE *out, const tMesh *mesh, tCE_CE *ce);

#endif
