// The sound physics' viscous step on a lattice and its TetGen dual mesh:
// against a plain transcription of its formulas, its conservation (energy
// always, momentum where no side holds it), the boundary values each side
// kind gives, a uniform flow left alone, zero coefficients doing nothing,
// the time limit keeping many steps stable, and the set-up's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "lattice.h"
#include "soundfilter.h"
#include "soundrun.h"

namespace {

// A 6 x 5 x 4 point lattice on [0, 1.2] x [0, 1] x [0, 0.8]: side 1 x min,
// 2 x max, 3 the y faces, 4 the z faces, of the kinds given; a smooth
// non-uniform state (a uniform flow with uniform); its dual mesh by TetGen,
// coupled; no integrator (the viscous step runs alone).
struct tSoundCase : tSoundRun {
  tSoundCase(const uint8_t kinds[4], double mu, double lam, bool uniform = false)
      : tSoundRun(Box(uniform), std::vector<uint8_t>(kinds, kinds + 4), nullptr, mu, lam) {}
  static tMesh *Box(bool uniform) {
    tLatticeBox box = {6, 5, 4, 0.0, 1.2, 0.0, 1.0, 0.0, 0.8, 1, 2, 3};
    tMesh *mesh = Lattice_Build(&box);
    for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
      double z = t->vertex[0]->z;
      if ((z == 0.0 || z == 0.8) && t->vertex[1]->z == z && t->vertex[2]->z == z) t->side = 4;
    }
    Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
    for (tVolElem *e = mesh->firstVol; e; e = e->next) {
      tXyz c = CentroidOf(e);
      if (uniform) {
        e->v1 = 0.3, e->v2 = -0.2, e->v3 = 0.1;
        continue;
      }
      e->rho = 1 + 0.2 * std::sin(3 * c[0] + c[1]);
      e->v1 = 0.3 * std::sin(2 * c[1]) + 0.1 * c[2];
      e->v2 = 0.2 * std::cos(3 * c[0]) * c[2];
      e->v3 = -0.15 * std::sin(c[0] + 2 * c[1]);
      e->p = 1 + 0.1 * std::cos(2 * c[0] * c[2]);
    }
    return mesh;
  }
  void step(double dt) { viscousStep(dt); }
};

const uint8_t kMixed[4] = {SIDE_INLET, SIDE_OUTLET, SIDE_WALL, SIDE_SYMMETRY};

// ---------------------------------------------------------------------------
// The formulas written out plainly: per point maps instead of rank tables,
// every element walked in each sweep.

double Dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Free(const tSoundRow &row, const double *v, double *out) {
  for (int a = 0; a < 3; a++) out[a] = v[a];
  for (int k = 0; k < row.nHeld; k++) {
    double d = Dot(out, row.held[k]);
    for (int a = 0; a < 3; a++) out[a] -= d * row.held[k][a];
  }
}

struct tRef {
  std::map<const tDualPoint *, std::array<double, 3>> v;
  std::map<const tDualPoint *, double> eps;
  std::map<const tDualPoint *, std::array<double, 4>> acc;
  std::map<const tDualPoint *, const tSoundRow *> row;
};

void RefFields(tRef &r, const tDualElem *e, double D[3][3], double G[3], double vbar[3]) {
  for (int a = 0; a < 3; a++) {
    G[a] = vbar[a] = 0;
    for (int b = 0; b < 3; b++) D[a][b] = 0;
  }
  for (int i = 0; i < 4; i++) {
    const std::array<double, 3> &v = r.v[e->corner[i]];
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++) D[a][b] += v[a] * e->grad[i][b];
      G[a] += r.eps[e->corner[i]] * e->grad[i][a];
      vbar[a] += v[a] / 4;
    }
  }
}

void RefStress(double D[3][3], double mu, double tau[3][3]) {
  double div = D[0][0] + D[1][1] + D[2][2];
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) tau[a][b] = mu * (D[a][b] + D[b][a]) - (a == b ? 2.0 / 3 * mu * div : 0);
}

// The side a boundary point follows: its record's side when that is a wall,
// else an inlet among the side digits of its code (-solverElem / 10, one
// decimal digit per side), else the record's side.
const tBoundSide *RefSide(const tSolver *solver, const tAvgInfo *info) {
  uint32_t b = info->bcSide;
  const tBoundSide *side = b >= 1 && b <= solver->maxSide ? &solver->sides[b - 1] : nullptr;
  if (!side || side->kind == SIDE_WALL) return side;
  for (int32_t code = -info->point->solverElem / 10; code > 0; code /= 10) {
    int32_t digit = code % 10;
    if (digit >= 1 && (uint32_t)digit <= solver->maxSide && solver->sides[digit - 1].kind == SIDE_INLET)
      return &solver->sides[digit - 1];
  }
  return side;
}

void RefBoundary(tRef &r, const tViscousSound *s) {
  const tSolver *solver = s->solver;
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow &row = s->rows[k];
    tDualPoint *p = row.info->point;
    r.row[p] = &row;
    std::vector<int32_t> list = AverageList(row.info);
    double rho = 0, eps = 0, v[3] = {0, 0, 0};
    for (int32_t i : list) {
      const double *q = solver->elems[i].state;
      rho += q[0] / list.size();
      for (int a = 0; a < 3; a++) v[a] += q[a + 1] / q[0] / list.size();
      eps += (q[4] / q[0] - 0.5 * Dot(q + 1, q + 1) / (q[0] * q[0])) / list.size();
    }
    const tBoundSide *side = RefSide(solver, row.info);
    bool inlet = side && side->kind == SIDE_INLET;
    if (inlet) {
      rho = side->state[0];
      for (int a = 0; a < 3; a++) v[a] = side->state[a + 1] / rho;
    }
    std::array<double, 3> u;
    if (inlet) u = {v[0], v[1], v[2]};
    else Free(row, v, u.data());
    p->q[0] = rho;
    r.v[p] = u;
    r.eps[p] = eps;
  }
  bool viscous = s->mu > 0;
  for (const tDualPoint *p = s->dual->points; p; p = p->next) viscous = viscous || p->muExtra > 0;
  for (int sweep = 0; sweep < SOUND_SWEEPS; sweep++) {
    std::map<const tDualPoint *, std::array<double, 4>> sums;
    for (const tDualElem *e = s->dual->elems; e; e = e->next) {
      if (DualElem_IsFlat(e)) continue;
      double D[3][3], G[3], vbar[3], tau[3][3];
      RefFields(r, e, D, G, vbar);
      RefStress(D, 1.0, tau);
      for (int i = 0; i < 4; i++) {
        if (!r.row.count(e->corner[i])) continue;
        std::array<double, 4> &a = sums[e->corner[i]];
        for (int c = 0; c < 3; c++) a[c] += e->volume * Dot(tau[c], e->grad[i]);
        a[3] += e->volume * Dot(e->grad[i], G);
      }
    }
    for (auto &kv : sums) {
      const tSoundRow &row = *r.row[kv.first];
      if (row.n == 0 || !(row.diag > 0)) continue;
      double d[3];
      Free(row, kv.second.data(), d);
      if (s->lambda != 0) r.eps[kv.first] -= s->relax * kv.second[3] / row.diag;
      for (int a = 0; a < 3 && viscous; a++) r.v[kv.first][a] -= s->relax * d[a] / (4.0 / 3 * row.diag);
    }
  }
}

typedef std::vector<std::array<double, 3>> tCellField;

// R x (recon.h: the own weight and the neighbours'), or its transpose.
tCellField RefRecon(const tRecon *rc, const tCellField &x, bool transposed) {
  tCellField y(x.size(), {0, 0, 0});
  for (uint32_t i = 0; i < x.size(); i++) {
    const double *w = rc->self[i];
    double sym[3][3] = {{w[0], w[3], w[4]}, {w[3], w[1], w[5]}, {w[4], w[5], w[2]}};
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) y[i][a] += sym[a][b] * x[i][b];
    for (int k = 0; k < 4; k++) {
      int32_t j = rc->nb[i][k];
      if (j < 0) continue;
      for (int a = 0; a < 3; a++) {
        if (transposed) y[j][a] += rc->w[i][k] * x[i][a];
        else y[i][a] += rc->w[i][k] * x[j][a];
      }
    }
  }
  return y;
}

// The filter R^m ((m + 1) I - m R) of soundfilter.h, or its transpose.
tCellField RefFilter(const tRecon *rc, const tCellField &x, bool transposed) {
  const int m = SOUND_FILTER_POWER;
  auto factor = [&](const tCellField &u) {
    tCellField r = RefRecon(rc, u, transposed);
    for (size_t i = 0; i < u.size(); i++)
      for (int a = 0; a < 3; a++) r[i][a] = (m + 1) * u[i][a] - m * r[i][a];
    return r;
  };
  tCellField y = transposed ? x : factor(x);
  for (int k = 0; k < m; k++) y = RefRecon(rc, y, transposed);
  return transposed ? factor(y) : y;
}

void RefStep(const tViscousSound *s, double dt) {
  tRef r;
  const tSolver *solver = s->solver;
  const tRecon *rc = s->recon;
  uint32_t n = solver->nElems;
  std::vector<tDualPoint *> cell(n, nullptr);
  for (tDualPoint *p = s->dual->points; p; p = p->next)
    if (p->solverElem >= 0) cell[p->solverElem] = p;
  tCellField u(n);
  for (uint32_t i = 0; i < n; i++) {
    const double *q = cell[i]->q;
    r.eps[cell[i]] = q[4] / q[0] - 0.5 * Dot(q + 1, q + 1);
    u[i] = {q[1], q[2], q[3]};
  }
  tCellField v = RefFilter(rc, u, false);
  for (uint32_t i = 0; i < n; i++) r.v[cell[i]] = v[i];
  RefBoundary(r, s);
  for (const tDualElem *e = s->dual->elems; e; e = e->next) {
    if (DualElem_IsFlat(e)) continue;
    double D[3][3], G[3], vbar[3], tau[3][3], mu = s->mu;
    RefFields(r, e, D, G, vbar);
    for (int i = 0; i < 4; i++) mu += e->corner[i]->muExtra / 4;
    RefStress(D, mu, tau);
    for (int i = 0; i < 4; i++) {
      std::array<double, 4> &a = r.acc[e->corner[i]];
      for (int c = 0; c < 3; c++) a[c] += e->volume * Dot(tau[c], e->grad[i]);
      double t[3] = {Dot(tau[0], vbar), Dot(tau[1], vbar), Dot(tau[2], vbar)};
      a[3] += e->volume * Dot(e->grad[i], t) + s->lambda * e->volume * Dot(e->grad[i], G);
    }
  }
  for (int32_t k = 0; k < s->nRows; k++) {
    const tSoundRow &row = s->rows[k];
    std::array<double, 4> b = r.acc[row.info->point];
    double f[3];
    Free(row, b.data(), f);
    for (int32_t i : AverageList(row.info)) {
      for (int c = 0; c < 3; c++) r.acc[cell[i]][c] += f[c] / row.n;
      r.acc[cell[i]][3] += b[3] / row.n;
    }
  }
  tCellField sums(n);
  for (uint32_t i = 0; i < n; i++) {
    const std::array<double, 4> &a = r.acc[cell[i]];
    sums[i] = {a[0], a[1], a[2]};
  }
  tCellField force = RefFilter(rc, sums, true);
  for (uint32_t i = 0; i < n; i++) {
    double *q = cell[i]->q, V = 1 / solver->elems[i].invVol;
    for (int c = 0; c < 3; c++) q[c + 1] -= dt / V * force[i][c] / q[0];
    q[4] -= dt / V * r.acc[cell[i]][3];
  }
}

// With both coefficients, with one of them (the sweeps then move only the
// field it acts on), and with the viscosity from muExtra alone.
TEST(ViscousSound, MatchesThePlainFormulas) {
  struct tCoefficients {
    double mu, lam;
    bool extra;  // muExtra at the points
  };
  for (tCoefficients k : {tCoefficients{0.03, 0.05, true}, tCoefficients{0.03, 0.0, false},
                          tCoefficients{0.0, 0.05, false}, tCoefficients{0.0, 0.05, true}}) {
    SCOPED_TRACE(testing::Message() << "mu " << k.mu << ", lambda " << k.lam << ", muExtra " << k.extra);
    tSoundCase lib(kMixed, k.mu, k.lam), ref(kMixed, k.mu, k.lam);
    ASSERT_TRUE(lib.sound && ref.sound);
    // muExtra is taken at set-up.
    for (tSoundCase *c : {&lib, &ref}) {
      for (tDualPoint *p = c->dual->points; p; p = p->next) p->muExtra = k.extra ? (p->rank % 3) * 0.01 : 0;
      c->remake(k.mu, k.lam);
    }
    lib.step(2e-3);
    Capture([&] {
      DualMesh_FromSolver(ref.dual, ref.solver);
      RefStep(ref.sound, 2e-3);
      DualMesh_ToSolver(ref.dual, ref.solver);
    });
    std::vector<std::array<double, 5>> a = lib.states(), b = ref.states();
    double moved = 0;
    tSoundCase before(kMixed, k.mu, k.lam);
    std::vector<std::array<double, 5>> c = before.states();
    for (size_t i = 0; i < a.size(); i++)
      for (int j = 0; j < 5; j++) {
        EXPECT_NEAR(a[i][j], b[i][j], 1e-12 * (1 + std::fabs(b[i][j]))) << i << " " << j;
        moved += std::fabs(a[i][j] - c[i][j]);
      }
    EXPECT_GT(moved, 1e-4);
  }
}

// What no coefficient acts on, the exporters see at the means of the
// averaging cells: an outlet point's velocity without a viscosity, its eps
// without a conductivity; with the coefficient the sweeps move it.
TEST(ViscousSound, BoundaryFieldsNoCoefficientActsOnStayAtTheMeans) {
  for (double mu : {0.0, 0.03})
    for (double lam : {0.0, 0.05}) {
      SCOPED_TRACE(testing::Message() << "mu " << mu << ", lambda " << lam);
      tSoundCase c(kMixed, mu, lam);
      ASSERT_NE(c.sound, nullptr);
      Capture([&] {
        DualMesh_FromSolver(c.dual, c.solver);
        ViscousSound_SetBoundaryPoints(c.sound);
      });
      double offV = 0, offEps = 0;
      int outlets = 0;
      for (int32_t k = 0; k < c.sound->nRows; k++) {
        const tSoundRow &row = c.sound->rows[k];
        if (row.kind != SIDE_OUTLET || row.nHeld > 0) continue;
        outlets++;
        std::vector<int32_t> list = AverageList(row.info);
        double v[3] = {0, 0, 0}, eps = 0;
        for (int32_t i : list) {
          const double *q = c.solver->elems[i].state;
          for (int a = 0; a < 3; a++) v[a] += q[a + 1] / q[0] / list.size();
          eps += (q[4] / q[0] - 0.5 * Dot(q + 1, q + 1) / (q[0] * q[0])) / list.size();
        }
        const double *p = row.info->point->q;
        for (int a = 0; a < 3; a++) offV = std::max(offV, std::fabs(p[a + 1] - v[a]));
        offEps = std::max(offEps, std::fabs(p[4] / p[0] - 0.5 * Dot(p + 1, p + 1) - eps));
      }
      ASSERT_GT(outlets, 0);
      if (mu > 0) EXPECT_GT(offV, 1e-4);
      else EXPECT_LT(offV, 1e-14);
      if (lam > 0) EXPECT_GT(offEps, 1e-4);
      else EXPECT_LT(offEps, 1e-13);
    }
}

// Energy is kept whatever the sides; momentum too where no side holds it
// (outlets all round), and a uniform flow is then left alone.
TEST(ViscousSound, ConservesEnergyAlwaysAndMomentumAtFreeSides) {
  const uint8_t outlets[4] = {SIDE_OUTLET, SIDE_OUTLET, SIDE_OUTLET, SIDE_OUTLET};
  const uint8_t walls[4] = {SIDE_WALL, SIDE_WALL, SIDE_WALL, SIDE_WALL};
  for (const uint8_t *kinds : {kMixed, outlets, walls}) {
    tSoundCase c(kinds, 0.03, 0.05);
    ASSERT_NE(c.sound, nullptr);
    std::array<double, 4> t0 = c.totals();
    for (int k = 0; k < 20; k++) c.step(ViscousSound_TimeLimit(c.sound));
    std::array<double, 4> t1 = c.totals();
    EXPECT_NEAR(t1[3] / t0[3], 1.0, 1e-14);
    if (kinds == outlets) {
      for (int a = 0; a < 3; a++) EXPECT_NEAR(t1[a], t0[a], 1e-14) << a;
    }
    if (kinds == walls) {
      EXPECT_LT(std::fabs(t1[0]), std::fabs(t0[0]));  // friction
    }
  }
  tSoundCase u(outlets, 0.03, 0.05, true);
  std::vector<std::array<double, 5>> before = u.states();
  u.step(ViscousSound_TimeLimit(u.sound));
  std::vector<std::array<double, 5>> after = u.states();
  for (size_t i = 0; i < after.size(); i++)
    for (int k = 0; k < 5; k++) EXPECT_NEAR(after[i][k], before[i][k], 1e-13) << i << " " << k;
}

TEST(ViscousSound, BoundaryValuesFollowTheSideKinds) {
  tSoundCase c(kMixed, 0.03, 0.05);
  ASSERT_NE(c.sound, nullptr);
  Capture([&] {
    DualMesh_FromSolver(c.dual, c.solver);
    ViscousSound_SetBoundaryPoints(c.sound);
  });
  int seen[4] = {0, 0, 0, 0}, inletEdges = 0;
  for (int32_t k = 0; k < c.sound->nRows; k++) {
    const tSoundRow &row = c.sound->rows[k];
    const tDualPoint *p = row.info->point;
    ASSERT_GT(row.n, 0);
    seen[row.kind]++;
    // A point of the inlet and a side that is no wall follows the inlet.
    if (SideCode_Has(1, p->solverElem) && !SideCode_Has(3, p->solverElem)) {
      EXPECT_EQ(row.kind, SIDE_INLET) << p->x << " " << p->y << " " << p->z;
    }
    double eps = p->q[4] / p->q[0] - 0.5 * Dot(p->q + 1, p->q + 1);
    EXPECT_GT(eps, 2.0);  // a temperature of the gas, not raised by the flow
    if (row.kind == SIDE_WALL) {
      for (int a = 1; a <= 3; a++) EXPECT_EQ(p->q[a], 0.0);
    } else if (row.kind == SIDE_INLET) {
      inletEdges += SideCode_Has(4, p->solverElem);
      EXPECT_EQ(p->q[0], 1.1);
      EXPECT_DOUBLE_EQ(p->q[1], 0.4);
      EXPECT_DOUBLE_EQ(p->q[3], -0.1);
    } else if (row.kind == SIDE_SYMMETRY) {
      ASSERT_EQ(row.nHeld, 1);
      EXPECT_NEAR(std::fabs(row.held[0][2]), 1.0, 1e-15);  // a z face
      EXPECT_NEAR(p->q[3], 0.0, 1e-15);
      EXPECT_NE(p->q[1], 0.0);
    } else {
      EXPECT_EQ(row.nHeld, 0);
    }
  }
  for (int kind = 0; kind < 4; kind++) EXPECT_GT(seen[kind], 0) << kind;
  EXPECT_GT(inletEdges, 0);  // inlet points on the symmetry side's edge
}

// Without a coefficient nothing of the step is built beyond the boundary
// rows' means and the transfers' links (the means themselves: above).
TEST(ViscousSound, ZeroCoefficientsChangeNothing) {
  tSoundCase c(kMixed, 0.0, 0.0);
  ASSERT_NE(c.sound, nullptr);
  EXPECT_EQ(ViscousSound_TimeLimit(c.sound), 0.0);
  EXPECT_EQ(c.sound->recon, nullptr);
  EXPECT_EQ(c.sound->filterFrom, nullptr);
  EXPECT_EQ(c.sound->nActive, 0u);
  EXPECT_EQ(c.sound->elem, nullptr);
  EXPECT_EQ(c.sound->flat, nullptr);
  EXPECT_EQ(c.sound->nGroups, 0u);
  EXPECT_GT(c.sound->nRows, 0);
  EXPECT_NE(c.sound->cellPoint, nullptr);
  std::vector<std::array<double, 5>> before = c.states();
  Capture([&] { ViscousSound_Step(c.sound, 0.1); });
  EXPECT_EQ(c.states(), before);
}

// Many steps at the time limit on a rough field, no inlet feeding the flow:
// the kinetic energy only falls.
TEST(ViscousSound, TheTimeLimitKeepsTheStepStable) {
  const uint8_t kinds[4] = {SIDE_OUTLET, SIDE_WALL, SIDE_WALL, SIDE_SYMMETRY};
  for (double lam : {0.0, 0.05}) {
    tSoundCase c(kinds, 0.05, lam);
    ASSERT_NE(c.sound, nullptr);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (uint32_t k = 0; k < c.solver->nElems; k++) {
      double *s = c.solver->elems[k].state;
      for (int a = 1; a <= 3; a++) s[a] = 0.05 * u(rng);
      s[4] = 2.5 + 0.1 * u(rng) + 0.5 * Dot(s + 1, s + 1);
    }
    double last = 1e300;
    for (int k = 0; k < 200; k++) {
      double dt = ViscousSound_TimeLimit(c.sound);
      ASSERT_GT(dt, 0.0);
      c.step(dt);
      double kinetic = 0;
      for (uint32_t j = 0; j < c.solver->nElems; j++) {
        const double *s = c.solver->elems[j].state;
        kinetic += 0.5 * Dot(s + 1, s + 1) / s[0] / c.solver->elems[j].invVol;
      }
      ASSERT_LE(kinetic, last * (1 + 1e-9)) << "step " << k;
      last = kinetic;
    }
  }
}

TEST(ViscousSound, NoDualMeshOrSolverGivesNone) {
  tSoundCase c(kMixed, 0.03, 0.05);
  EXPECT_EQ(ViscousSound_Create(nullptr, c.solver, 1, 1), nullptr);
  EXPECT_EQ(ViscousSound_Create(c.dual, nullptr, 1, 1), nullptr);
  ViscousSound_Free(nullptr);
  ViscousSound_Step(nullptr, 1.0);
  ViscousSound_SetBoundaryPoints(nullptr);
}

}  // namespace
