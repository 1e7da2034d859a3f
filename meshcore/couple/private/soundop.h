// The sound step's operator on its tables (viscsound.h, steps 1 to 5;
// the tables: soundtables.h): the cells' states into the tables, the
// boundary points' values (means and sweeps), the element loop into the sums by point rank (on the step's
// workers, by the flat table's parts: each point's sums in list order),
// the boundary rows' shares and the scatter to the cells. Reads and writes
// nothing but the tables, apart from the dual points where the cells'
// states come in and go out; allocates nothing.
#ifndef MESHCORE_SOUNDOP_H
#define MESHCORE_SOUNDOP_H

#include "soundtables.h"

// What the operator's calls take as real: the geometric operator alone
// (SOUND_OP_GEOMETRIC: unit coefficients, boundary points held or free as
// their kinds say, none of the sides' states), the run's (SOUND_OP_REAL: the
// boundary points take their sides' states, the corners' muExtra count),
// the operator on an increment of the cells' states (SOUND_OP_INCREMENT:
// the run's coefficients without the sides' states, so that it is linear:
// the run's operator at U + d less that at U), and either without the
// friction's work in the energy sums (SOUND_OP_NO_WORK: the implicit step's
// operator on eps).
enum {
  SOUND_OP_GEOMETRIC = 0,
  SOUND_OP_REAL = 1,
  SOUND_OP_NO_WORK = 2,
  SOUND_OP_INCREMENT = 4
};

inline double SoundOp_Dot3(const double *a, const double *b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The four gradients of a walk's element (corner 0's as DualElem_Geometry
// makes it: 0 less the other three, in order; the same bits).
inline void SoundOp_Grads(const tSoundElem *q, double g[4][3]) {
  for (int a = 0; a < 3; a++) {
    g[1][a] = q->g[0][a], g[2][a] = q->g[1][a], g[3][a] = q->g[2][a];
    g[0][a] = ((0.0 - g[1][a]) - g[2][a]) - g[3][a];
  }
}
// f(lo, hi) over [0, n) in contiguous ranges, by the step's workers (none:
// one call): for loops whose items write only their own data, the same
// bits for any team.
template <typename tFn>
inline void SoundOp_OverRange(const tViscousSound *s, uint32_t n, const tFn &f) {
  struct tTask {
    const tFn *f;
    uint32_t n;
  } task = {&f, n};
  Workers_Run(
      s->workers, Workers_Parts(s->workers),
      [](void *context, int part, int parts) {
        const tTask *t = (const tTask *)context;
        uint32_t lo, hi;
        Workers_Share(t->n, part, parts, &lo, &hi);
        (*t->f)(lo, hi);
      },
      &task);
}
// v less its parts along the row's held directions, into out.
void SoundOp_FreePart(const tSoundRow *row, const double *v, double *out);
// The linked points' states into cellIn (velocity) and cellEps, a density
// not above 0 floored first (with its message).
void SoundOp_LoadCells(tViscousSound *s);
// Steps 1 and 2: the field of every point; with real SOUND_OP_REAL the
// boundary points take their sides' states (an inlet's own velocity, their
// cells' mean density); with it or SOUND_OP_INCREMENT the points' muExtra
// count for the sweeps.
void SoundOp_BoundaryValues(tViscousSound *s, double mu, double lambda, int real);
// Step 3 alone: the element and group sums of the field into sum (by
// point rank).
void SoundOp_ElementSums(tViscousSound *s, double mu, double lambda, int real);
// Steps 1 to 5 with the coefficients given: cellOut the force on each cell,
// sum[cell rank][3] its energy.
void SoundOp_Apply(tViscousSound *s, double mu, double lambda, int real);
// The boundary points' field into their states.
void SoundOp_StoreBoundary(tViscousSound *s);

#endif
