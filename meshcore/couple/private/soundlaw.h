// The gas law in the sound step (gaslaw.h): under Sutherland's law every
// element (and every group of near-flat elements) takes the viscosity of
// the mean temperature of its corners, and under a Prandtl number the
// conductivity kappa mu / Pr of that viscosity.
//
// The coefficients are taken once per application of the operator on the
// real state, after the boundary values (so the walls' held temperatures
// count), into the element and group tables the element loop reads: the
// viscosity as the element's muExtra (the law's plus the corners' mean
// muExtra, the loop's base viscosity 0), the conductivity in tables of its
// own whose heat sums a pass of their own adds. The operator on increments
// (the implicit step) keeps the coefficients of the step's start, so that
// it stays linear. Under constant coefficients nothing here runs: the step
// has today's bits.
//
// Sizes: under Sutherland's law 8 bytes per element taking part and per
// group (the base muExtra), 8 more each under a Prandtl number; none else.
#ifndef MESHCORE_SOUNDLAW_H
#define MESHCORE_SOUNDLAW_H

#include "gaslaw.h"
#include "soundtables.h"

// The law's constants into s (none: the constants rmi and heat.cond; a
// constant viscosity with a Prandtl number sets heat.cond once).
void SoundLaw_Take(tViscousSound *s, const tGasLaw *law);
// The tables under Sutherland's law (the elements and groups set up); 0
// when memory runs out.
int SoundLaw_Create(tViscousSound *s);
void SoundLaw_Free(tViscousSound *s);
// The elements' and groups' coefficients from the field as it is.
void SoundLaw_Coefficients(tViscousSound *s);
// The heat sums of the elements and groups with their own conductivities
// (added to sum[rank][3]; the same bits for any team).
void SoundLaw_HeatSums(tViscousSound *s);
// The conductivity of active element m, of group g (under a Prandtl number).
double SoundLaw_ElementConductivity(const tViscousSound *s, uint32_t m);
double SoundLaw_GroupConductivity(const tViscousSound *s, uint32_t g);
// The conductivity at a point of eps: the law's under a Prandtl number and
// Sutherland's law, else lambda.
double SoundLaw_Conductivity(const tViscousSound *s, double eps);
// The largest viscosity (with muExtra) and conductivity of the field as it
// is: those of the largest temperature of the cells, the walls' held ones
// and the boundary points' last values (the law rises with T).
void SoundLaw_Largest(const tViscousSound *s, double *mu, double *lambda);

#endif
