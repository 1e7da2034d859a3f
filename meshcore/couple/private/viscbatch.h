// The legacy viscous step's element sums four elements at a time: one lane
// of a four-wide vector per element, each lane doing exactly the scalar
// kernel's operations in its order (viscous.cpp, tableElement, for corners
// without a muExtra), so every contribution has the scalar bits; the caller
// adds them into the points in element order, as the scalar walk does.
//
// The lanes run as one four-wide instruction where the processor has AVX2
// (chosen once, at the first call), else as two two-wide SSE2 ones: the
// same IEEE operations either way (no fused multiply-add is ever formed).
// Nothing is allocated; the work is about 310 operations per element.
#ifndef MESHCORE_VISCBATCH_H
#define MESHCORE_VISCBATCH_H

#include "dualmesh.h"

enum { VISCBATCH_LANES = 4 };

// For lane k: elem[k] an element of volume above 0, field[k][i] the
// velocity and eps (4 doubles) of its corner i. out[k][i] receives what
// corner i adds to its momentum x, y, z and energy sums for the viscosity
// mu0 + 0.0 and heat conduction lam.
void ViscBatch_Sums(const tDualElem *const elem[VISCBATCH_LANES],
                    const double *const field[VISCBATCH_LANES][4], double mu0, double lam,
                    double out[VISCBATCH_LANES][4][4]);

// Test hook: 1 runs the two-wide code even where AVX2 is there. Returns
// the previous setting.
int ViscBatch_SetPlain(int on);
// 1 when the four-wide code runs.
int ViscBatch_Wide(void);

#endif
