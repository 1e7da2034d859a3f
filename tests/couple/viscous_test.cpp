// Viscous and heat-conduction step: the boundary pass, the element loop
// against a plain transcription of the formulas, the numerical checks
// (uniform state, zero coefficients, linear shear) and the guarded cases
// (flat elements, zero dual volume, floored densities).
#include <algorithm>
#include <cmath>
#include <random>

#include "coupletest.h"
#include "memory.h"
#include "viscous.h"

namespace {

// A 4 x 4 x 4 grid of dual points (slightly perturbed), each cube split into
// 6 tetrahedra. Points on x = 0 and x = 3 are boundary points (sides 1 and
// 2, with averaging records), all others are linked to solver element k in
// the order of creation. The solver table has sides 1 inlet, 2 outlet, 3
// wall; the solver elements carry random states.
struct tGridCase {
  tMesh *mesh = Mesh_Create();
  tTestSolver ts;
  tDualMesh *dual = nullptr;
  std::vector<tDualPoint *> p;
  std::vector<tAvgInfo *> records;

  explicit tGridCase(unsigned seedValue, bool withRecords = true) {
    std::mt19937 rng(seedValue);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<tXyz> xyz;
    for (int k = 0; k < 4; k++)
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
          xyz.push_back(tXyz{i + 0.1 * u(rng), j + 0.1 * u(rng), k + 0.1 * u(rng)});
    dual = BuildDual(xyz, cubeTets(), &p);
    int linked = 0;
    for (int n = 0; n < 64; n++) {
      int i = n % 4;
      if (i == 0 || i == 3) continue;
      p[n]->solverElem = linked++;
      p[n]->muExtra = n % 5 == 0 ? 0.3 : 0.0;
    }
    for (int t = 0; t < linked; t++) AddPointTet(mesh, {t * 10.0, 0, 0});
    MakeTestSolver(ts, mesh, 3);
    ts.solver.kappa = 1.4;
    for (int t = 0; t < linked; t++) {
      double *s = ts.elems[t].state, rho = 1.0 + 0.5 * u(rng);
      s[0] = rho;
      for (int a = 1; a <= 3; a++) s[a] = rho * u(rng);
      s[4] = 3.0 + u(rng);
    }
    Sides_SetInlet(ts.sides.data(), 1, 1.2, 0.5, -0.25, 0.125, 1.0, 0, 1.4);
    Sides_SetOutlet(ts.sides.data(), 2, 1.0, 0.0, 0.0, 0.0, 1.0, 0, 1.4);
    for (int n = 0; n < 64 && withRecords; n++) {
      int i = n % 4;
      if (i != 0 && i != 3) continue;
      p[n]->solverElem = i == 0 ? -10 : -20;
      tAvgInfo *r = addRecord(p[n], i == 0 ? 1 : 2);
      for (int m = 0, count = 1 + rng() % 3; m < count; m++)
        AvgInfo_AddIndex(r, (int32_t)(rng() % linked));
    }
    Capture([&] { DualMesh_CountVolumes(dual); });
  }
  ~tGridCase() {
    DualMesh_Free(dual);
    Mesh_Free(mesh);
  }
  tAvgInfo *addRecord(tDualPoint *point, uint32_t side) {
    tAvgInfo *r = (tAvgInfo *)Memory_Get(sizeof(tAvgInfo));
    *r = tAvgInfo{};
    r->point = point;
    r->bcSide = side;
    r->nSides = 1;
    r->next = dual->avgInfos;
    if (r->next) r->next->prev = r;
    dual->avgInfos = r;
    dual->nAvgInfos++;
    records.push_back(r);
    return r;
  }
  // Six tetrahedra around the main diagonal of each of the 27 cubes.
  static std::vector<std::array<int, 4>> cubeTets() {
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int step[3] = {1, 4, 16};
    std::vector<std::array<int, 4>> out;
    for (int k = 0; k < 3; k++)
      for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
          for (const int *o : orders) {
            int c = i + 4 * j + 16 * k;
            out.push_back({c, c + step[o[0]], c + step[o[0]] + step[o[1]], c + 21});
          }
    return out;
  }
  void fromSolver() { DualMesh_FromSolver(dual, &ts.solver); }
  tAvgInfo *recordOf(const tDualPoint *point) const {
    for (tAvgInfo *r : records)
      if (r->point == point) return r;
    return nullptr;
  }
};

// ---------------------------------------------------------------------------
// The formulas written out plainly.

static void refBoundary(tDualMesh *dual, const tSolver *solver) {
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next) {
    std::vector<int32_t> list = AverageList(r);
    if (list.empty()) continue;
    double rho = 0, e = 0;
    for (int32_t i : list) rho += solver->elems[i].state[0], e += solver->elems[i].state[4];
    r->point->q[0] = rho / list.size();
    r->point->q[4] = e / list.size();
  }
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next) {
    const tBoundSide &side = solver->sides[r->bcSide - 1];
    std::vector<int32_t> list = AverageList(r);
    double *q = r->point->q;
    if (side.kind == SIDE_INLET) {
      q[0] = side.state[0];
      for (int a = 1; a <= 3; a++) q[a] = side.state[a] / side.state[0];
    } else if (side.kind == SIDE_OUTLET) {
      if (list.empty()) continue;
      for (int a = 1; a <= 3; a++) {
        double sum = 0;
        for (int32_t i : list) sum += solver->elems[i].state[a] / solver->elems[i].state[0];
        q[a] = sum / list.size();
      }
    } else {
      q[1] = q[2] = q[3] = 0;
    }
  }
}

static void refStep(tDualMesh *dual, const tSolver *solver, double mu0, double lam, double dt) {
  refBoundary(dual, solver);
  for (tDualPoint *p = dual->points; p; p = p->next)
    for (double &a : p->viscAcc) a = 0;
  for (tDualElem *e = dual->elems; e; e = e->next) {
    double D[3][3] = {}, G[3] = {}, S[3] = {}, eps[4];
    for (int i = 0; i < 4; i++) {
      double *q = e->corner[i]->q;
      if (q[0] <= 0) q[0] = 0.01;
      eps[i] = q[4] / q[0] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    }
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++)
        for (int i = 0; i < 4; i++) D[a][b] += e->corner[i]->q[a + 1] * e->grad[i][b];
    for (int b = 0; b < 3; b++)
      for (int i = 0; i < 4; i++) G[b] += eps[i] * e->grad[i][b], S[b] += e->corner[i]->q[b + 1];
    double div = D[0][0] + D[1][1] + D[2][2], V = e->volume;
    for (int i = 0; i < 4; i++) {
      tDualPoint *p = e->corner[i];
      if (p->solverElem < 0) continue;
      double mu = mu0 + p->muExtra, tau[3][3];
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
          tau[a][b] = mu * (D[a][b] + D[b][a]) - (a == b ? 2.0 / 3.0 * mu * div : 0);
      for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) p->viscAcc[a] += V * tau[a][b] * e->grad[i][b];
      for (int b = 0; b < 3; b++) {
        double inner = 0;
        for (int a = 0; a < 3; a++) inner += tau[b][a] * S[a];
        p->viscAcc[3] += V * 0.25 * e->grad[i][b] * inner + lam * V * e->grad[i][b] * G[b];
      }
    }
  }
  for (tDualPoint *p = dual->points; p; p = p->next) {
    if (p->solverElem < 0) continue;
    double f = dt / p->dualV;
    for (int a = 1; a <= 3; a++) p->q[a] -= f * p->viscAcc[a - 1] / p->q[0];
    p->q[4] -= f * p->viscAcc[3];
  }
}

static void expectNearQ(const std::vector<tDualPoint *> &a, const std::vector<tDualPoint *> &b,
                        double tol) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t n = 0; n < a.size(); n++)
    for (int k = 0; k < 5; k++)
      EXPECT_NEAR(a[n]->q[k], b[n]->q[k], tol * (1 + std::fabs(b[n]->q[k]))) << n << " " << k;
}

TEST(ViscousStep, MatchesThePlainFormulas) {
  for (unsigned seedValue : {1u, 2u, 3u}) {
    tGridCase lib(seedValue), ref(seedValue);
    lib.fromSolver();
    ref.fromSolver();
    std::string out = Capture([&] { Viscous_Step(lib.dual, &lib.ts.solver, 0.7, 0.4, 0.01); });
    refStep(ref.dual, &ref.ts.solver, 0.7, 0.4, 0.01);
    EXPECT_EQ(out, "");
    expectNearQ(lib.p, ref.p, 1e-12);
    // The step did change the linked points.
    double moved = 0;
    for (int n = 0; n < 64; n++)
      if (lib.p[n]->solverElem >= 0)
        moved += std::fabs(lib.p[n]->q[1] - lib.ts.elems[lib.p[n]->solverElem].state[1] /
                                                lib.ts.elems[lib.p[n]->solverElem].state[0]);
    EXPECT_GT(moved, 1e-3);
  }
}

TEST(ViscousStep, UniformStateStaysUnchanged) {
  // Equal velocity and eps everywhere: no boundary records (walls would
  // stop the flow), every gradient vanishes.
  tGridCase g(4, false);
  for (tDualPoint *p : g.p) {
    const double q[5] = {1.3, 0.5, -2.0, 0.25, 7.0};
    for (int k = 0; k < 5; k++) p->q[k] = q[k];
  }
  Capture([&] { Viscous_Step(g.dual, &g.ts.solver, 1.0, 1.0, 0.05); });
  for (tDualPoint *p : g.p) {
    EXPECT_NEAR(p->q[1], 0.5, 1e-12);
    EXPECT_NEAR(p->q[2], -2.0, 1e-12);
    EXPECT_NEAR(p->q[3], 0.25, 1e-12);
    EXPECT_NEAR(p->q[4], 7.0, 1e-12);
    EXPECT_EQ(p->q[0], 1.3);
  }
}

TEST(ViscousStep, ZeroCoefficientsChangeNothingButRounding) {
  tGridCase g(5);
  std::vector<std::array<double, 5>> before;
  for (const tSolverElem &e : g.ts.elems) before.push_back({e.state[0], e.state[1], e.state[2], e.state[3], e.state[4]});
  for (tDualPoint *p : g.p) p->muExtra = 0.0;  // no viscosity anywhere
  g.fromSolver();
  Capture([&] { Viscous_Step(g.dual, &g.ts.solver, 0.0, 0.0, 0.3); });
  DualMesh_ToSolver(g.dual, &g.ts.solver);
  for (size_t i = 0; i < before.size(); i++) {
    const double *s = g.ts.elems[i].state;
    EXPECT_EQ(s[0], before[i][0]);
    EXPECT_EQ(s[4], before[i][4]);
    for (int a = 1; a <= 3; a++) EXPECT_NEAR(s[a], before[i][a], 4e-16 * std::fabs(before[i][a]));
  }
}

TEST(ViscousStep, LinearShearGivesUnitShearStress) {
  // One general tetrahedron, all corners linked, u = (y, 0, 0), mu0 = 1:
  // tau_xy = tau_yx = 1, so corner i gathers V (g_iy, g_ix, 0) and the work
  // V / 4 g_iy S_x (no heat conduction).
  std::vector<tDualPoint *> p;
  tDualMesh *dual = BuildDual({{0.1, 0.2, 0}, {1.3, 0.1, 0.2}, {0.2, 1.1, 0.3}, {0.3, 0.4, 1.2}},
                              {{0, 1, 2, 3}}, &p);
  tMesh *mesh = Mesh_Create();
  tTestSolver ts;
  MakeTestSolver(ts, mesh, 1);
  double Sx = 0;
  for (int i = 0; i < 4; i++) {
    p[i]->solverElem = i;
    p[i]->q[0] = 1.0;
    p[i]->q[1] = p[i]->y;
    p[i]->q[2] = p[i]->q[3] = 0.0;
    p[i]->q[4] = 2.0 + 0.5 * p[i]->y * p[i]->y;  // eps = 2 everywhere
    Sx += p[i]->y;
  }
  Capture([&] { DualMesh_CountVolumes(dual); });
  Capture([&] { Viscous_Step(dual, &ts.solver, 1.0, 0.0, 0.0); });
  const tDualElem *e = dual->elems;
  double V = e->volume;
  for (int i = 0; i < 4; i++) {
    const double *g = e->grad[i], *acc = e->corner[i]->viscAcc;
    EXPECT_NEAR(acc[0], V * g[1], 1e-13);
    EXPECT_NEAR(acc[1], V * g[0], 1e-13);
    EXPECT_NEAR(acc[2], 0.0, 1e-13);
    EXPECT_NEAR(acc[3], V * 0.25 * g[1] * Sx, 1e-13);
  }
  DualMesh_Free(dual);
  Mesh_Free(mesh);
}

// ---------------------------------------------------------------------------
// Boundary pass.

TEST(BoundaryPass, InletOutletAndWallValues) {
  tGridCase g(6);
  g.fromSolver();
  // A third record on a wall side, naming element 0 twice and element 1 once.
  tDualPoint *wall = g.p[0];
  tAvgInfo *r = g.records.front();
  ASSERT_EQ(r->point, wall);
  while (r->averagepoints) AvgInfo_RemoveIndex(r, r->averagepoints);
  AvgInfo_AddIndex(r, 0);
  AvgInfo_AddIndex(r, 1);
  AvgInfo_AddIndex(r, 0);
  r->bcSide = 3;
  Capture([&] { Viscous_SetBoundaryPoints(g.dual, &g.ts.solver); });
  const double *s0 = g.ts.elems[0].state, *s1 = g.ts.elems[1].state;
  EXPECT_DOUBLE_EQ(wall->q[0], (2 * s0[0] + s1[0]) / 3);
  EXPECT_DOUBLE_EQ(wall->q[4], (2 * s0[4] + s1[4]) / 3);
  EXPECT_EQ(wall->q[1], 0.0);
  EXPECT_EQ(wall->q[3], 0.0);
  // Inlet: the side's density and velocity; energy from the mean.
  tDualPoint *inlet = g.p[4];
  tAvgInfo *ri = g.recordOf(inlet);
  ASSERT_NE(ri, nullptr);
  std::vector<int32_t> list = AverageList(ri);
  double e = 0;
  for (int32_t i : list) e += g.ts.elems[i].state[4];
  EXPECT_EQ(inlet->q[0], 1.2);
  EXPECT_DOUBLE_EQ(inlet->q[1], 0.5);
  EXPECT_DOUBLE_EQ(inlet->q[2], -0.25);
  EXPECT_DOUBLE_EQ(inlet->q[4], e / list.size());
  // Outlet: mean of the elements' velocities.
  tDualPoint *outlet = g.p[3];
  tAvgInfo *ro = g.recordOf(outlet);
  ASSERT_NE(ro, nullptr);
  double v = 0;
  list = AverageList(ro);
  for (int32_t i : list) v += g.ts.elems[i].state[2] / g.ts.elems[i].state[0];
  EXPECT_DOUBLE_EQ(outlet->q[2], v / list.size());
  // Twice gives the same as once.
  std::vector<std::array<double, 5>> once;
  for (tDualPoint *p : g.p) once.push_back({p->q[0], p->q[1], p->q[2], p->q[3], p->q[4]});
  Capture([&] { Viscous_SetBoundaryPoints(g.dual, &g.ts.solver); });
  for (size_t n = 0; n < g.p.size(); n++)
    for (int k = 0; k < 5; k++) EXPECT_EQ(g.p[n]->q[k], once[n][k]);
}

TEST(BoundaryPass, EmptyListsAreReportedAndKeepTheValues) {
  tGridCase g(7);
  g.fromSolver();
  for (tAvgInfo *r : g.records)
    while (r->averagepoints) AvgInfo_RemoveIndex(r, r->averagepoints);
  for (tDualPoint *p : g.p)
    if (p->solverElem < 0)
      for (int k = 0; k < 5; k++) p->q[k] = 9.0 + k;
  std::string out = Capture([&] { Viscous_SetBoundaryPoints(g.dual, &g.ts.solver); });
  tDualPoint *inlet = g.p[0], *outlet = g.p[3];
  EXPECT_EQ(outlet->q[0], 9.0);
  EXPECT_EQ(outlet->q[1], 10.0);  // outlet velocity stays
  EXPECT_EQ(outlet->q[4], 13.0);
  EXPECT_EQ(inlet->q[0], 1.2);  // an inlet still imposes its density and velocity
  EXPECT_EQ(inlet->q[4], 13.0);
  char text[512];
  snprintf(text, sizeof text,
           "Error, don't know how to set rho in boundary point %g %g %g\n"
           "Error, don't know how to set e in boundary point %g %g %g\n",
           outlet->x, outlet->y, outlet->z, outlet->x, outlet->y, outlet->z);
  EXPECT_NE(out.find(text), std::string::npos);
  snprintf(text, sizeof text, "Error, don't know how to set v in boundary point %g %g %g\n",
           outlet->x, outlet->y, outlet->z);
  EXPECT_NE(out.find(text), std::string::npos);
  // 32 records: 2 lines each in the first walk, 1 per outlet in the second.
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  EXPECT_EQ(lines, 32u * 2 + 16u);
  // Rho and e lines of the first walk all come before the velocity lines.
  EXPECT_LT(out.rfind("set e in"), out.find("set v in"));
}

TEST(ViscousStep, BoundaryPointsTakeTheirValuesOnlyFromTheBoundaryPass) {
  tGridCase g(8), h(8);
  g.fromSolver();
  h.fromSolver();
  Capture([&] { Viscous_Step(g.dual, &g.ts.solver, 2.0, 1.0, 0.1); });
  Capture([&] { Viscous_SetBoundaryPoints(h.dual, &h.ts.solver); });
  for (int n = 0; n < 64; n++) {
    if (g.p[n]->solverElem >= 0) continue;
    for (int k = 0; k < 5; k++) EXPECT_EQ(g.p[n]->q[k], h.p[n]->q[k]) << n;
    for (int k = 0; k < 4; k++) EXPECT_EQ(g.p[n]->viscAcc[k], 0.0);
  }
}

// ---------------------------------------------------------------------------
// Guarded cases.

TEST(ViscousStep, AFlatElementContributesNothing) {
  tGridCase g(9), h(9);
  // Flat: a repeated corner, and a second point on the place of p21.
  tDualPoint *twin[2];
  for (tGridCase *c : {&g, &h}) twin[c == &h] = DualMesh_AddPoint(c->dual, g.p[21]->x, g.p[21]->y, g.p[21]->z);
  DualMesh_AddElem(g.dual, g.p[21], g.p[22], g.p[21], g.p[26]);
  DualMesh_AddElem(g.dual, g.p[21], g.p[22], twin[0], g.p[26]);
  g.fromSolver();
  h.fromSolver();
  for (int c = 0; c < 2; c++)
    for (int k = 0; k < 5; k++) twin[c]->q[k] = (c ? h : g).p[21]->q[k];
  Capture([&] { Viscous_Step(g.dual, &g.ts.solver, 1.0, 1.0, 0.1); });
  Capture([&] { Viscous_Step(h.dual, &h.ts.solver, 1.0, 1.0, 0.1); });
  EXPECT_EQ(g.dual->elems->volume, 0.0);
  for (int n = 0; n < 64; n++)
    for (int k = 0; k < 5; k++) {
      ASSERT_TRUE(std::isfinite(g.p[n]->q[k])) << n << " " << k;
      EXPECT_EQ(g.p[n]->q[k], h.p[n]->q[k]) << n << " " << k;
    }
}

// Four coplanar centroids of a 12^3 lattice as the chain's files hold them
// (10 digits: a rounding volume of 1.4e-10 edge^3), bridged by the flat
// element between the two triangulations of their quadrilateral: two
// elements above it to apex E, two below to apex F. All six points are
// linked.
struct tBipyramid {
  tMesh *mesh = Mesh_Create();
  tTestSolver ts;
  tDualMesh *dual = nullptr;
  std::vector<tDualPoint *> p;

  explicit tBipyramid(bool withFlat) {
    std::vector<tXyz> x = {{0.3541666667, 0.625, 0.3958333334},
                           {0.375, 0.6458333333, 0.3541666667},
                           {0.3958333334, 0.6041666666, 0.375},
                           {0.3958333334, 0.625, 0.3541666667}};
    tXyz c{0, 0, 0}, n;
    for (const tXyz &q : x)
      for (int k = 0; k < 3; k++) c[k] += 0.25 * q[k];
    tXyz a{x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
    tXyz b{x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
    n = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Corners in turn around the centre, so that (0, 2) and (1, 3) are the
    // diagonals.
    std::vector<double> angle;
    for (const tXyz &q : x) {
      tXyz d{q[0] - c[0], q[1] - c[1], q[2] - c[2]};
      double u = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
      tXyz w{n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
      angle.push_back(std::atan2(d[0] * w[0] + d[1] * w[1] + d[2] * w[2], u));
    }
    std::vector<int> order = {0, 1, 2, 3};
    std::sort(order.begin(), order.end(), [&](int i, int j) { return angle[i] < angle[j]; });
    std::vector<tXyz> pts;
    for (int i : order) pts.push_back(x[i]);
    for (double s : {0.02, -0.02})
      pts.push_back({c[0] + s * n[0] / len, c[1] + s * n[1] / len, c[2] + s * n[2] / len});
    std::vector<std::array<int, 4>> elems = {{0, 1, 2, 4}, {0, 2, 3, 4}, {0, 1, 3, 5}, {1, 2, 3, 5}};
    if (withFlat) elems.push_back({0, 1, 2, 3});
    dual = BuildDual(pts, elems, &p);
    for (int t = 0; t < 6; t++) AddPointTet(mesh, {t * 10.0, 0, 0});
    MakeTestSolver(ts, mesh, 1);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int t = 0; t < 6; t++) {
      p[t]->solverElem = t;
      double *st = ts.elems[t].state, rho = 1.0 + 0.2 * u(rng);
      st[0] = rho;
      for (int k = 1; k <= 3; k++) st[k] = rho * 0.1 * u(rng);
      st[4] = 2.5 + 0.1 * u(rng);
    }
    Capture([&] { DualMesh_CountVolumes(dual); });
    DualMesh_FromSolver(dual, &ts.solver);
  }
  ~tBipyramid() {
    DualMesh_Free(dual);
    Mesh_Free(mesh);
  }
};

TEST(ViscousStep, CoplanarCentroidsMakeAFlatElementThatContributesNothing) {
  tBipyramid with(true), without(false);
  const tDualElem *flat = with.dual->elems;
  ASSERT_TRUE(DualElem_IsFlat(flat));
  // It is no exact zero (but held as 0): its gradients are some 10^6 times
  // those of its (already thin) neighbours.
  EXPECT_GT(Geom_TetraVolume(&flat->corner[0]->x, &flat->corner[1]->x, &flat->corner[2]->x,
                             &flat->corner[3]->x),
            0.0);
  EXPECT_EQ(flat->volume, 0.0);
  EXPECT_GT(std::fabs(flat->grad[0][0]) + std::fabs(flat->grad[0][1]) + std::fabs(flat->grad[0][2]),
            1e6 * (std::fabs(flat->next->grad[0][0]) + std::fabs(flat->next->grad[0][1]) +
                   std::fabs(flat->next->grad[0][2])));
  // The dual volumes stay as the coupling counted them (the flat element's
  // rounding volume included); the element loop is what the mend changes.
  for (int n = 0; n < 6; n++) without.p[n]->dualV = with.p[n]->dualV;
  for (tBipyramid *b : {&with, &without})
    Capture([&] { Viscous_Step(b->dual, &b->ts.solver, 1e-3, 1e-3, 1e-3); });
  for (int n = 0; n < 6; n++)
    for (int k = 0; k < 5; k++) {
      ASSERT_TRUE(std::isfinite(with.p[n]->q[k])) << n << " " << k;
      EXPECT_EQ(with.p[n]->q[k], without.p[n]->q[k]) << n << " " << k;
    }
}

TEST(ViscousStep, ZeroDualVolumeAndNonPositiveDensityAreReported) {
  tGridCase g(10);
  g.fromSolver();
  tDualPoint *alone = DualMesh_AddPoint(g.dual, 50, 60, 70);  // in no element: dualV 0
  alone->solverElem = 0;
  alone->q[0] = -2.0;
  alone->q[1] = 1.0, alone->q[2] = 2.0, alone->q[3] = 3.0, alone->q[4] = 4.0;
  tDualPoint *corner = g.p[21];
  corner->q[0] = 0.0;
  std::string out = Capture([&] { Viscous_Step(g.dual, &g.ts.solver, 1.0, 1.0, 0.1); });
  char text[256];
  snprintf(text, sizeof text, "Density in point %6g %6g %6g ..is less than 0..%g\n", corner->x,
           corner->y, corner->z, 0.0);
  size_t first = out.find(text);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(out.find(text, first + 1), std::string::npos);  // later elements see 0.01
  EXPECT_EQ(corner->q[0], 0.01);
  EXPECT_TRUE(std::isfinite(corner->q[1]) && std::isfinite(corner->q[4]));
  EXPECT_NE(out.find("Error,dualV= 0 in point 50 60 70\n"
                     "Density in point     50     60     70..is less than 0...-2\n"),
            std::string::npos);
  EXPECT_EQ(alone->q[0], 0.01);
  EXPECT_EQ(alone->q[1], 1.0);
  EXPECT_EQ(alone->q[4], 4.0);
}

}  // namespace
