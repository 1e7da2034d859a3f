// Exact shock-tube solution and L1 comparison; see sodcompare.h. A cell
// mean is integrated piece by piece between the wave edges, so jumps fall on
// piece ends and only the smooth fan is sampled (64 midpoints per piece).
#include "sodcompare.h"

#include <algorithm>
#include <cmath>

enum { MEAN_PARTS = 64, WAVE_EDGES = 5 };

tSodCase SodCompare_Sod(double time) {
  tSodCase sod;
  sod.left = {1.0, 0.0, 1.0};
  sod.right = {0.125, 0.0, 0.1};
  sod.kappa = 1.4;
  sod.split = 0.0;
  sod.time = time;
  return sod;
}

tRiemannState SodCompare_State(const tRiemannSolution *solution, const tSodCase *sod, double x) {
  // Dividing by time turns x into the speed the self-similar solution is sampled at, so time must
  // not be zero.
  return ExactRiemann_Sample(*solution, (x - sod->split) / sod->time);
}

// Mean over [a, b] of a piece on which the density is smooth.
static double smoothMean(const tRiemannSolution *solution, const tSodCase *sod, double a,
                         double b) {
  double h = (b - a) / MEAN_PARTS, sum = 0;
  for (int k = 0; k < MEAN_PARTS; k++) {
    // Midpoints stay strictly inside the piece, so no sample lands on a jump at either end.
    sum += SodCompare_State(solution, sod, a + (k + 0.5) * h).rho;
  }
  return sum / MEAN_PARTS;
}

double SodCompare_MeanDensity(const tRiemannSolution *solution, const tSodCase *sod, double a,
                              double b) {
  tSodWaves w = SodCompare_Waves(solution, sod);
  double cuts[WAVE_EDGES] = {w.leftOuter, w.leftInner, w.contact, w.rightInner, w.rightOuter};
  // The loop below only moves from forward, so it needs the edges in ascending order.
  std::sort(cuts, cuts + WAVE_EDGES);
  double from = a, integral = 0;
  for (double cut : cuts) {
    // Edges outside (a, b) do not split the cell. A shock's outer and inner edges coincide, so the
    // second is dropped here instead of making an empty piece. For [0, 1] with cuts -0.2, 0.3, 0.3
    // and 1.4 the pieces are [0, 0.3] and [0.3, 1].
    if (cut <= from || cut >= b) continue;
    integral += smoothMean(solution, sod, from, cut) * (cut - from);
    from = cut;
  }
  integral += smoothMean(solution, sod, from, b) * (b - from);
  return integral / (b - a);
}

void SodCompare_CellBounds(const tCentreLine *line, int32_t i, double lo, double hi, double *a,
                           double *b) {
  const double *x = line->x;
  int32_t n = line->n;
  // A single centre has no neighbour to take a spacing from. Otherwise, centres 1, 2, 4 give cells
  // [0.5, 1.5], [1.5, 3] and [3, 5]; centres must ascend for widths to be positive.
  if (n == 1) {
    *a = lo, *b = hi;
    return;
  }
  *a = i > 0 ? 0.5 * (x[i - 1] + x[i]) : x[0] - 0.5 * (x[1] - x[0]);
  *b = i < n - 1 ? 0.5 * (x[i] + x[i + 1]) : x[n - 1] + 0.5 * (x[n - 1] - x[n - 2]);
}

double SodCompare_L1(const tRiemannSolution *solution, const tSodCase *sod,
                     const tCentreLine *line, double lo, double hi, double *exactMean) {
  double l1 = 0;
  for (int32_t i = 0; i < line->n; i++) {
    double a, b;
    SodCompare_CellBounds(line, i, lo, hi, &a, &b);
    double mean = SodCompare_MeanDensity(solution, sod, a, b);
    if (exactMean) exactMean[i] = mean;
    // Weighted by width and not divided by the total length, so the result grows with the extent
    // of the line.
    l1 += std::fabs(line->rho[i] - mean) * (b - a);
  }
  return l1;
}

static double soundSpeed(const tRiemannState &s, double kappa) {
  return std::sqrt(kappa * s.p / s.rho);
}

// Outer and inner edge speeds of the wave on one side (sign -1 left, +1 right).
static void waveSpeeds(const tRiemannSolution *sol, const tRiemannState &k, double sign,
                       bool *shock, double *outer, double *inner) {
  // Kappa comes from the solution here, not from the case.
  double g = sol->kappa, c = soundSpeed(k, g);
  *shock = sol->pStar > k.p;
  if (*shock) {
    // With g = 1.4 and q = 8 the root is sqrt(48/7 + 1/7) = sqrt(7), about 2.65 times the sound
    // speed; as q nears 1 it falls to 1.
    double q = sol->pStar / k.p;
    *outer = *inner = k.u + sign * c * std::sqrt((g + 1) / (2 * g) * q + (g - 1) / (2 * g));
    return;
  }
  *outer = k.u + sign * c;
  *inner = sol->uStar + sign * c * std::pow(sol->pStar / k.p, (g - 1) / (2 * g));
}

tSodWaves SodCompare_Waves(const tRiemannSolution *solution, const tSodCase *sod) {
  tSodWaves w;
  double t = sod->time, x0 = sod->split;
  // These calls leave speeds in the position fields; the lines after them convert each to a
  // position once, in place.
  waveSpeeds(solution, solution->left, -1, &w.leftShock, &w.leftOuter, &w.leftInner);
  waveSpeeds(solution, solution->right, 1, &w.rightShock, &w.rightOuter, &w.rightInner);
  w.leftOuter = x0 + w.leftOuter * t, w.leftInner = x0 + w.leftInner * t;
  w.rightOuter = x0 + w.rightOuter * t, w.rightInner = x0 + w.rightInner * t;
  w.contact = x0 + solution->uStar * t;
  return w;
}
