// Steady runs of the Mach 2 ramp, marched by the library as the sound
// physics does (face-sum time step, ec, one thread): the wall time and the
// steps to a residual drop (every equation's largest |R| over its largest in
// the first 5 steps) of each way to march, the runs alternating round by
// round so that all see the same machine; then each run's shock angle,
// plateau pressure and Mach number against the exact oblique shock (39.31
// degrees, 1.7066, 1.641), the largest over the smallest cell's step, and
// the ratios of the median wall times.
//
//   steady_bench GEO LC ORDER DROP ROUNDS WAY... [-history FILE] [-steps N]
//
// GEO a Gmsh geometry of the ramp's sides (examples/ramp/ramp.geo,
// examples/ramp/rampfoot.geo), LC its cell size, ORDER 1 or 2, DROP the orders to
// reach (at most 60000 steps), ROUNDS the repetitions; each WAY is
// global|local|implicit, then b (Barth-Jespersen) or v (Venkatakrishnan,
// K 5) in second order, e.g. "local:v". -history writes the residuals of
// the first round's runs, step by step, to FILE (one block per way); -steps
// N stops a run after N steps (default 60000).
// bench/steady_bench.sh runs it on the benchmark's meshes.
#include <unistd.h>

#include <algorithm>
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
#include "scheme.h"
#include "sides.h"
#include "solver.h"

namespace {

const double kPi = 3.14159265358979323846;
FILE *out = stdout;  // the figures
int maxSteps = 60000;

struct tWay {
  std::string name;
  tSchemeChoice choice;
  std::vector<double> wall;
  int steps = 0;
  double fell = 0, beta = 0, ratio = 0, mach = 0, spread = 0;
};

// The shock angle (the line through the foot fitting the cells between 25%
// and 75% of the jump), the plateau's mean pressure and Mach number.
void measure(const tSolver *s, tWay *w) {
  const double beta = 39.31 * kPi / 180, ramp = 10 * kPi / 180, ratio = 1.7066;
  double sxy = 0, sxx = 0, p = 0, mach = 0;
  int n = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    double x[3];
    Test_Centroid(s->elems[k].elem, x);
    const double *q = s->elems[k].state;
    double level = (Test_Pressure(q, 1.4) - 1) / (ratio - 1);
    double along = x[0] * cos(beta) + x[1] * sin(beta), behind = x[0] * sin(beta) - x[1] * cos(beta);
    if (along > 0.3 && along < 0.9 && fabs(behind) < 0.2 && level > 0.25 && level < 0.75) {
      double v = 1 / s->elems[k].invVol;
      sxy += v * x[0] * x[1], sxx += v * x[0] * x[0];
    }
    if (x[0] > 0.4 && x[0] < 0.9 && x[1] > x[0] * tan(ramp) + 0.1 && behind > 0.1) {
      p += Test_Pressure(q, 1.4);
      double v2 = (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / (q[0] * q[0]);
      mach += sqrt(v2 / (1.4 * Test_Pressure(q, 1.4) / q[0]));
      n++;
    }
  }
  w->beta = atan(sxy / sxx) * 180 / kPi;
  w->ratio = p / n;
  w->mach = mach / n;
}

// One run of way w on mesh m (its states reset); its wall time.
double run(tMesh *m, int order, double drop, tWay *w, FILE *history) {
  tBoundSide *sides = Test_RampFlow(m);
  tSolver *s = Solver_Create(m, sides, 0.85, Solver_StepEulerCauchy);
  const char *failed;
  bool ok = s && (order == 1 || LinRecon_Attach(s));
  if (ok) Solver_UseFaceSumScale(s);
  ok = ok && Scheme_Attach(s, &w->choice, &failed);
  if (!ok) return -1;
  s->quiet = 1;
  double scale[5] = {0, 0, 0, 0, 0};
  auto t0 = std::chrono::steady_clock::now();
  int steps = 0;
  double fell = 0;
  if (history) fprintf(history, "# %s: step, time, residuals rho mx my mz E (over the first steps')\n", w->name.c_str());
  for (; steps < maxSteps; steps++) {
    Solver_Step(s);
    double res[5];
    fell = 1e9;
    for (int e = 0; e < 5; e++) {
      res[e] = 0;
      for (uint32_t k = 0; k < s->nElems; k++) res[e] = fmax(res[e], fabs(s->elems[k].resid[e]));
      if (steps < 5) scale[e] = fmax(scale[e], res[e]);
      if (scale[e] > 0) fell = fmin(fell, -log10(res[e] / scale[e]));
    }
    if (history) {
      fprintf(history, "%d %.6g", steps + 1, s->time);
      for (int e = 0; e < 5; e++) fprintf(history, " %.4g", scale[e] > 0 ? res[e] / scale[e] : res[e]);
      fprintf(history, "\n");
    }
    if (!std::isfinite(fell) || (steps >= 5 && fell >= drop)) {
      steps++;
      break;
    }
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (history) fprintf(history, "\n\n");
  w->steps = steps, w->fell = fell;
  measure(s, w);
  double least = 1e300, most = 0;  // the cells' own stable steps
  for (uint32_t k = 0; k < s->nElems; k++) {
    const double *q = s->elems[k].state;
    double c = sqrt(1.4 * Test_Pressure(q, 1.4) / q[0]), v = sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0];
    double dt = 1 / ((c + v) * s->elems[k].waveScale);
    least = fmin(least, dt), most = fmax(most, dt);
  }
  w->spread = most / least;
  return wall;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 7) {
    fprintf(stderr, "Syntax: steady_bench GEO LC ORDER DROP ROUNDS WAY... [-history FILE]\n");
    return 1;
  }
  int order = atoi(argv[3]), rounds = atoi(argv[5]);
  double drop = atof(argv[4]);
  std::vector<tWay> ways;
  FILE *history = nullptr;
  for (int i = 6; i < argc; i++) {
    if (!strcmp(argv[i], "-history") && i + 1 < argc) {
      history = fopen(argv[++i], "w");
      continue;
    }
    if (!strcmp(argv[i], "-steps") && i + 1 < argc) {
      maxSteps = atoi(argv[++i]);
      continue;
    }
    tWay w;
    w.name = argv[i];
    w.choice = Scheme_Defaults();
    w.choice.localSteps = w.name.rfind("local", 0) == 0 || w.name.rfind("implicit", 0) == 0;
    w.choice.implicitStep = w.name.rfind("implicit", 0) == 0;
    if (w.name.find(":v") != std::string::npos) w.choice.limiter = LINRECON_VENKATAKRISHNAN;
    ways.push_back(w);
  }
  if (order < 1 || order > 2 || rounds < 1 || ways.empty()) return 1;
  // The figures go to the standard output as it was; the library's console
  // (progress bars) to /dev/null.
  out = fdopen(dup(1), "w");
  if (!out || !freopen("/dev/null", "w", stdout)) return 3;
  std::string dir = Test_TempDir("steady-bench");
  std::string geo = std::filesystem::absolute(argv[1]).string();
  tMesh *m = Test_GmshMesh(dir, geo, {"-setnumber", "lc", argv[2], "-format", "msh22"});
  std::filesystem::remove_all(dir);
  if (!m) {
    fprintf(stderr, "gmsh or gmshimport failed on %s\n", argv[1]);
    return 2;
  }
  m->kappa = 1.4;
  fprintf(out, "%s, lc %s, order %d, %d cells: wall time to %.1f orders, %d rounds\n", argv[1], argv[2],
         order, m->nVol, drop, rounds);
  for (int r = 0; r < rounds; r++)
    for (tWay &w : ways) {
      double t = run(m, order, drop, &w, r == 0 ? history : nullptr);
      w.wall.push_back(t);
      fprintf(out, "  round %d %-12s %7d steps %8.2f s (%.2f orders)\n", r + 1, w.name.c_str(), w.steps, t,
             w.fell);
      fflush(out);
    }
  for (const tWay &w : ways)
    fprintf(out, "%-12s median %8.2f s, %6d steps, %.3f ms/step; shock %.3f deg (exact 39.31), p2/p1 %.5f "
           "(%+.3f%% of 1.7066), M2 %.4f (1.641); cells' steps %.2f apart\n",
           w.name.c_str(), median(w.wall), w.steps, 1000 * median(w.wall) / w.steps, w.beta, w.ratio,
           100 * (w.ratio / 1.7066 - 1), w.mach, w.spread);
  for (size_t i = 1; i < ways.size(); i++)
    fprintf(out, "%s over %s: %.2f times the wall time\n", ways[i - 1].name.c_str(), ways[i].name.c_str(),
           median(ways[i - 1].wall) / median(ways[i].wall));
  if (history) fclose(history);
  return 0;
}
