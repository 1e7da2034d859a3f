// Strong shock tubes, marched by the library as the
// sound physics does (face-sum time step, ec, one thread), with the exact
// flux, with the shock switch (HLLE next to strong shocks) and with its
// strong set (flux strong):
// - on a Gmsh channel 1 x 0.05 x 0.05 at two cell sizes, Toro's tests 3 and
//   4 and 5 and a pressure ratio of 10^6 in both orders: whether each runs to its
//   end, the L1 density error against the exact solution, the deepest fall
//   below and highest rise above the exact range (over the range);
// - on lattice channels four cells across at two resolutions, Toro's tests
//   3 and 4: the velocity's spread over a cross-section behind the shock
//   (over each layer of cubes of the star region, the largest distance of a
//   cell's velocity from the layer's mean, against |u*|).
//
//   strongshock_bench [--quick | --fine] [--gmsh] [--where] [--flux F]
//
// --quick: the coarser meshes only, --fine the finer ones; --gmsh: no
// lattices; --flux: exact, hybrid or strong alone (flux strong: the shock
// switch's strong set); --where: where the highest rise was (the step, the
// cell's place against the exact contact and shock and the channel's edge)
// and how high it is after the first tenth of the time and at the end.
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
bool where = false;

struct tTube {
  const char *name;
  tRiemannState left, right;
  double x0, endTime;  // 0: the waves travel 0.4
};

const tTube kToro3 = {"Toro 3", {1, 0, 1000}, {1, 0, 0.01}, 0.5, 0.012};
const tTube kToro4 = {"Toro 4", {1, 0, 0.01}, {1, 0, 100}, 0.4, 0.035};
const tTube kToro5 = {"Toro 5", {5.99924, 19.5975, 460.894}, {5.99242, -6.19633, 46.0950}, 0.8, 0.012};
const tTube kRatio = {"ratio 1e6", {1, 0, 1e6}, {1, 0, 1}, 0.5, 0};

struct tResult {
  bool ran = false;
  int steps = 0;
  double l1 = 0, under = 0, over = 0, spread = 0;
  // Where the highest rise was: the step, the time over the end time, the
  // cell's x, its distance from the channel's edge, the value (0 density, 1
  // pressure), x against the exact contact and shock at that time.
  int overStep = 0, overVar = 0;
  double overTime = 0, overX = 0, overEdge = 0, overContact = 0, overShock = 0;
  double overEnd = 0, overLate = 0;  // the rise in the end state; after the first 10% of the time
};

// The tube marched on mesh m (its states set here); dx > 0: a lattice of
// layers dx wide, whose velocity spread is measured.
tResult march(tMesh *m, const tTube &t, int order, int flux, double dx) {
  tResult r;
  tBoundSide *sides = Test_ShockTube(m, t.left, t.right, t.x0, kKappa);
  tSolver *s = Solver_Create(m, sides, 0.85, Solver_StepEulerCauchy);
  if (!s || (order == 2 && !LinRecon_Attach(s)) || (flux && !ShockSwitch_Attach(s)) ||
      (flux == 2 && !ShockSwitch_Strong(s)))
    return r;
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
      double up[2] = {(q[0] - rho[1]) / (rho[1] - rho[0]), (pk - p[1]) / (p[1] - p[0])};
      for (int v = 0; v < 2; v++) {
        if (up[v] > r.over) {
          double c[3];
          Test_Centroid(s->elems[k].elem, c);
          r.over = up[v], r.overStep = r.steps, r.overVar = v, r.overTime = s->time / s->target;
          r.overX = c[0];
          r.overEdge = std::min({c[1], 0.05 - c[1], c[2], 0.05 - c[2]});
          r.overContact = t.x0 + x.uStar * s->time;
          r.overShock = t.x0 + (x.pStar > t.right.p ? shock : leftShock) * s->time;
        }
        if (s->time > 0.1 * s->target) r.overLate = std::max(r.overLate, up[v]);
      }
    }
  }
  for (uint32_t k = 0; k < s->nElems; k++) {
    const double *q = s->elems[k].state;
    double pk = Test_Pressure(q, 1.4);
    r.overEnd = std::max({r.overEnd, (q[0] - rho[1]) / (rho[1] - rho[0]), (pk - p[1]) / (p[1] - p[0])});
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

const char *const kFluxes[3] = {"exact", "hybrid", "strong"};

void line(const char *mesh, const tTube &t, int order, int flux, const tResult &r) {
  fprintf(out, "%-24s %-9s order %d %-6s %s %6d steps, L1 %.4g, below the range %.2f%%, above %.2f%%",
          mesh, t.name, order, kFluxes[flux], r.ran ? "ran to the end" : "STOPPED", r.steps,
          r.l1, 100 * r.under, 100 * r.over);
  if (r.spread > 0) fprintf(out, ", velocity spread %.2f%% of u*", 100 * r.spread);
  if (where && r.over > 0)
    fprintf(out, "\n    highest rise in %s at step %d (t %.3f of the end), x %.4f (contact %.4f, shock %.4f), "
            "%.4f from the edge; after 10%% of the time %.2f%%, at the end %.2f%%",
            r.overVar ? "p" : "rho", r.overStep, r.overTime, r.overX, r.overContact, r.overShock, r.overEdge,
            100 * r.overLate, 100 * r.overEnd);
  fprintf(out, "\n");
  fflush(out);
}

}  // namespace

int main(int argc, char **argv) {
  bool quick = false, fine = false, lattices = true;
  int only = -1;  // every flux
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--quick")) quick = true;
    else if (!strcmp(argv[i], "--fine")) fine = true;
    else if (!strcmp(argv[i], "--where")) where = true;
    else if (!strcmp(argv[i], "--gmsh")) lattices = false;
    else if (!strcmp(argv[i], "--flux") && i + 1 < argc) {
      for (int f = 0; f < 3; f++) if (!strcmp(argv[i + 1], kFluxes[f])) only = f;
      if (only < 0) return fprintf(stderr, "Unknown flux '%s'\n", argv[i + 1]), 1;
      i++;
    } else {
      fprintf(stderr, "Syntax: strongshock_bench [--quick | --fine] [--gmsh] [--where] [--flux exact|hybrid|strong]\n");
      return 1;
    }
  }
  out = fdopen(dup(1), "w");
  if (!out || !freopen("/dev/null", "w", stdout)) return 3;  // the library's console
  std::vector<double> sizes = {0.02, 0.01};
  if (quick || fine) sizes = {quick ? 0.02 : 0.01};
  for (double lc : sizes) {
    std::string dir = Test_TempDir("strongshock-bench");
    tMesh *m = Test_GmshChannel(lc, dir);
    std::filesystem::remove_all(dir);
    if (!m) {
      fprintf(stderr, "gmsh or gmshimport failed\n");
      return 2;
    }
    char name[64];
    snprintf(name, sizeof name, "Gmsh lc %g (%d cells)", lc, m->nVol);
    for (const tTube *t : {&kToro3, &kToro4, &kToro5, &kRatio})
      for (int order = 1; order <= 2; order++)
        for (int flux = 0; flux < 3; flux++) {
          if (only >= 0 && flux != only) continue;
          line(name, *t, order, flux, march(m, *t, order, flux, 0));
        }
    Mesh_Free(m);
  }
  for (int nx : !lattices ? std::vector<int>{} : quick ? std::vector<int>{129} : std::vector<int>{129, 257}) {
    tLatticeBox box = {nx, 5, 5, 0, 1, 0, 0.05, 0, 0.05, 1, 2, 3};
    tMesh *m = Lattice_Build(&box);
    char name[64];
    snprintf(name, sizeof name, "lattice %dx4x4", nx - 1);
    for (const tTube *t : {&kToro3, &kToro4})
      for (int order = 1; order <= 2; order++)
        for (int flux = 0; flux < 3; flux++)
          if (only < 0 || flux == only) line(name, *t, order, flux, march(m, *t, order, flux, 1.0 / (nx - 1)));
    Mesh_Free(m);
  }
  return 0;
}
