// exploratory
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>
#include <map>
#include <memory>
#include <array>

#include "lattice.h"
#include "linrecon.h"
#include "soundop.h"
#include "soundop.h"
#include "soundrun.h"

namespace {

// Fills five values for a centroid, in the order density, three velocity components, pressure.
// Slab hands over an uninitialised array, so an initialiser must set all five.
typedef std::function<void(const tXyz &, double *)> tInit;

// Builds a box one cell deep in z, nx by ny cells in the plane, and sets each tetrahedron's state
// from init at its centroid. Lattice_Build takes node counts, hence nx + 1, ny + 1 and 2.
tMesh *Slab(int nx, int ny, double L, double H, double dz, const tInit &init) {
  tLatticeBox box = {nx + 1, ny + 1, 2, 0.0, L, 0.0, H, 0.0, dz, 1, 2, 5};
  tMesh *mesh = Lattice_Build(&box);
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    double y[3] = {t->vertex[0]->y, t->vertex[1]->y, t->vertex[2]->y};
    // The box gives every face off the x ends the number 5; the floor becomes 3 and the lid 4
    // here, so 5 stays on the z faces. The tests list their side kinds in this order, 1 to 5. All
    // three vertices must match, since a z-face triangle can have an edge on the floor.
    if (y[0] == 0.0 && y[1] == 0.0 && y[2] == 0.0) t->side = 3;
    if (y[0] == H && y[1] == H && y[2] == H) t->side = 4;
  }
  Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    double w[5];
    init(CentroidOf(e), w);
    e->rho = w[0], e->v1 = w[1], e->v2 = w[2], e->v3 = w[3], e->p = w[4];
  }
  return mesh;
}

// Runs Couette flow between two moving isothermal walls, starting from the analytic compressible
// profile, and prints how far the solution drifts from it. Accuracy is only printed; the
// assertions cover setup alone. Environment variables change the mesh, the gas and the run length.
TEST(Explore, Couette) {
  const double H = 1, L = getenv("LL") ? atof(getenv("LL")) : 4.0, U = getenv("UU") ? atof(getenv("UU")) : 1.0, T0 = 1.0, T1 = getenv("T1") ? atof(getenv("T1")) : 1.2, mu = 0.05, Pr = getenv("PR") ? atof(getenv("PR")) : 0.72, g = 1.4;
  // Conduction here acts on the internal energy T / (g - 1), not on T, which is why lam carries
  // the factor g / Pr.
  const double lam = g * mu / Pr;
  int n = getenv("NN") ? atoi(getenv("NN")) : 16;
  // Internal energies per unit mass at the two walls: with the defaults 1 / 0.4 = 2.5 and 1.2 /
  // 0.4 = 3.
  double eb = T0 / (g - 1), et = T1 / (g - 1);
  // relative frame: u_rel from 0 to U
  double K = ((et - eb) * g / Pr + 0.5 * U * U) / U;
  // With constant viscosity the energy balance makes internal energy a quadratic in velocity, and
  // K is chosen so that it meets both walls. With the defaults K = 1.4722; at ur = 1 the energy is
  // 2.5 + 0.5143 * 0.9722 = 3, so T = 1.2.
  auto Trel = [&](double ur) { return (g - 1) * (eb + Pr / g * (K * ur - 0.5 * ur * ur)); };
  // zero mass flux frame: c = int rho u / int rho, rho = 1/T, u_rel = U eta
  double a = 0, b = 0;
  // Simpson's rule over 2000 intervals, an even number as the 1, 4, 2, ..., 4, 1 weights need. The
  // common factor h / 3 is left out because only the ratio a / b is used.
  for (int i = 0; i <= 2000; i++) {
    double eta = i / 2000.0, w = (i == 0 || i == 2000) ? 1 : (i % 2 ? 4 : 2);
    a += w * U * eta / Trel(U * eta), b += w / Trel(U * eta);
  }
  // Subtracting the mass-mean velocity leaves no net mass flux through a section, which the closed
  // symmetry planes at the x ends require. The walls then move in opposite directions, still U
  // apart.
  double c = a / b, ub = -c, ut = U - c;
  printf("frame %g: walls %g %g\n", c, ub, ut);
  auto t0 = std::chrono::steady_clock::now();
  // Midpoint-rule integral of rho * u from the floor up to y. It vanishes at y = 0 by definition
  // and at y = H, up to quadrature error, through the choice of c.
  auto psi = [&](double y) {
    double sum = 0; int m = 200;
    for (int i = 0; i < m; i++) { double yy = (i + 0.5) * y / m; sum += (ub + U * yy / H) / Trel(U * yy / H) * y / m; }
    return sum;
  };
  bool ramp = getenv("RAMP") != nullptr;
  // The x cell count is NX * n / 4 in integers, so the cell shape holds as NN is refined: the
  // defaults give 8 * 16 / 4 = 32 cells along L = 4, and a depth of 4 / 16 = 0.25.
  tMesh *mesh = Slab((getenv("NX") ? atoi(getenv("NX")) : 8) * n / 4, n, L, H, (getenv("DZ") ? atof(getenv("DZ")) : 4) * H / n, [&](const tXyz &x, double *w) {
    double eta = x[1] / H, T = Trel(U * eta), rho = 1.0 / T;
    double d = std::fmin(x[0], L - x[0]), sx = 1, dsx = 0;
    // RAMP brings the x velocity smoothly to zero within a distance H of each end, so the start
    // does not drive gas into the symmetry planes. dsx is the x derivative of sx, with its sign
    // flipped in the right half, where d falls as x grows.
    if (ramp && d < H) { sx = std::pow(std::sin(M_PI * d / (2 * H)), 2); dsx = M_PI / (2 * H) * std::sin(M_PI * d / H) * (x[0] < L / 2 ? 1 : -1); }
    // The y velocity makes the ramped flow satisfy steady continuity: the x derivative of rho * u
    // is dsx * rho * u, and the y derivative of -dsx * psi cancels it. As psi vanishes at both
    // walls, nothing crosses them.
    w[0] = rho, w[1] = sx * (ub + U * eta), w[2] = -dsx * psi(x[1]) / rho, w[3] = 0, w[4] = 1.0;
  });
  tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY},
              Solver_StepEuler, mu, lam, [&](tBoundSide *s) {
                Sides_SetMoving(s, 3, ub, 0, 0, T0);
                Sides_SetMoving(s, 4, ut, 0, 0, T1);
              });
  ASSERT_TRUE(r.ready());
  // An empty ORDER2 counts as unset. The reconstruction has to be attached before the first step,
  // together with the integrator that replaces the first-order one.
  if (getenv("ORDER2") && *getenv("ORDER2")) { ASSERT_EQ(LinRecon_Attach(r.solver), 1); r.solver->integrate = Solver_StepEulerCauchy; }
  // With H = 1, dividing by n * n multiplies by the squared cell height, so rates that grow as 1 /
  // h^2 print about the same scaled number for each NN.
  printf("rates: momentum %g heat %g (times h^2: %g %g), dt limit %g\n", r.sound->rateMomentum, r.sound->rateHeat, r.sound->rateMomentum / (n * n), r.sound->rateHeat / (n * n), ViscousSound_TimeLimit(r.sound));
  auto exact = [&](double y, double *u, double *T) {
    *u = ub + U * y / H;
    *T = Trel(U * y / H);
  };
  int steps = 0;
  // The added 0.1 keeps the last report in despite rounding: by default the reports fall at t = 2
  // and 6.
  for (double tEnd = 2; tEnd < (getenv("TT") ? atof(getenv("TT")) : 6.0) + 0.1; tEnd += 4) {
    r.solver->target = tEnd;
    // VONLY advances the viscous part alone, so the time must be moved on by hand. These steps are
    // not shortened to meet tEnd, so the last can pass it by up to one dt.
    if (getenv("VONLY")) { while (r.solver->time < tEnd - 1e-12) { double dt = ViscousSound_TimeLimit(r.sound); r.viscousStep(dt); r.solver->time += dt; steps++; } }
    else while (r.solver->time < tEnd - 1e-12) { r.step(); steps++; }
    double eu = 0, eT = 0, Tmin = 1e9, Tmax = -1e9, mean = 0; int cnt = 0;
    for (size_t i = 0; i < r.centre.size(); i++) {
      // Only a strip around mid-length is compared, because the flow has to turn round at the
      // closed ends and the analytic profile does not hold there.
      if (std::fabs(r.centre[i][0] - L / 2) > 0.25) continue;
      const double *q = r.solver->elems[i].state;
      // The state is conservative: density, momentum, total energy. Taking off the kinetic part
      // and dividing by density gives internal energy, and (g - 1) times that is T, as p = rho * T
      // here.
      double u = q[1] / q[0], T = (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) / q[0] * (g - 1);
      double ua, Ta;
      exact(r.centre[i][1], &ua, &Ta);
      eu = std::fmax(eu, std::fabs(u - ua));
      mean += (u - ua), cnt++;
      eT = std::fmax(eT, std::fabs(T - Ta));
      Tmin = std::fmin(Tmin, Ta), Tmax = std::fmax(Tmax, Ta);
    }
    {
      // Signed errors are summed per height and divided by the count in l[2], so scatter between
      // tetrahedra of one layer cancels and the systematic error remains.
      std::map<long, std::array<double, 4>> layer;
      for (size_t i = 0; i < r.centre.size(); i++) {
        if (std::fabs(r.centre[i][0] - L / 2) > 0.5) continue;
        const double *q = r.solver->elems[i].state;
        double u = q[1] / q[0], T = (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) / q[0] * (g - 1);
        double ua, Ta;
        exact(r.centre[i][1], &ua, &Ta);
        // Keys are heights in units of 1e-6, which merges centroids that differ only by rounding.
        // BIN groups whole cell rows under their lower edge: with n = 16, y = 0.40 gives 6 *
        // 1000000 / 16 = 375000, printed as 0.3750.
        auto &l = layer[getenv("BIN") ? (long)std::floor(r.centre[i][1] * n) * 1000000 / n : std::lround(r.centre[i][1] * 1e6)];
        l[0] += u - ua, l[1] += T - Ta, l[2] += 1;
      }
      double lu = 0, lT = 0;
      for (auto &kv : layer) lu = std::fmax(lu, std::fabs(kv.second[0] / kv.second[2])), lT = std::fmax(lT, std::fabs(kv.second[1] / kv.second[2]));
      if (getenv("PROF") && std::fabs(tEnd - atof(getenv("PROF"))) < 0.01) for (auto &kv : layer) printf("   y %.4f du %.5f dT %.5f\n", kv.first * 1e-6, kv.second[0] / kv.second[2], kv.second[1] / kv.second[2]);
      printf("layers %zu: u err %.4g, T err %.4g (%.4g) | ", layer.size(), lu / U, lT, lT / 0.1938);
    }
    {
      double W = 0, Q = 0, F = 0;
      for (int32_t k = 0; k < r.sound->nRows; k++) {
        const tSoundRow &row = r.sound->rows[k];
        // W sums wall velocity times force over the moving-wall points. F takes only the lid, the
        // wall with positive x velocity, over a strip of length 1; a point on the strip's edge
        // counts half, as half of its share lies outside.
        if (row.kind == SIDE_MOVING) { W += SoundOp_Dot3(row.side->wall.velocity, r.sound->sum[row.rank]); if (row.side->wall.velocity[0] > 0 && std::fabs(row.info->point->x - L / 2) < 0.5 + 1e-9) F += r.sound->sum[row.rank][0] * (std::fabs(std::fabs(row.info->point->x - L / 2) - 0.5) < 1e-9 ? 0.5 : 1.0); }
        if (row.holdsEps) Q += r.sound->heatOut[k];
      }
      // The walls carry opposite forces tau * A and differ in speed by U, so their power is U *
      // tau * A, which in steady state leaves as heat. The defaults give A = 4 * 0.25 = 1 and a
      // power of 0.05.
      double A = L * (getenv("DZ") ? atof(getenv("DZ")) : 4) * H / n, tau = mu * U / H;
      printf("W %.6g Q %.6g analytic %.6g; middle top force %.6g analytic %.6g\n", W, Q, U * tau * A, F, tau * 1.0 * (getenv("DZ") ? atof(getenv("DZ")) : 4) * H / n);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("mean %.4f ", mean / cnt); printf("t %g steps %d: u err %.4g of U, T err %.4g (range %.4g: %.4g)  %.1f s\n", tEnd, steps, eu / U, eT, Tmax - Tmin, eT / (Tmax - Tmin), secs);
  }
}

}  // namespace
namespace {
// Heats gas at rest through the lid while the floor holds T0, starting from the linear steady
// profile, so the printed error is what the discrete operator adds over time.
TEST(Explore, Conduction) {
  const double H = 1, L = 1, g = 1.4, lam = 0.1, q = 0.05, T0 = 1.0;
  int n = getenv("NN") ? atoi(getenv("NN")) : 8;
  double dz = (getenv("DZ") ? atof(getenv("DZ")) : 4) * H / n;
  int nx = getenv("NX") ? atoi(getenv("NX")) : 2;
  // The flux q equals lam times the gradient of T / (g - 1), so T rises by 0.4 * 0.05 / 0.1 = 0.2
  // over the height.
  auto Ta = [&](double y) { return T0 + (g - 1) * q * y / lam; };
  tMesh *mesh = Slab(nx, n, L, H, dz, [&](const tXyz &x, double *w) {
    w[0] = 1.0 / Ta(x[1]), w[1] = w[2] = w[3] = 0, w[4] = 1.0;
  });
  tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY},
              Solver_StepEuler, 0.0, lam, [&](tBoundSide *s) {
                Sides_SetIsothermal(s, 3, T0);
                Sides_SetHeatFlux(s, 4, q);
              });
  ASSERT_TRUE(r.ready());
  double e0 = r.totals()[3], sumIn = 0;
  // The heat shared out over the boundary rows must add up to q times the lid area: with n = 8,
  // 0.05 * 1 * 0.5 = 0.025.
  for (int32_t k = 0; k < r.sound->nRows; k++) sumIn += r.sound->heatIn[k];
  printf("heat in %.12g, q A %.12g\n", sumIn, q * L * dz);
  for (double tEnd = 5; tEnd < 30.1; tEnd += 5) {
    r.solver->target = tEnd;
    while (r.solver->time < tEnd - 1e-12) r.step();
    double err = 0, top = 0; int nt = 0;
    for (size_t i = 0; i < r.centre.size(); i++) {
      const double *s = r.solver->elems[i].state;
      double T = (s[4] - 0.5 * (s[1] * s[1] + s[2] * s[2] + s[3] * s[3]) / s[0]) / s[0] * (g - 1);
      err = std::fmax(err, std::fabs(T - Ta(r.centre[i][1])));
    }
    double area = L * dz;
    if (tEnd > 29) {
      std::map<long, std::array<double, 3>> lay;
      for (size_t i = 0; i < r.centre.size(); i++) {
        const double *s = r.solver->elems[i].state;
        double T = (s[4] - 0.5 * (s[1] * s[1] + s[2] * s[2] + s[3] * s[3]) / s[0]) / s[0] * (g - 1);
        auto &l = lay[std::lround(r.centre[i][1] * 1e6)];
        l[0] += T - Ta(r.centre[i][1]); l[1] += 1;
      }
      for (auto &kv : lay) printf("  y %.4f dT %.5f\n", kv.first * 1e-6, kv.second[0] / kv.second[1]);
    }
    // The isothermal floor lets heat out while the lid feeds it in, so the stored energy changes
    // by the difference of the two; q A t is the lid's part alone.
    printf("t %g: T err %.4g of rise %.4g (%.4g); energy in %.6g, q A t %.6g\n", tEnd, err, Ta(H) - T0, err / (Ta(H) - T0), r.totals()[3] - e0, q * area * tEnd);
  }
}
}  // namespace
namespace {
// Applies the viscous operator once to a linear velocity profile, without time steps. Such a field
// should be reproduced at the points, and its constant stress should leave no net force on a cell.
TEST(Explore, LinearShear) {
  const double H = 1, L = 4, U = 1, mu = 0.05;
  int n = 8;
  double dz = (getenv("DZ") ? atof(getenv("DZ")) : 1) * H / n;
  int nx = getenv("NX") ? atoi(getenv("NX")) : 32;
  tMesh *mesh = Slab(nx, n, L, H, dz, [&](const tXyz &x, double *w) {
    w[0] = 1.0, w[1] = -0.5 + U * x[1] / H, w[2] = w[3] = 0, w[4] = 1.0;
  });
  tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY},
              Solver_StepEuler, mu, 0.0, [&](tBoundSide *s) {
                Sides_SetMoving(s, 3, -0.5, 0, 0, 0);
                Sides_SetMoving(s, 4, 0.5, 0, 0, 0);
              });
  ASSERT_TRUE(r.ready());
  // The order matters: the cell states go to the dual mesh first, then into the operator's field,
  // and only then is the operator applied. Capture keeps its output off the console.
  Capture([&] {
    ViscStep_ToDual(r.visc);
    SoundOp_LoadCells(r.sound);
    SoundOp_Apply(r.sound, r.sound->mu, r.sound->lambda, 1);
  });
  // reconstructed velocities: field at cell ranks
  double rec = 0, pts = 0, force = 0;
  for (uint32_t j = 0; j < r.solver->nElems; j++) {
    // Cells are stored in the operator's arrays by rank, not by element number; field and sum need
    // this translation, whereas cellOut is indexed by element.
    uint32_t rk = r.sound->cellRank[j];
    if (std::fabs(r.centre[j][0] - L / 2) > 1) continue;
    double ua = -0.5 + U * r.centre[j][1] / H;
    rec = std::fmax(rec, std::fabs(r.sound->field[rk][0] - ua));
    force = std::fmax(force, std::fabs(r.sound->cellOut[j][0]));
  }
  for (int32_t k = 0; k < r.sound->nRows; k++) {
    const tSoundRow &row = r.sound->rows[k];
    double ua = -0.5 + U * row.info->point->y / H;
    if (std::fabs(row.info->point->x - L / 2) > 1) continue;
    double d = std::fabs(r.sound->field[row.rank][0] - ua);
    // Prints a row each time it beats the worst error so far, so the last row printed is the worst
    // one.
    if (d > pts) { pts = d; printf("row kind %d nHeld %d at %g %g %g: u %g ua %g\n", row.kind, row.nHeld, row.info->point->x, row.info->point->y, row.info->point->z, r.sound->field[row.rank][0], ua); }
  }
  // The force scale is the wall stress on one cell's x-z face: by default 0.05 * 0.125 * 0.125,
  // about 7.8e-4.
  printf("recon err %g, boundary point err %g, largest cell force %g (tau A ~ %g)\n", rec, pts, force, mu * U / H * (L / nx) * dz);
}
}  // namespace
namespace {
// Starts both walls suddenly in opposite directions beside gas at rest and compares the growing
// shear layers with the error-function solution.
TEST(Explore, Stokes) {
  const double H = 1, L = 4, U = 0.2, mu = getenv("MU") ? atof(getenv("MU")) : 0.05;
  int n = getenv("NN") ? atoi(getenv("NN")) : 16;
  tMesh *mesh = Slab(n / 4 * 4, n, L, H, 4 * H / n, [&](const tXyz &, double *w) {
    w[0] = 1.0, w[1] = w[2] = w[3] = 0, w[4] = 1.0;
  });
  tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY},
              Solver_StepEuler, mu, getenv("LAM") ? atof(getenv("LAM")) : 0.0, [&](tBoundSide *s) {
                Sides_SetMoving(s, 3, U / 2, 0, 0, 0);
                Sides_SetMoving(s, 4, -U / 2, 0, 0, 0);
              });
  ASSERT_TRUE(r.ready());
  if (getenv("ORDER2") && *getenv("ORDER2")) { ASSERT_EQ(LinRecon_Attach(r.solver), 1); r.solver->integrate = Solver_StepEulerCauchy; }
  int steps = 0;
  for (double frac : {0.125, 0.25}) {
    // Density is 1, so nu equals mu. With mu = 0.05 the two times are 0.0625^2 / 0.05 = 0.078 and
    // 0.125^2 / 0.05 = 0.3125.
    double tEnd = std::pow(frac * H / 2, 2) / mu;  // 2 sqrt(nu t) = frac H
    r.solver->target = tEnd;
    while (r.solver->time < tEnd - 1e-12) { r.step(); steps++; }
    double d = 2 * std::sqrt(mu * tEnd), err = 0;
    std::map<long, std::array<double, 3>> lay;
    for (size_t i = 0; i < r.centre.size(); i++) {
      if (std::fabs(r.centre[i][0] - L / 2) > 0.5) continue;
      const double *q = r.solver->elems[i].state;
      // Adds the half-space solutions of the two walls, which holds while the layers are thin: at
      // delta = 0.25 H one wall's layer reaches the other only as erfc(4), about 1.5e-8.
      double y = r.centre[i][1], ua = U / 2 * (std::erfc(y / d) - std::erfc((H - y) / d));
      err = std::fmax(err, std::fabs(q[1] / q[0] - ua));
      auto &l = lay[(long)std::floor(y * n)];
      l[0] += q[1] / q[0] - ua, l[1] += 1;
    }
    double le = 0;
    for (auto &kv : lay) le = std::fmax(le, std::fabs(kv.second[0] / kv.second[1]));
    printf("delta %g H: t %g steps %d: cell max err %.4g of U/2, row-mean err %.4g\n", frac, tEnd, steps, err / (U / 2), le / (U / 2));
  }
}
}  // namespace
namespace {
// A solver run with an index from centroid, rounded to 1e-6, to element number. It lets cells of
// two boxes of different length be paired by place, since their element numbers differ.
struct tPulse {
  std::unique_ptr<tSoundRun> r;
  std::map<std::array<long, 3>, uint32_t> at;
};
// Sets a small pressure pulse at L / 2 in a channel one cell wide from x0 to x1. The spacing
// follows from L / n and not from the channel's own length, so a short and a long channel have
// matching cells.
void MakePulse(tPulse &P, double x0, double x1, int n, double u0, double L, double w, double eps, bool order2) {
  const double g = 1.4;
  double h = L / n;
  // Rounded rather than cut off, since a quotient a hair below a whole number would lose a cell.
  // With L = 4 and n = 200 the channel from -4 to 8 gets 12 / 0.02 = 600 cells.
  int cells = (int)std::lround((x1 - x0) / h);
  tLatticeBox box = {cells + 1, 2, 2, x0, x1, 0.0, h, 0.0, h, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  Mesh_SetInitialState(mesh, 1, u0, 0, 0, 1, 1.4);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    tXyz c = CentroidOf(e);
    double dp = eps * std::exp(-std::pow((c[0] - L / 2) / w, 2));
    // Density follows pressure isentropically, so the pulse carries sound waves only and leaves no
    // entropy spot drifting with u0.
    e->p = 1 + dp, e->rho = std::pow(1 + dp, 1 / g);
  }
  // Both ends are listed as walls only to be turned into far-field sides by the callback, with the
  // same undisturbed state as the gas.
  P.r.reset(new tSoundRun(mesh, {SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY}, Solver_StepRK4, 0.0, 0.0, [&](tBoundSide *s) {
    Sides_SetFarField(s, 1, 1, u0, 0, 0, 1, 1.4);
    Sides_SetFarField(s, 2, 1, u0, 0, 0, 1, 1.4);
  }));
  if (order2) LinRecon_Attach(P.r->solver);
  for (uint32_t k = 0; k < P.r->solver->nElems; k++) {
    const tXyz &c = P.r->centre[k];
    P.at[{std::lround(c[0] * 1e6), std::lround(c[1] * 1e6), std::lround(c[2] * 1e6)}] = k;
  }
}
// The factor 0.4 is g - 1 for g = 1.4, so this holds only for runs with that gas.
double Pressure(const double *q) { return (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * 0.4; }
// Measures what the far-field sides reflect: the same pulse runs in a box of length L and in one
// three times as long, and the pressure difference in the shared cells is the effect of the nearer
// ends.
TEST(Explore, FarField) {
  const double L = 4, eps = 1e-3, u0 = getenv("U0") ? atof(getenv("U0")) : 0.0, w = 0.2;
  int n = getenv("NN") ? atoi(getenv("NN")) : 200;
  bool o2 = getenv("ORDER2") && *getenv("ORDER2");
  tPulse A, B;
  MakePulse(A, 0, L, n, u0, L, w, eps, o2);
  MakePulse(B, -L, 2 * L, n, u0, L, w, eps, o2);
  // Time for the slower wave, at speed c - |u0|, to travel from the centre past the end by three
  // pulse widths; |u0| must stay below c. At u0 = 0 this is 2.6 / 1.183 = 2.2, and the long box's
  // own echoes would need about 10 / 1.183 = 8.5 to come back.
  double c = std::sqrt(1.4), tGone = (L / 2 + 3 * w) / (c - std::fabs(u0));
  double amp = 0, worst = 0, tail = 0, rmin = 0, rplus = 0;
  for (double t = 0.25; t < tGone + 2; t += 0.25) {
    A.r->solver->target = B.r->solver->target = t;
    while (A.r->solver->time < t - 1e-12) A.r->step();
    while (B.r->solver->time < t - 1e-12) B.r->step();
    for (auto &kv : A.at) {
      // The lookup with at() throws when the long box has no cell at that place, so a mismatch of
      // the two lattices cannot pass unnoticed.
      double pa = Pressure(A.r->solver->elems[kv.second].state), pb = Pressure(B.r->solver->elems[B.at.at(kv.first)].state);
      if (t < 1) amp = std::fmax(amp, std::fabs(pb - 1));
      if (getenv("RMINUS") && std::fabs(t - 1.0) < 0.01) {
        const double *q = B.r->solver->elems[B.at.at(kv.first)].state;
        double x = kv.first[0] * 1e-6, ub = q[1] / q[0] - u0, cc = std::sqrt(1.4);
        // In a weak right-running wave at density 1 the velocity disturbance equals p / c. In the
        // right half u - p/c should therefore nearly vanish, while u + p/c shows the wave itself.
        if (x > L / 2) rmin = std::fmax(rmin, std::fabs(ub - (pb - 1) / cc)), rplus = std::fmax(rplus, std::fabs(ub + (pb - 1) / cc));
      }
      if (t > tGone) worst = std::fmax(worst, std::fabs(pa - pb));
      if (getenv("SHOW") && std::fabs(t - atof(getenv("SHOW"))) < 0.01) printf("   x %.4f dp %.3e p %.3e\n", kv.first[0] * 1e-6, pa - pb, pa - 1);
      else tail = std::fmax(tail, std::fabs(pa - pb));
    }
  }
  if (getenv("RMINUS")) printf("right half at t 1: |u - p/c| %.3g, |u + p/c| %.3g\n", rmin, rplus);
  printf("u0 %g n %d order2 %d: amplitude %.4g, after %.3g: largest difference from the unbounded run %.4g (%.3g%%); while passing %.3g (%.3g%%)\n", u0, n, o2, amp, tGone, worst, 100 * worst / amp, tail, 100 * tail / amp);
}
}  // namespace
#include "gmshgrid.h"
namespace {
// A box of gmsh tetrahedra, sides by plane: 1 x min, 2 x max, 3 y min, 4 y max, 5 z faces.
tMesh *GmshBoxSides(const std::string &dir, double Lx, double Ly, double Lz, double lc) {
  char geo[1024];
  // All six faces share one physical number here; the loop below tells them apart by position, so
  // the numbering of the box's faces does not matter.
  snprintf(geo, sizeof geo,
           "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, %g, %g, %g};\n"
           "Physical Surface(\"all\", 1) = {1, 2, 3, 4, 5, 6};\nPhysical Volume(\"gas\", 1) = {1};\n"
           "Mesh.CharacteristicLengthMin = %g; Mesh.CharacteristicLengthMax = %g;\n",
           Lx, Ly, Lz, lc, lc);
  Test_WriteFile(dir + "/box.geo", geo);
  tMesh *mesh = Test_GmshMesh(dir, "box.geo");
  if (!mesh) return nullptr;
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    auto on = [&](int a, double v) {
      // Indexing from x reads y and z as the next two members of the point. All three corners must
      // lie on the plane within 1e-9, which keeps out triangles that merely touch it.
      for (int k = 0; k < 3; k++)
        if (std::fabs((&t->vertex[k]->x)[a] - v) > 1e-9) return false;
      return true;
    };
    t->side = on(0, 0) ? 1 : on(0, Lx) ? 2 : on(1, 0) ? 3 : on(1, Ly) ? 4 : 5;
  }
  return mesh;
}
// The Couette comparison on an unstructured mesh, with the reconstruction always attached. The
// profile and the zero-flux frame are derived as in the lattice test.
TEST(Explore, GmshCouette) {
  const double H = 1, L = 4, U = 1, T0 = 1, T1 = 1.2, mu = 0.05, Pr = 0.72, g = 1.4, lam = g * mu / Pr;
  double lc = getenv("LC") ? atof(getenv("LC")) : 0.125, dz = getenv("DZ") ? atof(getenv("DZ")) : 0.25;
  std::string dir = Test_TempDir("gmshcouette");
  tMesh *mesh = GmshBoxSides(dir, L, H, dz, lc);
  ASSERT_NE(mesh, nullptr);
  double eb = T0 / (g - 1), et = T1 / (g - 1);
  double K = ((et - eb) * g / Pr + 0.5 * U * U) / U;
  auto Trel = [&](double ur) { return (g - 1) * (eb + Pr / g * (K * ur - 0.5 * ur * ur)); };
  double a = 0, b = 0;
  for (int i = 0; i <= 2000; i++) {
    double eta = i / 2000.0, w = (i == 0 || i == 2000) ? 1 : (i % 2 ? 4 : 2);
    a += w * U * eta / Trel(U * eta), b += w / Trel(U * eta);
  }
  double c = a / b, ub = -c, ut = U - c;
  Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    tXyz x = CentroidOf(e);
    double eta = x[1] / H;
    // The y and z velocities keep the zero set by the uniform state above.
    e->rho = 1 / Trel(U * eta), e->v1 = ub + U * eta, e->p = 1;
  }
  tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY}, Solver_StepEulerCauchy, mu, lam,
              [&](tBoundSide *s) {
                Sides_SetMoving(s, 3, ub, 0, 0, T0);
                Sides_SetMoving(s, 4, ut, 0, 0, T1);
              }, tGasLaw{}, getenv("SEED") ? SOUNDRUN_SEEDS : SOUNDRUN_FACETS);
  // Removed before the assertion, so a run that fails to get ready leaves no directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(r.ready());
  ASSERT_EQ(LinRecon_Attach(r.solver), 1);
  // Flushed at once, so the step limit can be read before a long run; ONLYDT stops here.
  printf("%u tets, dt limit %g, rates %g %g, inviscid waveScale max ...\n", r.solver->nElems, ViscousSound_TimeLimit(r.sound), r.sound->rateMomentum, r.sound->rateHeat); fflush(stdout); if (getenv("ONLYDT")) return;
  int steps = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (double tEnd = 1; tEnd < (getenv("TT") ? atof(getenv("TT")) : 2) + 0.1; tEnd += 1) {
    r.solver->target = tEnd;
    while (r.solver->time < tEnd - 1e-12) { r.step(); steps++; }
    double eu = 0, eT = 0;
    for (size_t i = 0; i < r.centre.size(); i++) {
      if (std::fabs(r.centre[i][0] - L / 2) > 0.5) continue;
      const double *q = r.solver->elems[i].state;
      double u = q[1] / q[0], T = Pressure(q) / q[0];
      double eta = r.centre[i][1] / H;
      eu = std::fmax(eu, std::fabs(u - (ub + U * eta)));
      eT = std::fmax(eT, std::fabs(T - Trel(U * eta)));
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("t %g steps %d: u err %.4g, T err %.4g of range %.4g  %.1f s\n", tEnd, steps, eu / U, eT / 0.1938, 0.1938, secs);
  }
}
}  // namespace
namespace {
// Applies the viscous operator once to an analytic Couette profile and prints what heating rate is
// left in each cell row. The profile is steady, so the rates should be small beside the
// dissipation.
TEST(Explore, AdiabaticRates) {
  const double H = 1, L = 4, U = 1, mu = 0.05, Pr = 0.72, g = 1.4, lam = g * mu / Pr;
  int n = getenv("NN") ? atoi(getenv("NN")) : 8;
  bool adiabatic = !getenv("ISO");
  // K = U makes the energy profile level out at ur = U, so no heat crosses the lid, whose T
  // becomes 0.4 * (2.5 + 0.5143 * 0.5) = 1.103. With ISO set, K is chosen for a lid at 1.2
  // instead.
  double eb = 1 / (g - 1), K = adiabatic ? U : ((1.2 / (g - 1) - eb) * g / Pr + 0.5 * U * U) / U;
  auto Trel = [&](double ur) { return (g - 1) * (eb + Pr / g * (K * ur - 0.5 * ur * ur)); };
  double c = 0.5;
  tMesh *mesh = Slab(n, n, L, H, 4 * H / n, [&](const tXyz &x, double *w) {
    double eta = x[1] / H;
    w[0] = 1 / Trel(U * eta), w[1] = -c + U * eta, w[2] = w[3] = 0, w[4] = 1.0;
  });
  tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY},
              Solver_StepEuler, mu, lam, [&](tBoundSide *s) {
                Sides_SetMoving(s, 3, -c, 0, 0, 1.0);
                // The lid gets 0 for its temperature in the adiabatic case and the profile's own
                // end value otherwise, so wall and initial field agree.
                Sides_SetMoving(s, 4, U - c, 0, 0, adiabatic ? 0.0 : Trel(U));
              });
  ASSERT_TRUE(r.ready());
  Capture([&] {
    ViscStep_ToDual(r.visc);
    SoundOp_LoadCells(r.sound);
    SoundOp_Apply(r.sound, r.sound->mu, r.sound->lambda, 1);
  });
  std::map<long, std::array<double, 2>> lay;
  for (uint32_t j = 0; j < r.solver->nElems; j++) {
    if (std::fabs(r.centre[j][0] - L / 2) > 0.5) continue;
    uint32_t rk = r.sound->cellRank[j];
    double rate = -r.sound->sum[rk][3] * r.solver->elems[j].invVol;  // d(rho E)/dt
    // kinetic: -v . F / V after scatter
    const double *q = r.solver->elems[j].state;
    double kin = 0;
    // Work of the viscous force on the moving cell, per unit volume. Taking it from the total
    // energy rate leaves the internal energy rate.
    for (int a = 0; a < 3; a++) kin += -q[a + 1] / q[0] * r.sound->cellOut[j][a] * r.solver->elems[j].invVol;
    auto &l = lay[(long)std::floor(r.centre[j][1] * n)];
    l[0] += rate - kin, l[1] += 1;
  }
  double diss = mu * U * U / (H * H);
  for (auto &kv : lay) printf("row %ld: internal energy rate %.5g (dissipation scale %.3g)\n", kv.first, kv.second[0] / kv.second[1], diss);
  for (int32_t k = 0; k < r.sound->nRows; k++) {
    const tSoundRow &row = r.sound->rows[k];
    // Keeps the points near mid-length on the z = 0 face, so the same heights are not listed again
    // for the other z plane.
    if (std::fabs(row.info->point->x - L / 2) > 0.3 || row.info->point->z > 0) continue;
    printf("row at y %.3f kind %d holds %d: eps %.5f (analytic %.5f), heat row/lam %.4g\n", row.info->point->y, row.kind, row.holdsEps, r.sound->field[row.rank][3], Trel(U * row.info->point->y) / (g - 1), r.sound->sum[row.rank][3]);
  }
}
}  // namespace
