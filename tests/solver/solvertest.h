// Helpers shared by the solver tests: small meshes with known geometry,
// conserved states, console capture, the exact-Riemann reference flux in
// three dimensions, and the residual computed cell by cell.
#ifndef TESTS_SOLVER_SOLVERTEST_H
#define TESTS_SOLVER_SOLVERTEST_H

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "exact_riemann.h"
#include "geom.h"
#include "lattice.h"
#include "memory.h"
#include "mesh.h"
#include "runprog.h"
#include "sides.h"
#include "solver.h"

// Everything the lambda writes to the console.
inline std::string Capture(const std::function<void()> &fn) {
  return Test_CaptureStdout([](void *arg) { (*(const std::function<void()> *)arg)(); },
                            (void *)&fn);
}

// The pool refusing at each allocation of make: for arenas = 0, 1, ...
// (at most 16) every free byte of the pool is taken first, so that each
// allocation needs an arena, and the system gives make that many arenas
// before it refuses; then what the pool lent is given back and done gets
// the try's outcome and console. Stops after the first try make reports
// done; the number of tries that failed.
inline int ArenaSweep(const std::function<bool()> &make,
                      const std::function<void(bool, const std::string &)> &done) {
  static int left;
  int refusals = 0;
  bool made = false;
  for (int arenas = 0; arenas < 16 && !made; arenas++) {
    std::vector<void *> drained;
    left = 0;
    Memory_SetSystem([](size_t size) -> void * { return left-- > 0 ? malloc(size) : nullptr; },
                     [](void *arena) { free(arena); });
    Capture([&] {
      for (void *p; (p = Memory_Get(16)) != nullptr;) drained.push_back(p);
    });
    left = arenas;
    std::string out = Capture([&] { made = make(); });
    for (void *p : drained) Memory_Free(p);
    Memory_SetSystem(nullptr, nullptr);
    refusals += !made;
    done(made, out);
  }
  return refusals;
}

// Console bytes of one finished progress pass.
inline std::string Pass(const std::string &label) {
  std::string s = label + " [" + std::string(25, ' ') + "]" + std::string(26, '\b');
  s += std::string(25, '*') + "]";
  for (size_t i = 0; i < 25 + label.size() + 3; i++) s += "\b \b";
  return s;
}

struct tPrim {
  double rho, v1, v2, v3, p;
};

// Conserved state of a primitive one.
inline void Conserved(const tPrim &w, double kappa, double *q) {
  q[0] = w.rho;
  q[1] = w.rho * w.v1;
  q[2] = w.rho * w.v2;
  q[3] = w.rho * w.v3;
  q[4] = w.p / (kappa - 1) + 0.5 * w.rho * (w.v1 * w.v1 + w.v2 * w.v2 + w.v3 * w.v3);
}

inline double PressureOf(const double *q, double kappa) {
  return (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * (kappa - 1);
}

// The unit right-angled tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) with
// its four triangles; triangle f (face f of the tetrahedron) gets side
// sides[f] (0: no triangle on that face).
inline tMesh *OneTet(const int32_t sides[4], const tPrim &w, double kappa) {
  tMesh *m = Mesh_Create();
  tPoint *p[4] = {Mesh_AddPoint(m, 0, 0, 0), Mesh_AddPoint(m, 1, 0, 0), Mesh_AddPoint(m, 0, 1, 0),
                  Mesh_AddPoint(m, 0, 0, 1)};
  Mesh_AddVolElem(m, p[0], p[1], p[2], p[3], w.rho, w.v1, w.v2, w.v3, w.p);
  for (int f = 0; f < 4; f++) {
    if (!sides[f]) continue;
    const int *c = Mesh_FaceSlots[f];
    Mesh_AddSurfElem(m, p[c[0]], p[c[1]], p[c[2]], sides[f]);
  }
  m->kappa = kappa;
  return m;
}

// Two tetrahedra on either side of the triangle (1,0,0), (0,1,0), (0,0,1):
// the first with apex (0,0,0) (states a), the second with apex (1,1,1)
// (states b), with the six outer triangles on side 1.
inline tMesh *TwoTets(const tPrim &a, const tPrim &b, double kappa) {
  tMesh *m = Mesh_Create();
  tPoint *o = Mesh_AddPoint(m, 0, 0, 0);
  tPoint *x = Mesh_AddPoint(m, 1, 0, 0);
  tPoint *y = Mesh_AddPoint(m, 0, 1, 0);
  tPoint *z = Mesh_AddPoint(m, 0, 0, 1);
  tPoint *t = Mesh_AddPoint(m, 1, 1, 1);
  Mesh_AddVolElem(m, o, x, y, z, a.rho, a.v1, a.v2, a.v3, a.p);
  Mesh_AddVolElem(m, t, x, y, z, b.rho, b.v1, b.v2, b.v3, b.p);
  tPoint *apex[2] = {o, t};
  for (tPoint *ap : apex) {
    Mesh_AddSurfElem(m, ap, x, y, 1);
    Mesh_AddSurfElem(m, ap, x, z, 1);
    Mesh_AddSurfElem(m, ap, y, z, 1);
  }
  m->kappa = kappa;
  return m;
}

// A closed box lattice [0,1]^3 of n points a side, all of side 1 (x min),
// 2 (x max) and 3 (the rest), with kappa set.
inline tMesh *Box(int n, double kappa) {
  tLatticeBox box = {n, n, n, 0, 1, 0, 1, 0, 1, 1, 2, 3};
  tMesh *m = Lattice_Build(&box);
  if (m) m->kappa = kappa;
  return m;
}

inline double Volume(const tVolElem *e) {
  return Geom_TetraVolume(&e->vertex[0]->x, &e->vertex[1]->x, &e->vertex[2]->x, &e->vertex[3]->x);
}

inline void Centroid(const tVolElem *e, double *c) {
  for (int i = 0; i < 3; i++) c[i] = 0;
  for (int k = 0; k < 4; k++) {
    const double *x = &e->vertex[k]->x;
    for (int i = 0; i < 3; i++) c[i] += 0.25 * x[i];
  }
}

// Flux of the exact Riemann solution along n between conserved states,
// sampled at x/t = 0, from the independent reference solver.
inline void ReferenceFlux(const double *L, const double *R, const double *n, double kappa,
                          double *F) {
  double vL[3], vR[3];
  for (int i = 0; i < 3; i++) {
    vL[i] = L[i + 1] / L[0];
    vR[i] = R[i + 1] / R[0];
  }
  double uL = vL[0] * n[0] + vL[1] * n[1] + vL[2] * n[2];
  double uR = vR[0] * n[0] + vR[1] * n[1] + vR[2] * n[2];
  tRiemannSolution s =
      ExactRiemann_Solve({L[0], uL, PressureOf(L, kappa)}, {R[0], uR, PressureOf(R, kappa)}, kappa);
  tRiemannState f = ExactRiemann_Sample(s, 0.0);
  const double *v = s.uStar >= 0 ? vL : vR;
  double u = s.uStar >= 0 ? uL : uR;
  double V[3], V2 = 0;
  for (int i = 0; i < 3; i++) {
    V[i] = f.u * n[i] + (v[i] - u * n[i]);
    V2 += V[i] * V[i];
  }
  F[0] = f.rho * f.u;
  for (int i = 0; i < 3; i++) F[i + 1] = F[0] * V[i] + f.p * n[i];
  F[4] = f.u * (f.p / (kappa - 1) + 0.5 * f.rho * V2 + f.p);
}

// Largest componentwise relative difference of two flux vectors; components
// far below the vector's largest (under 1e-3 of it) are measured against
// 1e-3 of the largest instead of themselves.
inline double FluxDifference(const double *F, const double *E) {
  double scale = 0;
  for (int i = 0; i < 5; i++) scale = std::fmax(scale, std::fabs(E[i]));
  double worst = 0;
  for (int i = 0; i < 5; i++) {
    double den = std::fmax(std::fabs(E[i]), 1e-3 * scale);
    if (den == 0) den = 1;
    worst = std::fmax(worst, std::fabs(F[i] - E[i]) / den);
  }
  return worst;
}

// The ghost state of a boundary face by the rules of the side table, written
// out case by case.
inline void ReferenceGhost(const tBoundSide &b, const double *o, const double *n, double kappa,
                           double *g) {
  const double *S = b.state;
  if (b.fixed) {
    for (int i = 0; i < 5; i++) g[i] = S[i];
    return;
  }
  double un = (n[0] * o[1] + n[1] * o[2] + n[2] * o[3]) / o[0];
  double c2 = kappa * PressureOf(o, kappa) / o[0];
  bool out = un > 0, supersonic = un * un >= c2;
  const double *from = out ? o : S;
  for (int i = 0; i < 5; i++) g[i] = from[i];
  if (supersonic) return;
  double kinetic = 0.5 * (g[1] * g[1] + g[2] * g[2] + g[3] * g[3]) / g[0];
  double pressure = out ? PressureOf(S, kappa) : PressureOf(o, kappa);
  g[4] = pressure / (kappa - 1) + kinetic;
}

// The residual built tetrahedron by tetrahedron from the mesh's own
// topology: for every face slot its outward normal, the neighbour's state
// or the boundary rule, summed and divided by the volume. Indexed like
// solver->elems.
inline std::vector<std::vector<double>> CellResidual(const tSolver *s) {
  std::vector<std::vector<double>> out(s->nElems, std::vector<double>(5, 0.0));
  std::map<const tVolElem *, uint32_t> indexOf;
  for (uint32_t k = 0; k < s->nElems; k++) indexOf[s->elems[k].elem] = k;
  for (uint32_t k = 0; k < s->nElems; k++) {
    const tVolElem *e = s->elems[k].elem;
    const double *q = s->elems[k].state;
    for (int l = 0; l < 4; l++) {
      const int *c = Mesh_FaceSlots[l];
      const double *a = &e->vertex[c[0]]->x, *b = &e->vertex[c[1]]->x, *d = &e->vertex[c[2]]->x;
      double n[3], F[5];
      Geom_FaceNormal(a, b, d, &e->vertex[3 - l]->x, n);
      double area = Geom_TriangleArea(a, b, d);
      if (e->neighbour[l]) {
        s->flux(s, q, s->elems[indexOf.at(e->neighbour[l])].state, n, F);
      } else {
        const tBoundSide &side = s->sides[e->boundary[l]->side - 1];
        if (side.kind == SIDE_WALL) {
          double p = PressureOf(q, s->kappa);
          F[0] = F[4] = 0;
          for (int i = 0; i < 3; i++) F[i + 1] = p * n[i];
        } else {
          double g[5];
          ReferenceGhost(side, q, n, s->kappa, g);
          s->flux(s, q, g, n, F);
        }
      }
      for (int i = 0; i < 5; i++) out[k][i] += F[i] * area;
    }
    for (int i = 0; i < 5; i++) out[k][i] /= Volume(e);
  }
  return out;
}

// Sum over the tetrahedra of component i of the state times the volume.
inline double Total(const tSolver *s, int i) {
  double sum = 0;
  for (uint32_t k = 0; k < s->nElems; k++) sum += s->elems[k].state[i] / s->elems[k].invVol;
  return sum;
}

// Random states with densities and pressures from floor to floor + 1 and
// velocities up to 2 in every direction (about twice the speed of sound),
// so that boundary faces see every combination of in/out and sub/supersonic.
inline void RandomStates(tSolver *s, uint64_t seed, double floor = 0.5) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> unit(0, 1), sym(-1, 1);
  for (uint32_t k = 0; k < s->nElems; k++) {
    tPrim w = {floor + unit(gen), 2 * sym(gen), 2 * sym(gen), 2 * sym(gen), floor + unit(gen)};
    Conserved(w, s->kappa, s->elems[k].state);
  }
}

#endif
