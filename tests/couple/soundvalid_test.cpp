// The sound physics' walls with given values, its far field and its gas
// laws against analytic solutions, through the library as flowrun steps
// them (the coupled step, second order in space with the integrator ec):
// - Couette flow with viscous heating between moving walls that hold their
//   temperatures (constant viscosity with the Prandtl number's
//   conductivity; Sutherland's law), and beside a moving adiabatic wall;
// - steady conduction at rest between an isothermal wall and a heat-flux
//   wall;
// - Stokes' first problem: walls started impulsively in gas at rest;
// - a pressure pulse leaving through far-field sides (at rest, and with a
//   subsonic flow each way).
// Lattice slabs one cell thick (symmetry faces), and unstructured Gmsh
// meshes where the viscous time limit allows it today (the dual mesh by
// the .poly route). With FLOWCHAIN_VALIDATION_DIR set the tests write their
// profiles there (tools/validation/plots.sh plots them): y, the cells'
// velocity, the analytic one, for Couette the cells' and the analytic
// temperature, and the velocity the stresses see.
//
// Built with FLOWCHAIN_SANITIZE (ten times slower) the runs that pass
// through the same code as another stay out: the Couette flows run at the
// coarse resolution alone, the conduction from the analytic profile, the
// lattice pulses with and without a flow in each order once, Stokes on the
// coarse lattice; the Gmsh runs and the adiabatic wall are the release
// build's (the lattice runs cover their code: far field, moving and held
// walls, the implicit step).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gaslaw.h"
#include "gmshgrid.h"
#include "lattice.h"
#include "linrecon.h"
#include "soundrun.h"
#include "soundfilter.h"

namespace {

const double kGamma = 1.4;

typedef std::function<void(const tXyz &, double *)> tInit;  // rho, v1, v2, v3, p

// The specific internal energy and the temperature (p / rho) of a state.
double EpsOf(const double *q) {
  return (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) / q[0];
}
double TemperatureOf(const double *q) { return (kGamma - 1) * EpsOf(q); }

// Where the profiles go (none: nowhere).
FILE *ProfileFile(const std::string &name) {
  const char *dir = getenv("FLOWCHAIN_VALIDATION_DIR");
  return dir && *dir ? fopen((std::string(dir) + "/" + name).c_str(), "w") : nullptr;
}

// The mesh with its cells' states from init at their centroids.
tMesh *WithStates(tMesh *mesh, const tInit &init) {
  Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, kGamma);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    double w[5];
    init(CentroidOf(e), w);
    e->rho = w[0], e->v1 = w[1], e->v2 = w[2], e->v3 = w[3], e->p = w[4];
  }
  return mesh;
}

// A slab of lattice cubes nx x ny x 1 over [0, L] x [0, H] x [0, dz]: side 1
// x = 0, 2 x = L, 3 y = 0, 4 y = H, 5 the z faces; the state from init.
tMesh *Slab(int nx, int ny, double L, double H, double dz, const tInit &init) {
  tLatticeBox box = {nx + 1, ny + 1, 2, 0.0, L, 0.0, H, 0.0, dz, 1, 2, 5};
  tMesh *mesh = Lattice_Build(&box);
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    double y[3] = {t->vertex[0]->y, t->vertex[1]->y, t->vertex[2]->y};
    if (y[0] == 0.0 && y[1] == 0.0 && y[2] == 0.0) t->side = 3;
    if (y[0] == H && y[1] == H && y[2] == H) t->side = 4;
  }
  return WithStates(mesh, init);
}

// A box [0, Lx] x [0, Ly] x [0, Lz] meshed by gmsh (tetrahedra of size lc),
// with the slab's sides by plane; none when gmsh or gmshimport fails.
tMesh *GmshSlab(const std::string &dir, double Lx, double Ly, double Lz, double lc,
                const tInit &init) {
  char geo[512];
  snprintf(geo, sizeof geo,
           "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, %g, %g, %g};\n"
           "Physical Surface(\"all\", 1) = {1, 2, 3, 4, 5, 6};\n"
           "Physical Volume(\"gas\", 1) = {1};\n"
           "Mesh.CharacteristicLengthMin = %g;\nMesh.CharacteristicLengthMax = %g;\n",
           Lx, Ly, Lz, lc, lc);
  Test_WriteFile(dir + "/slab.geo", geo);
  tMesh *mesh = Test_GmshMesh(dir, "slab.geo");
  if (!mesh) return nullptr;
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    auto on = [&](int axis, double v) {
      for (int k = 0; k < 3; k++)
        if (std::fabs((&t->vertex[k]->x)[axis] - v) > 1e-9) return false;
      return true;
    };
    t->side = on(0, 0) ? 1 : on(0, Lx) ? 2 : on(1, 0) ? 3 : on(1, Ly) ? 4 : 5;
  }
  return WithStates(mesh, init);
}

// Marches the run to time t.
void RunTo(tSoundRun &r, double t) {
  r.solver->target = t;
  tCoupledStep c;
  Capture([&] {
    CoupledStep_Start(&c, r.solver, r.visc, 1, 0, nullptr);
    while (r.solver->time < t - 1e-12) CoupledStep_Run(&c);
    CoupledStep_Finish(&c);
  });
}

// Second order in space with the integrator ec, as "order 2" runs.
void SecondOrder(tSoundRun &r) {
  ASSERT_EQ(LinRecon_Attach(r.solver), 1);
  r.solver->integrate = Solver_StepEulerCauchy;
}

// ---------------------------------------------------------------------------
// Couette flow with viscous heating (F. M. White, Viscous Fluid Flow, 3rd
// ed., McGraw-Hill 2006: Couette flow with dissipation, section 3-3, and
// compressible Couette flow, section 7-2). Between parallel walls at y = 0
// and H sliding at a relative speed U the shear stress tau = mu du/dy and
// the energy flux k dT/dy + mu u du/dy are uniform across; with the
// conductivity k = mu c_p / Pr (the sound physics' heat.cond k / c_v =
// kappa mu / Pr) the second gives, whatever the law mu(T), the
// temperature as a quadratic in the velocity (u measured from the lower
// wall's): eps(u) = eps_b + (Pr / kappa)(K u - u^2 / 2), K fixed by the
// upper wall's temperature (or K = U beside an adiabatic upper wall), and
// the first the profile y(u) = H F(u) / F(U) with F(u) the integral of
// mu(T(u)) from 0 to u (linear for a constant viscosity). The pressure is
// uniform and rho = p / T.
//
// The channel is closed by symmetry sides at x = 0 and 4 H (no periodic
// sides): in a frame where the walls move at -c and U - c with c chosen so
// that the flow carries no mass along the channel, the core is Couette
// flow (Galilean invariance) and the closed ends disturb only the first
// channel heights (as exp(-pi x / H)); the profiles are sampled within H /
// 4 of the middle, where that is below 0.1% of their ranges. The run starts
// from the analytic state and marches to t = 0.4 H^2 rho / mu, by when the
// waves from the ends have died down: at 16 cells across the errors then
// lie within 0.05% of U and of the temperature's range of their values at
// t = 2 H^2 rho / mu.
struct tCouette {
  double U, epsB, K, prOverGamma, c, H;
  std::vector<double> u, y;  // the profile y(u) at nodes of u (relative frame)
  std::function<double(double)> mu;  // viscosity of a temperature
  double eps(double ur) const { return epsB + prOverGamma * (K * ur - 0.5 * ur * ur); }
  double T(double ur) const { return (kGamma - 1) * eps(ur); }
  // The analytic lab-frame velocity and temperature at height y.
  void at(double yy, double *v, double *temperature) const {
    size_t lo = 0, hi = y.size() - 1;
    while (hi - lo > 1) {
      size_t mid = (lo + hi) / 2;
      (y[mid] <= yy ? lo : hi) = mid;
    }
    double f = (yy - y[lo]) / (y[hi] - y[lo]), ur = u[lo] + f * (u[hi] - u[lo]);
    *v = ur - c;
    *temperature = T(ur);
  }
};

// T0 the lower wall's temperature, T1 the upper's (0: adiabatic), Pr the
// Prandtl number, mu the law.
tCouette MakeCouette(double U, double T0, double T1, double Pr, double H,
                     const std::function<double(double)> &mu) {
  tCouette a;
  a.U = U, a.H = H, a.mu = mu, a.prOverGamma = Pr / kGamma;
  a.epsB = T0 / (kGamma - 1);
  a.K = T1 > 0 ? ((T1 / (kGamma - 1) - a.epsB) / a.prOverGamma + 0.5 * U * U) / U : U;
  const int n = 4000;  // Simpson's rule over the velocity
  double F = 0, mass = 0, momentum = 0;
  a.u.push_back(0), a.y.push_back(0);
  for (int i = 0; i < n; i++) {
    double u0 = U * i / n, u1 = U * (i + 1) / n, um = 0.5 * (u0 + u1), du = u1 - u0;
    auto g = [&](double v) { return mu(a.T(v)); };
    F += du / 6 * (g(u0) + 4 * g(um) + g(u1));
    // rho dy = (1 / T) (mu / tau) du: the mass flux of u and of 1.
    auto w = [&](double v) { return mu(a.T(v)) / a.T(v); };
    mass += du / 6 * (w(u0) + 4 * w(um) + w(u1));
    momentum += du / 6 * (u0 * w(u0) + 4 * um * w(um) + u1 * w(u1));
    a.u.push_back(u1), a.y.push_back(F);
  }
  for (double &v : a.y) v *= H / F;
  a.c = momentum / mass;
  return a;
}

// The velocity the stresses see at every cell: the filtered reconstruction
// with the moving walls' share (soundfilter.h), three components a cell.
std::vector<double> SeenVelocity(const tSoundRun &r) {
  uint32_t n = r.solver->nElems;
  std::vector<double> in(3 * n), out(3 * n);
  for (uint32_t j = 0; j < n; j++)
    for (int a = 0; a < 3; a++) in[3 * j + a] = r.solver->elems[j].state[a + 1] / r.solver->elems[j].state[0];
  SoundFilter_Gather(r.sound, in.data(), out.data());
  SoundFilter_AddBias(r.sound, out.data());
  return out;
}

struct tProfileError {
  double u, T;  // largest cell errors, of U and of the temperature's range
  double seen;  // largest error of the velocity the stresses see, of U
};

// The run against the analytic profiles over the cells within H / 4 of the
// channel's middle (written to file when there is one).
tProfileError CouetteError(const tSoundRun &r, const tCouette &a, double L, FILE *file) {
  double eu = 0, eT = 0, es = 0, Tlo = HUGE_VAL, Thi = -HUGE_VAL;
  std::vector<double> seen = SeenVelocity(r);
  for (size_t i = 0; i < r.centre.size(); i++) {
    if (std::fabs(r.centre[i][0] - L / 2) > a.H / 4) continue;
    const double *q = r.solver->elems[i].state;
    double v, T;
    a.at(r.centre[i][1], &v, &T);
    eu = std::fmax(eu, std::fabs(q[1] / q[0] - v));
    es = std::fmax(es, std::fabs(seen[3 * i] - v));
    eT = std::fmax(eT, std::fabs(TemperatureOf(q) - T));
    Tlo = std::fmin(Tlo, T), Thi = std::fmax(Thi, T);
    if (file)
      fprintf(file, "%.6f %.8f %.8f %.8f %.8f %.8f\n", r.centre[i][1], q[1] / q[0], v,
              TemperatureOf(q), T, seen[3 * i]);
  }
  return tProfileError{eu / a.U, eT / (Thi - Tlo), es / a.U};
}

// One Couette run: n cells across H, the lower wall at T0, the upper at T1
// (0: adiabatic), the viscosity rmi or the law, the conductivity from Pr.
struct tCouetteCase {
  const char *name;
  double T0, T1;
  tGasLaw law;
  double rmi;     // the constant viscosity (a law's case: 0)
  double length;  // of the channel, in H
  double time;    // of the run, in H^2 rho / mu at mid-channel
};

// With implicit, the viscous step of "viscous implicit" (soundimplicit.h);
// with lc, on a Gmsh slab of tetrahedra of that size (0.25 H thick; the
// dual mesh by the .poly route) in place of the lattice.
tProfileError RunCouette(const tCouetteCase &k, int n, const char *dataName, bool implicit = false,
                         double lc = 0) {
  const double H = 1, L = k.length * H, U = 1, Pr = k.law.prandtl;
  std::function<double(double)> mu = [&](double) { return k.rmi; };
  if (k.law.viscosity == GAS_SUTHERLAND) {
    double scale = GasLaw_SutherlandScale(&k.law), S = k.law.sutherland;
    mu = [scale, S](double T) { return GasLaw_Sutherland(scale, S, T); };
  }
  tCouette a = MakeCouette(U, k.T0, k.T1, Pr, H, mu);
  auto init = [&](const tXyz &x, double *w) {
    double v, T;
    a.at(x[1], &v, &T);
    w[0] = 1 / T, w[1] = v, w[2] = w[3] = 0, w[4] = 1;
  };
  tMesh *mesh = nullptr;
  if (lc > 0) {
    std::string dir = Test_TempDir("couettegmsh");
    mesh = GmshSlab(dir, L, H, 0.25 * H, lc, init);
    std::filesystem::remove_all(dir);
    if (!mesh) return tProfileError{NAN, NAN, NAN};
  } else {
    mesh = Slab((int)std::lround(n * k.length / 4), n, L, H, 4 * H / n, init);
  }
  const double ub = -a.c, ut = U - a.c;
  tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY}, nullptr,
              k.rmi, 0.0,
              [&](tBoundSide *s) {
                Sides_SetMoving(s, 3, ub, 0, 0, k.T0);
                Sides_SetMoving(s, 4, ut, 0, 0, k.T1);
              },
              k.law, lc > 0 ? SOUNDRUN_FACETS : SOUNDRUN_SEEDS);
  if (implicit) r.remakeImplicit(k.rmi, 0.0, &k.law);
  if (!r.ready()) return tProfileError{NAN, NAN, NAN};
  SecondOrder(r);
  double rho = 1 / a.T(0.5 * U), muMid = mu(a.T(0.5 * U));
  RunTo(r, k.time * H * H * rho / muMid);
  FILE *file = dataName ? ProfileFile(dataName) : nullptr;
  tProfileError e = CouetteError(r, a, L, file);
  if (file) fclose(file);
  printf("%s%s, %d cells across: velocity within %.3f%% of U (as the stresses see it %.3f%%), "
         "temperature within %.3f%% of its range (walls at %.4f and %.4f)\n",
         k.name, implicit ? " (implicit step)" : "", n, 100 * e.u, 100 * e.seen, 100 * e.T, ub, ut);
  return e;
}

#if FLOWCHAIN_SANITIZE
const bool kFine = false;
#else
const bool kFine = true;
#endif

// The goal: within 1% at 16 cells across, the velocity as the
// stresses see it (the filtered reconstruction, soundfilter.h: the cells'
// own values carry the first-order flux's grid-scale pattern, which the
// filter keeps out of the stresses, of some h |du/dy| / 5: 2.6% of U at 8
// cells across, 1.4% at 16). Second order: the seen velocity's and the
// temperature's errors fall with h^2 (at 8 cells across within 1.5% and
// 2%), the pattern's with h. The 16 cells across run with the implicit
// viscous step (its time step the inviscid one's, a third of the run's
// time), which must give the explicit step's profiles within the
// discretisation error: at 8 cells across both.
TEST(SoundValid, CouetteFlowWithHeatingBetweenIsothermalMovingWalls) {
  tGasLaw law = {GAS_CONSTANT, 0, 0, 0, 0.72};  // heat.cond = kappa rmi / Pr
  tCouetteCase k = {"Couette, constant viscosity, Pr 0.72", 1.0, 1.2, law, 0.05, 4, 0.5};
  tProfileError coarse = RunCouette(k, 8, kFine ? nullptr : "couette.dat");
  EXPECT_LT(coarse.seen, 0.015);
  EXPECT_LT(coarse.T, 0.02);
  EXPECT_LT(coarse.u, 0.04);
  if (!kFine) return;
  tProfileError coarseI = RunCouette(k, 8, nullptr, true);
  EXPECT_LT(coarseI.seen, 0.015);
  EXPECT_LT(coarseI.T, 0.02);
  EXPECT_NEAR(coarseI.seen, coarse.seen, 0.005);
  tProfileError fine = RunCouette(k, 16, "couette.dat", true);
  EXPECT_LT(fine.seen, 0.01);
  EXPECT_LT(fine.T, 0.01);
  EXPECT_LT(fine.seen, coarse.seen / 2);
  EXPECT_LT(fine.T, coarse.T);
  EXPECT_LT(fine.u, coarse.u * 0.7);
}

// The same on a Gmsh slab of tetrahedra of H / 8 (the implicit step: the
// explicit one's limit on these tetrahedra makes the run 150 s long): the
// seen velocity within 1% and the temperature within 2% as on the lattice
// at 8 cells across (0.72% and 0.57%; the cells' own velocities within
// 4.7%, the grid-scale pattern on tetrahedra of every shape).
TEST(SoundValid, CouetteFlowWithHeatingOnAGmshSlab) {
  if (!kFine) GTEST_SKIP() << "the release build's: the lattice Couette flows cover its code";
  tGasLaw law = {GAS_CONSTANT, 0, 0, 0, 0.72};
  tCouetteCase k = {"Couette on Gmsh tetrahedra of H / 8", 1.0, 1.2, law, 0.05, 4, 0.5};
  tProfileError e = RunCouette(k, 8, "couette-gmsh.dat", true, 1.0 / 8);
  EXPECT_LT(e.seen, 0.01);
  EXPECT_LT(e.T, 0.02);
}

// Sutherland's law (air's S / T_ref = 0.4 at T_ref = 1) with Pr 0.72,
// walls at T 1 and 2: the viscosity rises by 65% across and the velocity
// profile bends. At 8 cells across (explicit) the seen velocity within 1%
// and the temperature within 1.2% (the bent profile's curvature error), at
// 12 (the implicit step, whose operator keeps the law's coefficients of
// the step's start) closer.
TEST(SoundValid, CouetteFlowUnderSutherlandsLaw) {
  tGasLaw law = {GAS_SUTHERLAND, 0.05, 1.0, 0.4, 0.72};
  tCouetteCase k = {"Couette, Sutherland's law, Pr 0.72", 1.0, 2.0, law, 0.0, 4, 0.5};
  tProfileError coarse = RunCouette(k, 8, kFine ? nullptr : "sutherland.dat");
  EXPECT_LT(coarse.seen, 0.01);
  EXPECT_LT(coarse.T, 0.012);
  if (!kFine) return;
  tProfileError fine = RunCouette(k, 12, "sutherland.dat", true);
  EXPECT_LT(fine.seen, coarse.seen);
  EXPECT_LT(fine.T, coarse.T);
}

// A moving adiabatic upper wall: no heat crosses it, the work of its
// friction heats the gas, which gives its heat to the lower wall; the
// upper wall takes the temperature T0 + (kappa - 1) Pr U^2 / (2 kappa)
// (0.1 T0 here). Its temperature disturbance from the channel's ends falls
// only as exp(-pi x / 2 H) (the slowest mode beside an adiabatic wall), so
// the channel is 8 H long, and the temperature settles over 2 H^2 rho /
// mu. At 8 cells across: the seen velocity within 1%; the temperature
// within 6% of its range: the cells' velocities carry the grid-scale
// pattern (up to 2.6% of U here), whose kinetic energy u du stands in the
// temperature as (kappa - 1) u du, at most 0.4 x 0.5 x 0.026 = 0.0052 T0
// (5% of the range), besides the profile's own error (1.1% of the range
// between isothermal walls at 8 cells across).
TEST(SoundValid, CouetteFlowBesideAMovingAdiabaticWall) {
  if (!kFine) GTEST_SKIP() << "the release build's: the lattice Couette flows cover its code";
  tGasLaw law = {GAS_CONSTANT, 0, 0, 0, 0.72};
  tCouetteCase k = {"Couette, adiabatic upper wall", 1.0, 0.0, law, 0.05, 8, 2.0};
  tProfileError e = RunCouette(k, 8, "adiabatic.dat");
  EXPECT_LT(e.seen, 0.01);
  EXPECT_LT(e.T, 0.06);
}

// ---------------------------------------------------------------------------
// Steady conduction at rest between an isothermal lower wall (T0) and a
// heat-flux upper wall letting in q per unit area: T = T0 + q y / k, that
// is eps = eps0 + q y / heat.cond (the linear profile of Fourier's law,
// which linear finite elements hold exactly). Its slowest mode, beside the
// insulated-like upper wall, decays as exp(-(pi / 2H)^2 heat.cond t / (kappa
// rho)): at 8 cells across the run starts at uniform T0 and marches to t =
// 5 H^2 rho / heat.cond (nine time constants), at 12 from the analytic
// profile over two. Both within 0.5% of the rise q H / k (the heat-flux
// wall's temperature needs its extra sweeps: with the three of the other
// walls alone it lies 1.4% off at 8 cells across), and the isothermal wall
// takes the heat the other lets in to 0.1%. The implicit viscous step
// (the wall's heat in its right-hand side) from the uniform start at 8
// cells across: the same profile.
TEST(SoundValid, ConductionFromAHeatFluxWallToAnIsothermalOne) {
  const double H = 1, L = 1, lam = 0.1, q = 0.05, T0 = 1.0;
  auto Ta = [&](double y) { return T0 + (kGamma - 1) * q * y / lam; };
  for (int pass = kFine ? 0 : 1; pass < 3; pass++) {
    const int n = pass == 1 ? 12 : 8;
    const bool implicit = pass == 2;
    const double dz = 4 * H / n;
    bool uniform = n == 8;
    tMesh *mesh = Slab(std::max(1, n / 4), n, L, H, dz, [&](const tXyz &x, double *w) {
      double T = uniform ? T0 : Ta(x[1]);
      w[0] = 1.0 / T, w[1] = w[2] = w[3] = 0, w[4] = 1.0;
    });
    tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY}, nullptr,
                0.0, lam, [&](tBoundSide *s) {
                  Sides_SetIsothermal(s, 3, T0);
                  Sides_SetHeatFlux(s, 4, q);
                });
    if (implicit) r.remakeImplicit(0.0, lam);
    ASSERT_TRUE(r.ready());
    SecondOrder(r);
    RunTo(r, (uniform ? 5 : 1.2) * H * H / lam);
    double err = 0, in = 0, out = 0;
    for (size_t i = 0; i < r.centre.size(); i++)
      err = std::fmax(err, std::fabs(TemperatureOf(r.solver->elems[i].state) - Ta(r.centre[i][1])));
    for (int32_t k = 0; k < r.sound->nRows; k++) {
      if (r.sound->heatIn) in += r.sound->heatIn[k];
      if (r.sound->heatOut) out -= r.sound->heatOut[k];  // a row's heat: what the gas gains
    }
    double rise = Ta(H) - T0;
    printf("Conduction%s, %d cells across: temperature within %.4f%% of the rise; heat in %.6g "
           "(q A %.6g), out %.6g\n",
           implicit ? " (implicit step)" : "", n, 100 * err / rise, in, q * L * dz, out);
    EXPECT_LT(err / rise, 0.005);
    EXPECT_NEAR(in, q * L * dz, 1e-12 * q * L * dz);
    if (!implicit) {  // (the implicit step's last sums are an increment's)
      EXPECT_NEAR(out, in, 1e-3 * in);
    }
  }
}

// ---------------------------------------------------------------------------
// Stokes' first problem (G. G. Stokes 1851; H. Schlichting and K. Gersten,
// Boundary-Layer Theory, 9th ed., Springer 2017, section 5.3.1): a wall
// started impulsively at speed V in gas at rest drags it as u = V
// erfc(y / (2 sqrt(nu t))). Here the two walls of a channel start at +U / 2
// and -U / 2 (the closed ends then see no net mass flux), and until the
// layers meet (their thickness 2 sqrt(nu t) at most H / 4 here: the other
// wall's share at the far wall is erfc(4) = 2e-8) the profile is the sum
// of the two layers. Mach 0.085 at the walls: the viscous heating changes
// the density by 1e-3. Compared when the layers are H / 4 thick, within H /
// 2 of the middle, the velocity as the stresses see it (the filtered
// reconstruction, soundfilter.h): second order, its error falls by at
// least three per halving, within 1% of U / 2 at 32 cells across (8 cells
// in the layer); on the Gmsh mesh (tetrahedra of H / 16, the dual mesh by
// the .poly route) below the lattice's at 16 cells across, and the means
// over layers H / 32 thick within 3%. The cells' own values carry the
// grid-scale pattern that the filter keeps out of the stresses, here
// large (the impulsive start's gradients set it up next to the walls,
// where the flux alone damps it): within 20% of U / 2 at 16 cells across,
// 6% at 32, 18% on the Gmsh mesh; at least halved per halving.
struct tStokesError {
  double cell;   // largest cell error, of U / 2
  double layer;  // largest error of the means over layers H / 32 thick, of U / 2
  double seen;   // largest error of the velocity the stresses see, of U / 2
};

tStokesError StokesError(const tSoundRun &r, double U, double H, double L, double mu, FILE *file) {
  double d = 2 * std::sqrt(mu * r.solver->time), err = 0, seenErr = 0;
  std::map<long, std::array<double, 2>> layers;
  std::vector<double> seen = SeenVelocity(r);
  for (size_t i = 0; i < r.centre.size(); i++) {
    if (std::fabs(r.centre[i][0] - L / 2) > H / 2) continue;
    const double *q = r.solver->elems[i].state;
    double y = r.centre[i][1], ua = U / 2 * (std::erfc(y / d) - std::erfc((H - y) / d));
    err = std::fmax(err, std::fabs(q[1] / q[0] - ua));
    seenErr = std::fmax(seenErr, std::fabs(seen[3 * i] - ua));
    std::array<double, 2> &l = layers[(long)std::floor(32 * y / H)];
    l[0] += q[1] / q[0] - ua, l[1] += 1;
    if (file) fprintf(file, "%.6f %.8f %.8f %.8f\n", y, q[1] / q[0], ua, seen[3 * i]);
  }
  double layer = 0;
  for (const auto &kv : layers) layer = std::fmax(layer, std::fabs(kv.second[0] / kv.second[1]));
  return tStokesError{err / (U / 2), layer / (U / 2), seenErr / (U / 2)};
}

// The walls of the slab or Gmsh mesh started at +-U/2 in gas at rest, run
// until the layers are H / 4 thick.
tStokesError RunStokes(tMesh *mesh, int route, const char *what, const char *dataName) {
  const double H = 1, L = 4, U = 0.2, mu = 0.05;
  tSoundRun r(mesh, {SIDE_SYMMETRY, SIDE_SYMMETRY, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY}, nullptr, mu,
              0.0,
              [&](tBoundSide *s) {
                Sides_SetMoving(s, 3, U / 2, 0, 0, 0);
                Sides_SetMoving(s, 4, -U / 2, 0, 0, 0);
              },
              tGasLaw{}, route);
  if (!r.ready()) return tStokesError{NAN, NAN, NAN};
  SecondOrder(r);
  RunTo(r, std::pow(H / 8, 2) / mu);  // 2 sqrt(nu t) = H / 4
  FILE *file = dataName ? ProfileFile(dataName) : nullptr;
  tStokesError e = StokesError(r, U, H, L, mu, file);
  if (file) fclose(file);
  printf("Stokes' first problem, %s (%u tetrahedra): cells within %.3f%% of U / 2, layer "
         "means within %.3f%%, as the stresses see it %.3f%%\n",
         what, r.solver->nElems, 100 * e.cell, 100 * e.layer, 100 * e.seen);
  return e;
}

TEST(SoundValid, StokesFirstProblemOnLatticesAndAGmshMesh) {
  auto rest = [](const tXyz &, double *w) { w[0] = 1, w[1] = w[2] = w[3] = 0, w[4] = 1; };
  tStokesError coarse = RunStokes(Slab(16, 16, 4, 1, 0.25, rest), SOUNDRUN_SEEDS,
                                  "lattice, 16 cells across", nullptr);
  if (!kFine) {
    EXPECT_LT(coarse.seen, 0.05);  // second order at 16 cells across: 2.7%
    return;
  }
  tStokesError fine = RunStokes(Slab(32, 32, 4, 1, 0.125, rest), SOUNDRUN_SEEDS,
                                "lattice, 32 cells across", "stokes.dat");
  EXPECT_LT(fine.seen, 0.01);
  EXPECT_LT(fine.seen, coarse.seen / 3);
  EXPECT_LT(fine.cell, coarse.cell / 2);
  std::string dir = Test_TempDir("stokesgmsh");
  tMesh *mesh = GmshSlab(dir, 4, 1, 0.25, 1.0 / 16, rest);
  std::filesystem::remove_all(dir);
  ASSERT_NE(mesh, nullptr) << "gmsh or gmshimport failed";
  tStokesError gmsh = RunStokes(mesh, SOUNDRUN_FACETS, "Gmsh tetrahedra of size H / 16", "stokes-gmsh.dat");
  EXPECT_LT(gmsh.seen, coarse.seen);
  EXPECT_LT(gmsh.layer, 0.03);
}

// ---------------------------------------------------------------------------
// A pressure pulse leaving through far-field sides (the characteristic
// treatment by Riemann invariants: J. Blazek, Computational Fluid
// Dynamics: Principles and Applications, 3rd ed., Elsevier 2015, section
// 8.4.1, far-field boundary). A channel along x between slip walls, far
// fields at both ends with the free stream's state; an isentropic pulse of
// amplitude 1e-3 (width 0.2) splits into two sound waves of half that
// which leave through the ends, at rest and with a subsonic flow either
// way (Mach 0.25 and 0.42: the waves leave upstream and downstream). What
// the ends reflect is the difference from the same run on a channel 2.2
// times as long (the same cells: no wave reaches its ends before the
// comparison ends), once the incident waves have left: below 1% of the
// wave's amplitude in second order (0.2% to 0.3% on the lattice). First
// order: its upwind waves on tetrahedra carry a share of the incoming
// characteristic, which a far field sets to the free stream's, so 3% to
// 4% come back at rest (0.3% to 0.5% with a flow): the bound here is 5%.
struct tPulseRun {
  std::unique_ptr<tSoundRun> run;
  std::map<std::array<long, 3>, uint32_t> cell;  // by centroid
};

double PulsePressure(const tXyz &c, double L) {
  return 1 + 1e-3 * std::exp(-std::pow((c[0] - L / 2) / 0.2, 2));
}

void MakePulse(tPulseRun &p, tMesh *mesh, double u0, int order, int route, double L) {
  Mesh_SetInitialState(mesh, 1, u0, 0, 0, 1, kGamma);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    e->p = PulsePressure(CentroidOf(e), L);
    e->rho = std::pow(e->p, 1 / kGamma);
  }
  p.run.reset(new tSoundRun(mesh, {SIDE_FARFIELD, SIDE_FARFIELD, SIDE_WALL, SIDE_WALL, SIDE_WALL},
                            Solver_StepEulerCauchy, 0.0, 0.0,
                            [&](tBoundSide *s) {
                              Sides_SetFarField(s, 1, 1, u0, 0, 0, 1, kGamma);
                              Sides_SetFarField(s, 2, 1, u0, 0, 0, 1, kGamma);
                            },
                            tGasLaw{}, route));
  ASSERT_TRUE(p.run->ready());
  if (order == 2) {
    ASSERT_EQ(LinRecon_Attach(p.run->solver), 1);
  }
  for (uint32_t k = 0; k < p.run->solver->nElems; k++) {
    const tXyz &c = p.run->centre[k];
    p.cell[{std::lround(c[0] * 1e6), std::lround(c[1] * 1e6), std::lround(c[2] * 1e6)}] = k;
  }
}

double PressureOf(const double *q) { return (kGamma - 1) * EpsOf(q) * q[0]; }

// The largest difference from the long run once the waves have left, of
// the outgoing waves' amplitude.
double Reflection(tPulseRun &shortRun, tPulseRun &longRun, double u0, double L) {
  double c = std::sqrt(kGamma), gone = (L / 2 + 0.6) / (c - std::fabs(u0)), amplitude = 0, worst = 0;
  for (double t = 0.25; t < gone + 1; t += 0.25) {
    RunTo(*shortRun.run, t);
    RunTo(*longRun.run, t);
    for (const auto &kv : shortRun.cell) {
      auto other = longRun.cell.find(kv.first);
      if (other == longRun.cell.end()) continue;
      double a = PressureOf(shortRun.run->solver->elems[kv.second].state);
      double b = PressureOf(longRun.run->solver->elems[other->second].state);
      if (t < 1) amplitude = std::fmax(amplitude, std::fabs(b - 1));
      if (t > gone) worst = std::fmax(worst, std::fabs(a - b));
    }
  }
  return worst / amplitude;
}

// A channel of lattice cubes of side h along x from x0 to x1.
tMesh *Channel(double x0, double x1, double h) {
  tLatticeBox box = {(int)std::lround((x1 - x0) / h) + 1, 2, 2, x0, x1, 0.0, h, 0.0, h, 1, 2, 3};
  return Lattice_Build(&box);
}

TEST(SoundValid, APulseLeavesThroughFarFieldSides) {
  const double L = 4, h = 0.02;
  struct {
    double u0;
    int order;
    double bound;
  } const rows[] = {{0.0, 2, 0.01}, {0.3, 2, 0.01}, {-0.5, 2, 0.01}, {0.0, 1, 0.05}, {0.3, 1, 0.05}};
  for (const auto &k : rows) {
    if (!kFine && k.u0 < 0) continue;
    if (!kFine && k.u0 == 0 && k.order == 2) continue;
    tPulseRun a, b;
    MakePulse(a, Channel(0, L, h), k.u0, k.order, SOUNDRUN_SEEDS, L);
    MakePulse(b, Channel(-0.6 * L, 1.6 * L, h), k.u0, k.order, SOUNDRUN_SEEDS, L);
    double reflected = Reflection(a, b, k.u0, L);
    printf("Far field, lattice, flow %.1f, order %d: reflected %.3f%% of the outgoing wave\n", k.u0,
           k.order, 100 * reflected);
    EXPECT_LT(reflected, k.bound) << k.u0 << " " << k.order;
  }
}

// On a Gmsh channel the long run has other tetrahedra, so what remains of
// the pulse once the waves have left stands for the reflection (with the
// numerical wake the waves leave behind: an upper bound): below 1% of
// the outgoing wave's amplitude in second order.
TEST(SoundValid, APulseLeavesThroughFarFieldSidesOfAGmshChannel) {
  if (!kFine) GTEST_SKIP() << "the release build's: the lattice pulses cover its code";
  const double L = 4, width = 0.08;
  std::string dir = Test_TempDir("pulsegmsh");
  tMesh *mesh = GmshSlab(dir, L, width, width, 0.035, [](const tXyz &, double *w) {
    w[0] = 1, w[1] = w[2] = w[3] = 0, w[4] = 1;
  });
  std::filesystem::remove_all(dir);
  ASSERT_NE(mesh, nullptr) << "gmsh or gmshimport failed";
  tPulseRun p;
  MakePulse(p, mesh, 0.0, 2, SOUNDRUN_FACETS, L);
  p.run->solver->integrate = Solver_StepRK4;  // ec lets a vortical mode grow on these tetrahedra
  tSoundRun &r = *p.run;
  double c = std::sqrt(kGamma), gone = (L / 2 + 0.6) / c, amplitude = 0, left = 0;
  for (double t = 0.25; t < gone + 1; t += 0.25) {
    RunTo(r, t);
    for (uint32_t k = 0; k < r.solver->nElems; k++) {
      double dp = std::fabs(PressureOf(r.solver->elems[k].state) - 1);
      if (t < 1) amplitude = std::fmax(amplitude, dp);
      if (t > gone) left = std::fmax(left, dp);
    }
  }
  printf("Far field, Gmsh channel (%u tetrahedra), order 2: %.3f%% of the outgoing wave left "
         "after it\n",
         r.solver->nElems, 100 * left / amplitude);
  EXPECT_LT(left / amplitude, 0.01);
}

}  // namespace
