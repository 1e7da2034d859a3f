// The sound step's explicit time limit: the largest eigenvalues of its force
// and heat operators per unit coefficient and density, volume-weighted, from
// kLanczos (12) Lanczos steps each from a fixed rough field (they approach
// it from below; viscsound.h says how close). Borrows 72 bytes per cell
// from the pool while it runs.
#ifndef MESHCORE_SOUNDRATE_H
#define MESHCORE_SOUNDRATE_H

#include "soundtables.h"

// Sets rateMomentum (under a viscosity) and rateHeat (under a conductivity)
// of s, whose tables are set up; 0 when memory runs out.
int SoundRate_Estimate(tViscousSound *s);

#endif
