// sodexact: the exact solution of a shock tube at time t along the channel
// that axisprobe samples (x from -3 to 3), and the L1 density error of a
// computed centre line against it.
//
//   sodexact centrelinefile time exactfile cellfile
//            [split rhoL uL pL rhoR uR pR kappa]
//
// Without the eight case values the case is Sod's. exactfile gets the exact
// x, rho, u, p at 2401 evenly spaced points; cellfile gets, per computed
// cell, x, the computed density and the exact mean over the cell. Both are
// plain columns for gnuplot. The L1 error is the sum over the cells of
// |rho - exact mean| times the cell width.
//
// Exit status: 0 success, 1 syntax, 2 a file not opened or created,
// 3 the centre-line file not readable, 4 an invalid case.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "centreline.h"
#include "console.h"
#include "memory.h"
#include "sodcompare.h"

enum { CURVE_POINTS = 2401, CASE_VALUES = 8 };
static const double CHANNEL_X0 = -3.0, CHANNEL_X1 = 3.0;

static int syntax(void) {
  Console_Printf(
      "Syntax: sodexact centrelinefile time exactfile cellfile "
      "[split rhoL uL pL rhoR uR pR kappa]\n");
  return 1;
}

static bool parseReal(const char *text, const char *what, double *value) {
  char *end = nullptr;
  errno = 0;
  *value = strtod(text, &end);
  if (*text && *end == '\0' && errno == 0 && std::isfinite(*value)) return true;
  Console_Printf("Error: %s must be a real number, got '%s'\n", what, text);
  return false;
}

// The case from the arguments after the four file/time arguments.
static bool readCase(int argc, char **argv, tSodCase *sod) {
  double time;
  if (!parseReal(argv[2], "time", &time)) return false;
  *sod = SodCompare_Sod(time);
  if (argc == 5) return true;
  static const char *const names[CASE_VALUES] = {"split", "rhoL", "uL", "pL",
                                                 "rhoR",  "uR",   "pR", "kappa"};
  double v[CASE_VALUES];
  for (int k = 0; k < CASE_VALUES; k++) {
    if (!parseReal(argv[5 + k], names[k], &v[k])) return false;
  }
  sod->split = v[0];
  sod->left = {v[1], v[2], v[3]};
  sod->right = {v[4], v[5], v[6]};
  sod->kappa = v[7];
  return true;
}

static bool validCase(const tSodCase *sod) {
  if (!(sod->time > 0)) {
    Console_Printf("Error: time must be positive, got %g\n", sod->time);
    return false;
  }
  if (!(sod->left.rho > 0 && sod->left.p > 0 && sod->right.rho > 0 && sod->right.p > 0)) {
    Console_Printf("Error: densities and pressures must be positive\n");
    return false;
  }
  if (!(sod->kappa > 1)) {
    Console_Printf("Error: kappa must be above 1, got %g\n", sod->kappa);
    return false;
  }
  return true;
}

static FILE *createFile(const char *name) {
  FILE *f = fopen(name, "wb");
  if (!f) Console_Printf("Error: Can't create file '%s'\n", name);
  return f;
}

// Closes f; false (after the message) when it was not written completely.
static bool closeFile(FILE *f, const char *name) {
  bool ok = !ferror(f);
  if (fclose(f) != 0) ok = false;
  if (!ok) Console_Printf("Error: Can't write file '%s'\n", name);
  return ok;
}

static bool writeCurve(const char *name, const tRiemannSolution *sol, const tSodCase *sod) {
  FILE *f = createFile(name);
  if (!f) return false;
  fprintf(f, "# exact solution at t = %0.10g: x rho u p\n", sod->time);
  for (int k = 0; k < CURVE_POINTS; k++) {
    double x = CHANNEL_X0 + (CHANNEL_X1 - CHANNEL_X0) * k / (CURVE_POINTS - 1);
    tRiemannState s = SodCompare_State(sol, sod, x);
    fprintf(f, "%0.10g %0.10g %0.10g %0.10g\n", x, s.rho, s.u, s.p);
  }
  return closeFile(f, name);
}

static bool writeCells(const char *name, const tCentreLine *line, const double *exactMean) {
  FILE *f = createFile(name);
  if (!f) return false;
  fprintf(f, "# x computed-rho exact-mean-rho\n");
  for (int32_t i = 0; i < line->n; i++) {
    fprintf(f, "%0.10g %0.10g %0.10g\n", line->x[i], line->rho[i], exactMean[i]);
  }
  return closeFile(f, name);
}

static void printWaves(const tRiemannSolution *sol, const tSodCase *sod) {
  tSodWaves w = SodCompare_Waves(sol, sod);
  Console_Printf("Exact solution at t = %g: p* %g, u* %g, rho* %g | %g\n", sod->time, sol->pStar,
                 sol->uStar, sol->rhoStarLeft, sol->rhoStarRight);
  if (w.leftShock) {
    Console_Printf("Waves: left shock %g", w.leftOuter);
  } else {
    Console_Printf("Waves: left rarefaction %g .. %g", w.leftOuter, w.leftInner);
  }
  Console_Printf(", contact %g", w.contact);
  if (w.rightShock) {
    Console_Printf(", right shock %g\n", w.rightOuter);
  } else {
    Console_Printf(", right rarefaction %g .. %g\n", w.rightInner, w.rightOuter);
  }
  if (w.leftOuter <= CHANNEL_X0 || w.rightOuter >= CHANNEL_X1) {
    Console_Printf("Warning: the waves reach the ends of the channel (x %g .. %g) by t = %g; "
                   "the exact solution ignores the ends\n", CHANNEL_X0, CHANNEL_X1, sod->time);
  }
}

static int compare(const char *lineName, const char *curveName, const char *cellName,
                   const tSodCase *sod) {
  FILE *in = fopen(lineName, "rb");
  if (!in) {
    Console_Printf("Error: Can't open file '%s'\n", lineName);
    return 2;
  }
  tCentreLine *line = CentreLine_Read(in);
  fclose(in);
  if (!line) return 3;
  tRiemannSolution sol = ExactRiemann_Solve(sod->left, sod->right, sod->kappa);
  if (sol.vacuum) {
    Console_Printf("Error: the states pull a vacuum apart; no shock tube to compare\n");
    return 4;
  }
  double *exactMean = (double *)Memory_Get(sizeof(double) * line->n);
  if (!exactMean) return 3;
  double l1 = SodCompare_L1(&sol, sod, line, CHANNEL_X0, CHANNEL_X1, exactMean);
  printWaves(&sol, sod);
  if (!writeCurve(curveName, &sol, sod) || !writeCells(cellName, line, exactMean)) return 2;
  Console_Printf("Cells compared: %d\n", (int)line->n);
  Console_Printf("L1 density error: %0.6g\n", l1);
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 5 && argc != 5 + CASE_VALUES) return syntax();
  tSodCase sod;
  if (!readCase(argc, argv, &sod)) return 1;
  if (!validCase(&sod)) return 4;
  int status = compare(argv[1], argv[3], argv[4], &sod);
  Console_Flush();
  return status;
}
