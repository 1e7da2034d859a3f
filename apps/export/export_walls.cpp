// The exporters' boundary values (see export_walls.h).
//
// A point's averaging list may name an element more than once; the means
// count it as often, as flowrun's pass does. A wall normal of length 0 (no
// wall triangle found, or triangles that cancel) removes nothing from the
// mean velocity.
#include "export_walls.h"

#include "boundrule.h"
#include "console.h"
#include "memory.h"
#include "normals.h"
#include "viscstep.h"

// The no-slip wall kinds, as a mask of normals.h.
static const uint32_t kWallKinds = NORMALS_KIND(SIDE_WALL) | NORMALS_KIND(SIDE_ISOTHERMAL) |
                                   NORMALS_KIND(SIDE_MOVING) | NORMALS_KIND(SIDE_HEATFLUX);

// Whether the run is viscous: a positive rmi, or Sutherland's law.
static int viscous(const tExport *state) {
  return state->rmi > 0.0 || state->options.gas.viscosity == GAS_SUTHERLAND;
}

int Export_FindWallNormals(tExport *state) {
  state->wallNormals = nullptr;
  if (viscous(state) || !state->dual || state->dual->nAvgInfos <= 0) return 1;
  size_t n = (size_t)state->dual->nAvgInfos;
  state->wallNormals = (double *)Memory_Get(3 * n * sizeof(double));
  if (state->wallNormals &&
      DualMesh_BoundaryNormals(state->solver, state->dual, kWallKinds, 0, state->wallNormals))
    return 1;
  Memory_Free(state->wallNormals);
  state->wallNormals = nullptr;
  Console_FreshLine();
  Console_Printf("Error: Not enough memory for the wall normals of %u boundary points\n",
                 (unsigned)n);
  return 0;
}


// Mean density, velocity and pressure of the record's elements; 0 for none.
static int elementMeans(const tAvgInfo *r, const tSolver *solver, double *rho, double *v,
                        double *p) {
  int n = 0;
  *rho = *p = 0.0;
  v[0] = v[1] = v[2] = 0.0;
  for (const tAvgIndex *a = r->averagepoints; a; a = a->next, n++) {
    const double *s = solver->elems[a->index].state;
    double m2 = s[1] * s[1] + s[2] * s[2] + s[3] * s[3];
    *rho += s[0];
    for (int k = 0; k < 3; k++) v[k] += s[k + 1] / s[0];
    *p += (s[4] - 0.5 * m2 / s[0]) * (solver->kappa - 1);
  }
  if (n == 0) return 0;
  *rho /= n;
  *p /= n;
  for (int k = 0; k < 3; k++) v[k] /= n;
  return 1;
}

// v less its component along normal (any length but 0).
static void removeNormalPart(double *v, const double *normal) {
  double nn = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
  if (!(nn > 0.0)) return;
  double vn = (v[0] * normal[0] + v[1] * normal[1] + v[2] * normal[2]) / nn;
  for (int k = 0; k < 3; k++) v[k] -= vn * normal[k];
}

// A wall point's values; a wall that holds a temperature shows it at the
// mean pressure (the density p / T).
static void setWall(tAvgInfo *r, const tSolver *solver, const tBoundRule *rule, int viscous,
                    const double *normal) {
  double rho, v[3], p;
  if (!elementMeans(r, solver, &rho, v, &p)) return;  // flowrun's pass has said so
  if (viscous && rule->kind == SIDE_MOVING)
    for (int k = 0; k < 3; k++) v[k] = r->point->q[k + 1];  // the pass holds the wall's
  else if (viscous) BoundRule_Velocity(rule, v);
  else if (normal) removeNormalPart(v, normal);
  double T = BoundRule_Temperature(rule, solver);
  if (T > 0.0) rho = p / T;
  double *q = r->point->q;
  q[0] = rho;
  for (int k = 0; k < 3; k++) q[k + 1] = v[k];
  q[4] = p / (solver->kappa - 1) + 0.5 * rho * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void Export_SetBoundaryValues(tExport *state) {
  tDualMesh *dual = state->dual;
  tSolver *solver = state->solver;
  if (!dual || !solver) return;
  ViscStep_SetBoundaryPoints(state->visc);
  size_t k = 0;
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next, k++) {
    if (!r->point) continue;
    tBoundRule rule = BoundRule_Of(r, solver);
    if (!Sides_NoSlip(rule.kind)) continue;  // a side without a record counts as a wall
    setWall(r, solver, &rule, viscous(state),
            state->wallNormals ? state->wallNormals + 3 * k : nullptr);
  }
}
