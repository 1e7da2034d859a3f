// Near-flat dual elements in the sound step: each joins the well-shaped
// element across its faces that is best shaped, and the group takes part
// as one element whose gradient is the volume-weighted mean of its
// members' (the sums of their V_e grad_i, divided by the group's volume).
//
// Why: an element with V / l^3 of 1e-4 and less (l its longest edge; a
// regular one has 0.118) holds shape-function gradients of 1 / (V / l^3)
// times the usual size, and its share V |grad|^2 of the stiffness sets the
// explicit limit alone: on a Gmsh duct at lc 1/16 a few dozen such elements
// of the seedout route put it at 6e-4 of the inviscid step. Leaving such an
// element out would break the patch test at its corners: a constant stress
// no longer gives them zero force, since the sums of V_e grad_i over a
// point's elements vanish only over all of them. The group keeps those sums
// (its members' V_e grad_i, added corner by corner), so a linear field's
// forces stay zero and every element's energy is still the volume integral
// of its gradient's; it is symmetric, conserves momentum and energy as the
// elements do (the group's V grad_i sum to zero), and its stiffness is that
// of its well-shaped member, so the limit stays near the well-shaped
// elements'. A near-flat element without a well-shaped neighbour is left
// out (as the flat ones are: dualmesh.h).
//
// The groups are few (some 0.2% of the elements on Gmsh meshes), each up to
// five elements with eight corners; per group corner 40 bytes, in the pool.
// A group's corners lie within one element of its well-shaped member, so a
// part of a run over processes that holds an own point's elements holds
// their groups whole within one more hop.
#ifndef MESHCORE_SOUNDGROUPS_H
#define MESHCORE_SOUNDGROUPS_H

#include "soundtables.h"

// Near-flat: volume below this times the cube of the longest edge.
#define SOUND_NEAR_FLAT 1e-3

// 1 when e takes part on its own: finite, not flat, not near-flat.
int SoundGroups_WellShaped(const tDualElem *e);
// The groups of s's dual mesh (the rows set); 0 when memory runs out or a
// corner is of another mesh.
int SoundGroups_Create(tViscousSound *s);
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
