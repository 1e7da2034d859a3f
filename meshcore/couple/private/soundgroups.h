// Near-flat dual elements in the sound step: each joins the well-shaped
// element across its faces that is best shaped, and the group takes part
// as one element whose gradient is the volume-weighted mean of its
// members' (the sums of their V_e grad_i, divided by the group's volume).
//
// Near-flat means a height far below every edge: the shape 3 V / (A_max
// l_min) (the smallest height over the shortest edge; 0.82 for a regular
// tetrahedron, about 0.6 at the median of a Gmsh mesh's dual) below
// SOUND_NEAR_FLAT. A sliver or a corner close to the opposite face has
// shape-function gradients of 1 / shape times its edges' scale, and its
// share V |grad|^2 of the stiffness sets the explicit limit alone: on a
// Gmsh duct at lc 1/16 the few dozen such elements that the seedout route
// keeps along the walls put it at 6e-4 of the inviscid step (2.8 on the
// facetout route). A thin element of a mesh stretched towards a wall is no
// sliver: its shortest edge crosses its thickness, its shape is its mesh's,
// and its stiffness is the wall-normal diffusion the flow has (the volume
// over the longest edge cubed calls 6.5% of a plate's dual graded 50:1
// towards the wall near-flat, and a run grouping those blew up; this shape
// 1.6%).
//
// Leaving a near-flat element out would break the patch test at its
// corners: a constant stress no longer gives them zero force, since the
// sums of V_e grad_i over a point's elements vanish only over all of them.
// The group keeps those sums (its members' V_e grad_i, added corner by
// corner), so a linear field's forces stay zero and every element's energy
// is still the volume integral of its gradient's; it is symmetric,
// conserves momentum and energy as the elements do (the group's V grad_i
// sum to zero), and its stiffness is that of its well-shaped member, so
// the limit stays near the well-shaped elements': on the duct at lc 1/16
// 3.7 times the inviscid step on both routes, and the shear decay rate
// moves by 0.0004. A near-flat element without a well-shaped neighbour is
// left out (as the flat ones are: dualmesh.h).
//
// The groups are few (some 0.2% of the elements on Gmsh meshes, 1.6% on a
// plate's dual graded 50:1 towards the wall), each up to five elements with
// eight corners; per group corner 40 bytes, in the pool. A group's corners
// lie within one element of its well-shaped member, so a part of a run over
// processes that holds an own point's elements holds their groups whole
// within two more hops.
#ifndef MESHCORE_SOUNDGROUPS_H
#define MESHCORE_SOUNDGROUPS_H

#include "soundtables.h"

// Near-flat: the smallest height below this times the shortest edge (the
// explicit limit on Gmsh ducts as high as with 1e-3 of the volume over the
// longest edge cubed; with 1e-2 it is half that on the seedout route).
#define SOUND_NEAR_FLAT 3e-2

// 1 when e takes part on its own: finite, not flat, not near-flat.
int SoundGroups_WellShaped(const tDualElem *e);
// The groups of s's dual mesh (the rows set), takes saying per element (list
// order) whether it takes part (not flat, a finite volume); 0 when memory
// runs out or a corner is of another mesh.
int SoundGroups_Create(tViscousSound *s, const uint8_t *takes);
void SoundGroups_Free(tViscousSound *s);

// What the element loop and the sweeps compute of a group's corners:
// velocity gradient D, eps gradient G and mean velocity vbar.
struct tGroupFields {
  double D[3][3];
  double div;
  double G[3];
  double vbar[3];
};
void SoundGroups_Fields(const tViscousSound *s, uint32_t g, tGroupFields *f);

#endif
