// The sound step's tables at set-up (see viscsound.h for their sizes): the
// cells' linked points and ranks, one row per averaging record with its
// governing side, held directions (walls, inlets, symmetry normals) and
// diagonal, the elements that take part alone (not flat, finite volume, not
// grouped) in the walk's order (by smallest corner rank, then list order)
// with their corner ranks, gradients, volume and mean muExtra, those with a
// boundary corner, and the damping of the boundary sweeps. All in the
// memory pool.
#ifndef MESHCORE_SOUNDSETUP_H
#define MESHCORE_SOUNDSETUP_H

#include <cstddef>

#include "soundtables.h"

// Fills the tables of s (dual, solver, mu and lambda set); 0 when memory
// runs out or an element's corner is of another mesh (what was allocated
// stays in s for ViscousSound_Free). Without a coefficient that moves
// anything (SoundSetup_Moves) only what the boundary rows' means and the
// transfers read: the cells' links, the rows and their held directions,
// the point and cell fields; no elements, groups or walks.
int SoundSetup_Tables(tViscousSound *s);
// 1 when a viscosity (rmi or a point's muExtra) or a conductivity acts (the
// tables' muMax set), else the step changes nothing.
int SoundSetup_Moves(const tViscousSound *s);

#endif
