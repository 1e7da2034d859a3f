// Strong shock tubes of issue 27's goals, marched by the library as the
// sound physics does (face-sum time step, ec, one thread), with the exact
// flux and with the shock switch (HLLE next to strong shocks):
// - on a Gmsh channel 1 x 0.05 x 0.05 at two cell sizes, Toro's tests 3 and
//   4 and a pressure ratio of 10^6 in both orders: whether each runs to its
//   end, the L1 density error against the exact solution, the deepest fall
//   below and highest rise above the exact range (over the range);
// - on lattice channels four cells across at two resolutions, Toro's tests
//   3 and 4: the velocity's spread over a cross-section behind the shock
//   (over each layer of cubes of the star region, the largest distance of a
//   cell's velocity from the layer's mean, against |u*|).
//
//   strongshock_bench [--quick]     (--quick: the coarser meshes only)
//
// Prints one line per run. Not a test; bench/strongshock_bench.sh is not
// needed: the program finds gmsh and gmshimport as the tests do.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "exact_riemann.h"
#include "gmshgrid.h"
#include "lattice.h"
#include "linrecon.h"
#include "runprog.h"
#include "flowsetup.h"
#include "shockswitch.h"
#include "sides.h"
#include "solver.h"

namespace {

const double kKappa = 1.4;
FILE *out = stdout;

struct tTube {
  const char *name;
  tRiemannState left, right;
  double x0, endTime;  // 0: the waves travel 0.4
};

const tTube kToro3 = {"Toro 3", {1, 0, 1000}, {1, 0, 0.01}, 0.5, 0.012};
const tTube kToro4 = {"Toro 4", {1, 0, 0.01}, {1, 0, 100}, 0.4, 0.035};
const tTube kRatio = {"ratio 1e6", {1, 0, 1e6}, {1, 0, 1}, 0.5, 0};

struct tResult {
  bool ran = false;
  int steps = 0;
  double l1 = 0, under = 0, over = 0, spread = 0;
};

// The tube marched on mesh m (its states set here); dx > 0: a lattice of
// layers dx wide, whose velocity spread is measured.
tResult march(tMesh *m, const tTube &t, int order, bool hybrid, double dx) {
  tResult r;
  tBoundSide *sides = Test_ShockTube(m, t.left, t.right, t.x0, kKappa);
  tSolver *s = Solver_Create(m, sides, 0.85, Solver_StepEulerCauchy);
  if (!s || (order == 2 && !LinRecon_Attach(s)) || (hybrid && !ShockSwitch_Attach(s))) return r;
  Solver_UseFaceSumScale(s);
  s->quiet = 1;
  tRiemannSolution x = ExactRiemann_Solve(t.left, t.right, kKappa);
  double shock = x.uStar * x.rhoStarRight / (x.rhoStarRight - t.right.rho);
  double leftShock = x.uStar * x.rhoStarLeft / (x.rhoStarLeft - t.left.rho);
  s->target = t.endTime > 0 ? t.endTime : 0.4 / std::max(sqrt(kKappa * t.left.p / t.left.rho), shock);
  double rho[2] = {std::min({t.left.rho, t.right.rho, x.rhoStarLeft, x.rhoStarRight}),
                   std::max({t.left.rho, t.right.rho, x.rhoStarLeft, x.rhoStarRight})};
  double p[2] = {std::min({t.left.p, t.right.p, x.pStar}), std::max({t.left.p, t.right.p, x.pStar})};
  bool positive = true;
  while (positive && fabs(s->time - s->target) >= 1e-20 && r.steps < 100000) {
    Solver_Step(s);
    r.steps++;
    for (uint32_t k = 0; k < s->nElems && positive; k++) {
      const double *q = s->elems[k].state;
      double pk = Test_Pressure(q, 1.4);
      positive = q[0] > 0 && pk > 0 && std::isfinite(pk);
      r.under = std::max({r.under, (rho[0] - q[0]) / (rho[1] - rho[0]), (p[0] - pk) / (p[1] - p[0])});
      r.over = std::max({r.over, (q[0] - rho[1]) / (rho[1] - rho[0]), (pk - p[1]) / (p[1] - p[0])});
    }
  }
  r.ran = positive && fabs(s->time - s->target) < 1e-20;
  if (!r.ran) return r;
  // The star region: from the left wave's tail (or shock) to the right one's.
  double from = x.pStar > t.left.p ? leftShock : x.uStar - sqrt(kKappa * x.pStar / x.rhoStarLeft);
  double to = x.pStar > t.right.p ? shock : x.uStar + sqrt(kKappa * x.pStar / x.rhoStarRight);
  from = t.x0 + from * s->time + 2 * dx, to = t.x0 + to * s->time - 2 * dx;
  int layers = dx > 0 ? (int)(1 / dx) + 1 : 0;
  std::vector<std::array<double, 4>> sum(layers, {0, 0, 0, 0});
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3];
    Test_Centroid(s->elems[k].elem, c);
    const double *q = s->elems[k].state;
    double exact = ExactRiemann_Sample(x, (c[0] - t.x0) / s->time).rho;
    r.l1 += fabs(q[0] - exact) / s->elems[k].invVol / (0.05 * 0.05);
    if (dx > 0 && c[0] > from && c[0] < to) {
      auto &l = sum[(int)(c[0] / dx)];
      for (int a = 0; a < 3; a++) l[a] += q[a + 1] / q[0];
      l[3] += 1;
    }
  }
  for (uint32_t k = 0; dx > 0 && k < s->nElems; k++) {
    double c[3];
    Test_Centroid(s->elems[k].elem, c);
    if (!(c[0] > from && c[0] < to)) continue;
    const auto &l = sum[(int)(c[0] / dx)];
    const double *q = s->elems[k].state;
    double d2 = 0;
    for (int a = 0; a < 3; a++) d2 += pow(q[a + 1] / q[0] - l[a] / l[3], 2);
    r.spread = std::max(r.spread, sqrt(d2) / fabs(x.uStar));
  }
  return r;
}

void line(const char *mesh, const tTube &t, int order, bool hybrid, const tResult &r) {
  fprintf(out, "%-24s %-9s order %d %-6s %s %6d steps, L1 %.4g, below the range %.2f%%, above %.2f%%",
          mesh, t.name, order, hybrid ? "hybrid" : "exact", r.ran ? "ran to the end" : "STOPPED", r.steps,
          r.l1, 100 * r.under, 100 * r.over);
  if (r.spread > 0) fprintf(out, ", velocity spread %.2f%% of u*", 100 * r.spread);
  fprintf(out, "\n");
  fflush(out);
}

}  // namespace

int main(int argc, char **argv) {
  bool quick = argc > 1 && !strcmp(argv[1], "--quick");
  out = fdopen(dup(1), "w");
  if (!out || !freopen("/dev/null", "w", stdout)) return 3;  // the library's console
  for (double lc : quick ? std::vector<double>{0.02} : std::vector<double>{0.02, 0.01}) {
    std::string dir = Test_TempDir("strongshock-bench");
    tMesh *m = Test_GmshChannel(lc, dir);
    std::filesystem::remove_all(dir);
    if (!m) {
      fprintf(stderr, "gmsh or gmshimport failed\n");
      return 2;
    }
    char name[64];
    snprintf(name, sizeof name, "Gmsh lc %g (%d cells)", lc, m->nVol);
    for (const tTube *t : {&kToro3, &kToro4, &kRatio})
      for (int order = 1; order <= 2; order++)
        for (bool hybrid : {false, true}) line(name, *t, order, hybrid, march(m, *t, order, hybrid, 0));
    Mesh_Free(m);
  }
  for (int nx : quick ? std::vector<int>{129} : std::vector<int>{129, 257}) {
    tLatticeBox box = {nx, 5, 5, 0, 1, 0, 0.05, 0, 0.05, 1, 2, 3};
    tMesh *m = Lattice_Build(&box);
    char name[64];
    snprintf(name, sizeof name, "lattice %dx4x4", nx - 1);
    for (const tTube *t : {&kToro3, &kToro4})
      for (int order = 1; order <= 2; order++)
        for (bool hybrid : {false, true})
          line(name, *t, order, hybrid, march(m, *t, order, hybrid, 1.0 / (nx - 1)));
    Mesh_Free(m);
  }
  return 0;
}
