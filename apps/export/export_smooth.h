// Smoothing of zonedump: the dual points' values averaged to the dual
// elements and back (volume-weighted), then the exporters' boundary values
// restored (export_walls.h).
//
// Sized for dual meshes of some 10^7 elements: one walk over the elements,
// one over the points and their element lists. After outer tetrahedra have
// been removed, a point's element list still names the removed (freed)
// elements; only elements still in the mesh are used, and such a point is
// divided by the volume of those that remain instead of its dualV.
#ifndef EXPORT_SMOOTH_H
#define EXPORT_SMOOTH_H

#include "export_load.h"

// Replaces every dual point's q by the volume-weighted mean of the corner
// means of its elements, then reruns the exporters' boundary pass; nothing
// without a dual mesh or solver.
void Export_Smooth(tExport *state);

#endif
