// The sound step's explicit time limit: the largest eigenvalues of its force
// and heat operators per unit coefficient and density, volume-weighted, from
// kSteps (8) Lanczos steps of each. One application of the operator with
// unit viscosity and conductivity, without the friction's work, serves both
// recurrences: the force sums read the velocities alone and the heat sums
// eps alone (the sweeps too), so the two stay what they are apart. The
// force recurrence starts from signs of a hash (its filter damps smooth and
// grid-scale fields alike), the heat one from 1 plus a rough part. They
// approach the limit from below (viscsound.h says how close). Borrows 96
// bytes per cell from the pool while it runs; its time is the -p phase
// "sound: time limit". The local time steps' estimate is the same 8 shared
// steps of the operator weighted per cell (W V^-1 A, in the inner product
// weighted by V / W); with no weights the global one keeps its bits.
#ifndef MESHCORE_SOUNDRATE_H
#define MESHCORE_SOUNDRATE_H

#include "soundtables.h"

// Sets rateMomentum (under a viscosity) and rateHeat (under a conductivity)
// of s, whose tables are set up; 0 when memory runs out.
int SoundRate_Estimate(tViscousSound *s);
// The same for local time steps: the weights localWeight, w_j = V_j / S_j
// with S_j the sum of V |grad|^2 over the elements and groups of the
// cell's point (about V / h^2: w_j is about the square of the cell's
// smallest size), and the largest eigenvalues of W V^-1 A in the inner
// product weighted by V / W (rateLocalMomentum, rateLocalHeat), with the
// tables of the local steps (localLimit, pending); 0 when memory runs out.
// A step of c rho_j w_j in every cell is then stable while c times the
// largest eigenvalue stays below 2, and so is every smaller one (the
// largest eigenvalue only falls as any cell's step does).
int SoundRate_EstimateLocal(tViscousSound *s);
// Adds the stiffness of every point (by rank) into byRank: the sum of V
// |grad|^2 over its elements alone and its shares of the groups.
void SoundRate_Stiffness(const tViscousSound *s, double *byRank);

#endif
