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
// "sound: time limit".
#ifndef MESHCORE_SOUNDRATE_H
#define MESHCORE_SOUNDRATE_H

#include "soundtables.h"

// Sets rateMomentum (under a viscosity) and rateHeat (under a conductivity)
// of s, whose tables are set up; 0 when memory runs out.
int SoundRate_Estimate(tViscousSound *s);

#endif
