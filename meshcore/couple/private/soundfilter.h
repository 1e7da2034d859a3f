// The velocity the sound step's stresses see: the cells' velocities through
// the least-squares reconstruction R (recon.h), filtered as
//   F(R) = R^4 (5 I - 4 R),
// and the force on the cells back through its transpose F(R)^T, so that the
// operator F^T K F stays symmetric and conserves what R conserves.
//
// Why: at low Mach numbers the first-order flux's acoustic dissipation
// holds the velocity with its face-normal part continuous across every face
// (a divergence-free field that is constant in each tetrahedron). On an
// unstructured mesh that field differs from the flow sampled at the
// centroids by a pattern of O(h |grad v|) that changes from cell to cell:
// gradients of the flow's own size that a stress computed from the cells
// dissipates, while the flux rebuilds the pattern from the flow every step.
// The shear mode of a Gmsh duct (lc 1/8, mu 0.05) decays 18% too fast with
// the raw cell values, 5.4% with R (the rate hardly converges: the pattern
// scales with h, its gradients do not). Each application of R damps the
// pattern; R alone also smooths a smooth field by O(h^2) (R^2 decays the
// mode 4% too slowly), and the factor 5 I - 4 R takes that first-order
// bias back (F(1 - e) = 1 - O(e^2)), while F keeps the pattern's damping
// (|F(x)| <= 0.19 for |x| <= 0.5). With F the duct decays at 1.004, 1.003
// and 1.002 of the physical rate at lc 1/8, 1/12 and 1/16 (0.977 to 1.011
// with R^3 (4 I - 3 R), 1.043 with R^2 (3 I - 2 R)). F also keeps grid-scale
// velocity modes out of the stresses: the explicit limit rises 4 to 5 times.
//
// Beside a moving wall R is affine, R v + b (recon.h: its ghosts hold the
// wall's velocity); the filter of that map is F(R) v + c with c = F(R + b)
// 0, made once at set-up, which keeps what R v + b keeps (a field with the
// wall's velocity on its faces).
//
// F reproduces what R reproduces (constants and linear fields away from the
// boundary, the ghosts' fields near it). Every pass is a walk over the cells
// in index order; the same bits for any team (the scatter is the gather of
// the transposed weights, whose terms it adds in the order of the cells).
// Sizes: two work fields of 24 bytes per cell, the transposed weights of
// about 40 bytes per cell, in the pool.
#ifndef MESHCORE_SOUNDFILTER_H
#define MESHCORE_SOUNDFILTER_H

#include "soundtables.h"

enum { SOUND_FILTER_POWER = 4 };  // m of F(R) = R^m ((m + 1) I - m R)

// The transposed weights and the work fields of s (its recon set); 0 when
// memory runs out.
int SoundFilter_Create(tViscousSound *s);
void SoundFilter_Free(tViscousSound *s);
// out = F(R) in (three components per cell).
void SoundFilter_Gather(tViscousSound *s, const double *in, double *out);
// out += c, the moving walls' share of the filtered field (nothing without
// a moving side).
void SoundFilter_AddBias(const tViscousSound *s, double *out);
// out = F(R)^T in.
void SoundFilter_Scatter(tViscousSound *s, const double *in, double *out);

#endif
