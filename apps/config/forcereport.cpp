// The force figures (see forcereport.h).
#include "forcereport.h"

#include <cmath>
#include <initializer_list>

#include "console.h"

// Turns summed forces into coefficients and writes them as CSV rows or console lines. The total
// force is projected on the flow direction, the lift direction and their cross product, then
// divided by dynamic pressure times area. Speed, density, area and length are divisors, so they
// must be non-zero. The raw sums travel inside the figures, so the row and print functions need no
// second source.
void ForceReport_Figures(const tForceSpec *spec, const tForceSum *sum, tForceFigures *out) {
  out->sum = *sum;
  const double *v = spec->velocity, *l = spec->lift;
  double speed = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // With rho 1, velocity (2,0,0) and area 3, q is 2 and qa is 6.
  double q = 0.5 * spec->rho * speed * speed, qa = q * spec->area;
  double d[3] = {v[0] / speed, v[1] / speed, v[2] / speed};
  // For d = (1,0,0) and l = (0,0,1) this gives (0,-1,0), so a positive CY then points along
  // negative y.
  double s[3] = {d[1] * l[2] - d[2] * l[1], d[2] * l[0] - d[0] * l[2], d[0] * l[1] - d[1] * l[0]};
  double f[3];
  for (int i = 0; i < 3; i++) f[i] = sum->pressure[i] + sum->viscous[i];
  out->cd = (f[0] * d[0] + f[1] * d[1] + f[2] * d[2]) / qa;
  out->cl = (f[0] * l[0] + f[1] * l[1] + f[2] * l[2]) / qa;
  out->cy = (f[0] * s[0] + f[1] * s[1] + f[2] * s[2]) / qa;
  for (int i = 0; i < 3; i++) out->cm[i] = sum->moment[i] / (qa * spec->length);
}

void ForceReport_Header(FILE *file) {
  fprintf(file, "step,time,Fp_x,Fp_y,Fp_z,Fv_x,Fv_y,Fv_z,M_x,M_y,M_z,CD,CL,CY,CM_x,CM_y,CM_z\n");
}

void ForceReport_Row(FILE *file, int32_t step, double time, const tForceFigures *f) {
  const tForceSum *s = &f->sum;
  fprintf(file, "%d,%0.10g", step, time);
  // This order must match the header's Fp, Fv and M columns.
  for (const double *v : {s->pressure, s->viscous, s->moment})
    fprintf(file, ",%0.10g,%0.10g,%0.10g", v[0], v[1], v[2]);
  fprintf(file, ",%0.10g,%0.10g,%0.10g,%0.10g,%0.10g,%0.10g\n", f->cd, f->cl, f->cy, f->cm[0],
          f->cm[1], f->cm[2]);
}

void ForceReport_Print(const tForceSpec *spec, const tForceFigures *f) {
  Console_Printf("Forces on sides");
  // maxWanted is the last valid index, not a count, hence the inclusive bound.
  for (int32_t s = 0; s <= spec->maxWanted; s++)
    if (spec->wanted[s]) Console_Printf(" %d", s);
  const tForceSum *m = &f->sum;
  Console_Printf(": pressure %0.10g %0.10g %0.10g, viscous %0.10g %0.10g %0.10g, moment %0.10g "
                 "%0.10g %0.10g\n",
                 m->pressure[0], m->pressure[1], m->pressure[2], m->viscous[0], m->viscous[1],
                 m->viscous[2], m->moment[0], m->moment[1], m->moment[2]);
  Console_Printf("Coefficients: CD %0.10g, CL %0.10g, CY %0.10g, CM %0.10g %0.10g %0.10g\n", f->cd,
                 f->cl, f->cy, f->cm[0], f->cm[1], f->cm[2]);
}
