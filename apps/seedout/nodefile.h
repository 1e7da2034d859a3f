// TetGen .node writer: the distinct boundary vertices, each marked with the
// newest side number of its entry, then the distinct tetrahedron centroids,
// marked 0; both in the order of their grid consistency structures (newest
// entry first), numbered from 1 on. Nothing follows the last point.
#ifndef SEEDOUT_NODEFILE_H
#define SEEDOUT_NODEFILE_H

#include <cstdio>

#include "cece.h"

// The three comment lines and the header for nPoints points with one marker.
void Node_WriteHeader(FILE *out, const char *gridName, const char *nodeName, unsigned nPoints);
// The boundary points 1..count with their markers, with the console progress.
void Node_WriteSurfacePoints(FILE *out, const tCE_CE *boundary);
// The centroid points, numbered after first, marker 0, with the console progress.
void Node_WriteCentroids(FILE *out, const tCE_CE *centroids, unsigned first);

#endif
