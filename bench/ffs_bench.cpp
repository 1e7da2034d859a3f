// Woodward and Colella's forward-facing step (bench/ffs.geo: Mach 3, rho
// 1.4, p 1, the step 0.2 high at x = 0.6), inviscid, marched by the library
// as the sound physics does (face-sum time step, ec, one thread) to t = 4,
// in first and second order (and with the shock switch, and its strong set): at t = 3, 3.5 and
// 4 the largest pressure in the cells along the step's face (where the
// flow stagnates behind the bow shock) against the pitot pressure of Mach 3
// (12.06) and its change between the snapshots; over the whole run the largest Mach number and the least
// pressure within 0.05 of the step's corner (0.6, 0.2), and where; at t = 4
// how far the bow shock strays from a smooth curve, in cells (bowShock).
//
//   ffs_bench LC [order[:hybrid|:strong]...]      (default: 1 2 2:hybrid)
//
// (:strong: flux strong, the shock switch's strong set.)
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flowsetup.h"
#include "gmshgrid.h"
#include "linrecon.h"
#include "runprog.h"
#include "shockswitch.h"
#include "sides.h"
#include "solver.h"

namespace {

FILE *out = stdout;

// The bow shock's smoothness at the end: in bands of y one cell size lc
// high from 0.05 to 0.6 (below the top wall's reflection), the shock's x
// the least centroid x of a cell with p above 2 (the free stream holds 1,
// the gas behind the normal shock 10.3); the scatter is the largest and
// the root-mean-square distance of those x from the least-squares
// polynomial of degree 4 in y through them, in cell sizes.
void bowShock(const tSolver *s, const std::vector<double> &x, const std::vector<double> &y, double lc,
              double *largest, double *rms, double *at) {
  int bands = (int)((0.6 - 0.05) / lc);
  std::vector<double> xs(bands, 1e300), ys(bands);
  for (int b = 0; b < bands; b++) ys[b] = 0.05 + (b + 0.5) * lc;
  for (uint32_t k = 0; k < s->nElems; k++) {
    int b = (int)((y[k] - 0.05) / lc);
    if (y[k] < 0.05 || b >= bands || x[k] > 0.6) continue;
    if (Test_Pressure(s->elems[k].state, 1.4) > 2 && x[k] < xs[b]) xs[b] = x[k];
  }
  // Normal equations of the fit, in t = (y - 0.325) / 0.275 for their condition.
  double A[5][6] = {};
  for (int b = 0; b < bands; b++) {
    double t = (ys[b] - 0.325) / 0.275, pw[9] = {1};
    for (int i = 1; i < 9; i++) pw[i] = pw[i - 1] * t;
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < 5; j++) A[i][j] += pw[i + j];
      A[i][5] += pw[i] * xs[b];
    }
  }
  for (int i = 0; i < 5; i++)
    for (int r = i + 1; r < 5; r++) {
      double f = A[r][i] / A[i][i];
      for (int j = i; j < 6; j++) A[r][j] -= f * A[i][j];
    }
  double c[5];
  for (int i = 4; i >= 0; i--) {
    c[i] = A[i][5];
    for (int j = i + 1; j < 5; j++) c[i] -= A[i][j] * c[j];
    c[i] /= A[i][i];
  }
  *largest = 0, *rms = 0, *at = 0;
  for (int b = 0; b < bands; b++) {
    double t = (ys[b] - 0.325) / 0.275, fit = 0;
    for (int i = 4; i >= 0; i--) fit = fit * t + c[i];
    double d = fabs(xs[b] - fit) / lc;
    *rms += d * d;
    if (d > *largest) *largest = d, *at = ys[b];
  }
  *rms = sqrt(*rms / bands);
}

void run(tMesh *m, double lc, int order, int flux) {
  Mesh_SetInitialState(m, 1.4, 3, 0, 0, 1, 1.4);
  tBoundSide *sides = Sides_Create(m);
  Sides_SetInlet(sides, 1, 1.4, 3, 0, 0, 1, 1, 1.4);
  Sides_SetOutlet(sides, 2, 1.4, 3, 0, 0, 1, 0, 1.4);
  tSolver *s = Solver_Create(m, sides, 0.85, Solver_StepEulerCauchy);
  if (!s || (order == 2 && !LinRecon_Attach(s)) || (flux && !ShockSwitch_Attach(s)) ||
      (flux == 2 && !ShockSwitch_Strong(s)))
    return;
  Solver_UseFaceSumScale(s);
  s->quiet = 1;
  std::vector<double> x(s->nElems), y(s->nElems);
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3];
    Test_Centroid(s->elems[k].elem, c);
    x[k] = c[0], y[k] = c[1];
  }
  double machMax = 0, pMin = 1e300, at[4] = {0, 0, 0, 0};
  std::vector<double> face;
  auto t0 = std::chrono::steady_clock::now();
  int steps = 0;
  for (double stop : {3.0, 3.5, 4.0}) {
    s->target = stop;
    while (fabs(s->time - s->target) >= 1e-20 && steps < 200000) {
      Solver_Step(s);
      steps++;
      for (uint32_t k = 0; k < s->nElems && s->time > 3; k++) {
        double dx = x[k] - 0.6, dy = y[k] - 0.2;
        if (dx * dx + dy * dy > 0.05 * 0.05) continue;
        const double *q = s->elems[k].state;
        double p = Test_Pressure(q, 1.4), v2 = (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / (q[0] * q[0]);
        double mach = sqrt(v2 / (1.4 * p / q[0]));
        if (mach > machMax) machMax = mach, at[0] = x[k], at[1] = y[k];
        if (p < pMin) pMin = p, at[2] = x[k], at[3] = y[k];
      }
      if (!std::isfinite(s->lInf)) break;
    }
    double most = 0;  // the stagnation pressure: the largest in the cells along the face
    for (uint32_t k = 0; k < s->nElems; k++)
      if (x[k] < 0.6 && x[k] > 0.6 - lc && y[k] < 0.2) most = fmax(most, Test_Pressure(s->elems[k].state, 1.4));
    face.push_back(most);
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double largest, rms, bowAt;
  bowShock(s, x, y, lc, &largest, &rms, &bowAt);
  fprintf(out, "lc %g, %u cells, order %d%s: %d steps in %.1f s; step face stagnation p at t 3, 3.5, 4: %.3f %.3f "
          "%.3f (%+.2f%% of the pitot 12.06 at t 4; %.2f%% from 3.5 to 4); from t 3 at the corner Mach up to "
          "%.2f (at %.3f %.3f), p down to %.4f (at %.3f %.3f); the bow shock at t 4 off its smooth fit by %.2f cells "
          "at most (at y %.3f), %.2f rms\n",
          lc, s->nElems, order, flux == 2 ? " strong" : flux ? " hybrid" : "", steps, wall, face[0], face[1], face[2],
          100 * (face[2] / 12.06 - 1), 100 * fabs(face[2] / face[1] - 1), machMax, at[0], at[1], pMin,
          at[2], at[3], largest, bowAt, rms);
  fflush(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "Syntax: ffs_bench LC [order[:hybrid|:strong]...]\n");
    return 1;
  }
  out = fdopen(dup(1), "w");
  if (!out || !freopen("/dev/null", "w", stdout)) return 3;
  std::string dir = Test_TempDir("ffs-bench");
  std::string geo = Test_SourcePath("bench/ffs.geo");
  tMesh *m = Test_GmshMesh(dir, geo, {"-setnumber", "lc", argv[1], "-format", "msh22"});
  std::filesystem::remove_all(dir);
  if (!m) {
    fprintf(stderr, "gmsh or gmshimport failed\n");
    return 2;
  }
  m->kappa = 1.4;
  std::vector<std::string> ways;
  for (int i = 2; i < argc; i++) ways.push_back(argv[i]);
  if (ways.empty()) ways = {"1", "2", "2:hybrid"};
  for (const std::string &w : ways)
    run(m, atof(argv[1]), atoi(w.c_str()),
        w.find("strong") != std::string::npos ? 2 : w.find("hybrid") != std::string::npos ? 1 : 0);
  return 0;
}
