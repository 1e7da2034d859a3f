// Boundary values of the exported dual points. flowrun's boundary pass (the
// physics' own, ViscStep_SetBoundaryPoints; the sound physics' with the
// symmetry sides) serves the viscous step: it sets a wall point's velocity
// to 0 but keeps the mean total energy, so the kinetic
// energy of the flow along the wall turns into pressure there. A viewer
// must see the flow itself, so the exporters keep that pass for inlet,
// outlet and far-field points and give every wall point (a point whose
// velocity a no-slip wall governs, boundrule.h, or a side the table does
// not hold):
// - pressure: the mean over its averaging elements, each element's
//   pressure from its own state (never raised by kinetic energy);
// - density: the same mean, or where a wall holds a temperature T the
//   density p / T that shows it;
// - velocity: the wall's (0, or a moving wall's) when the run is viscous
//   (rmi > 0 or Sutherland's law: no slip); otherwise (slip walls) the mean
//   velocity of its averaging elements less its component along the
//   point's wall normal, the area-weighted normal over its no-slip wall
//   triangles (DualMesh_BoundaryNormals);
// - total energy from these, so that q[4] gives back that pressure.
// A uniform flow along a wall therefore exports the free stream at the wall.
// The normals (3 doubles per averaging record) are found once per export.
#ifndef EXPORT_WALLS_H
#define EXPORT_WALLS_H

#include "export_load.h"

// Finds the wall normals of every averaging record into state->wallNormals
// when the run has slip walls; nothing for a viscous run.
// 1 when done, 0 when memory runs out (after its message).
int Export_FindWallNormals(tExport *state);
// The boundary pass of the exporters: flowrun's pass (of the run's
// physics), then the wall rule above on every wall point with averaging
// elements. Nothing without a dual
// mesh or solver.
void Export_SetBoundaryValues(tExport *state);

#endif
