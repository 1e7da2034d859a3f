// Blow-up detection: one pass over the solver elements per step, a few
// comparisons each, small beside the flux sweeps of the step itself, shared
// out to the run's workers.
#include "blowup.h"

#include <cmath>

#include "console.h"
#include "geom.h"

static void primitive(double kappa, const double *q, double *w) {
  w[0] = q[0];
  w[1] = q[1] / q[0];
  w[2] = q[2] / q[0];
  w[3] = q[3] / q[0];
  w[4] = (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * (kappa - 1.0);
}

static int finiteState(const tSolver *solver, const double *q) {
  double w[5];
  primitive(solver->kappa, q, w);
  for (int i = 0; i < 5; i++)
    if (!std::isfinite(q[i]) || !std::isfinite(w[i])) return 0;
  return 1;
}

namespace {

struct tSearch {
  const tSolver *solver;
  int64_t first[WORKERS_MAX_PARTS];  // per part: its first bad element, or -1
};

}  // namespace

static void searchPart(void *context, int part, int parts) {
  tSearch *s = (tSearch *)context;
  uint32_t lo, hi;
  Workers_Share(s->solver->nElems, part, parts, &lo, &hi);
  s->first[part] = -1;
  for (uint32_t i = lo; i < hi; i++) {
    if (finiteState(s->solver, s->solver->elems[i].state)) continue;
    s->first[part] = i;
    return;
  }
}

// The parts search in order of their shares, so the first part that found
// one has the first bad element.
int64_t Blowup_Find(const tSolver *solver, tWorkers *workers) {
  tSearch s;
  s.solver = solver;
  int parts = Workers_Parts(workers);
  Workers_Run(workers, parts, searchPart, &s);
  for (int p = 0; p < parts; p++)
    if (s.first[p] >= 0) return s.first[p];
  return -1;
}

// The two known ways to blow up of a physics whose viscous step nothing bounds
// (the legacy one), and the physics that has neither.
static void unlimitedCauses(void) {
  Console_Printf("Likely causes: the time step (CFL 0.85 of the largest face is unstable inside "
                 "3-D meshes) or the viscosity and heat conduction (the legacy step has no "
                 "limit for them)\n");
  Console_Printf("The line 'physics sound' after the side entries chooses a stable time step "
                 "with the explicit viscous limit (and rmi, heat.cond as the physical "
                 "coefficients)\n");
}

void Blowup_Report(const tSolver *solver, int64_t index, int32_t step, const char *outPath,
                   const tViscStep *visc) {
  const tSolverElem *e = &solver->elems[index];
  tPoint *const *v = e->elem->vertex;
  double c[3];
  Geom_Centroid(&v[0]->x, &v[1]->x, &v[2]->x, &v[3]->x, c);
  Blowup_ReportCell(c, e->state, solver->kappa, solver->time, index, step, outPath, visc);
}

void Blowup_ReportCell(const double *c, const double *state, double kappa, double time,
                       int64_t index, int32_t step, const char *outPath, const tViscStep *visc) {
  double w[5];
  primitive(kappa, state, w);
  Console_FreshLine();
  Console_Printf("Error: The solution blew up at step %i, physical time %0.10g s\n", step, time);
  Console_Printf("Tetrahedron %lld at %0.10g %0.10g %0.10g: rho %0.10g, v %0.10g,%0.10g,%0.10g, "
                 "p %0.10g (e %0.10g)\n",
                 (long long)index + 1, c[0], c[1], c[2], w[0], w[1], w[2], w[3], w[4], state[4]);
  Console_Printf("The output solution file '%s' is not overwritten with this state\n", outPath);
  if (!ViscStep_Stable(visc)) unlimitedCauses();
}
