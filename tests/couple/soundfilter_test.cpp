// The filtered reconstruction of the sound step (soundfilter.h) on a Gmsh
// box and on a lattice: the shared-out passes against the plain
// composition of Recon_Gather and Recon_Scatter (the same bits, for one
// thread and a team), the scatter the transpose of the gather, linear
// fields kept away from the walls, and the first-order flux's pattern
// damped where R alone leaves much of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "gmshgrid.h"
#include "lattice.h"
#include "soundfilter.h"
#include "soundrun.h"

namespace {

typedef std::vector<double> tField;  // three components per cell

// The plain composition of R^m ((m + 1) I - m R) from the library's passes,
// or of its transpose.
tField PlainFilter(const tRecon *r, const tField &x, bool transposed) {
  const int m = SOUND_FILTER_POWER;
  auto once = [&](const tField &u) {
    tField y(u.size(), 0.0);
    if (transposed) Recon_Scatter(r, u.data(), y.data());
    else Recon_Gather(r, u.data(), y.data());
    return y;
  };
  auto factor = [&](const tField &u) {
    tField y = once(u);
    for (size_t i = 0; i < u.size(); i++) y[i] = -(double)m * y[i] + (m + 1.0) * u[i];
    return y;
  };
  tField y = transposed ? x : factor(x);
  for (int k = 0; k < m; k++) y = once(y);
  return transposed ? factor(y) : y;
}

tField Rough(uint32_t cells) {
  tField x(3 * (size_t)cells);
  for (size_t i = 0; i < x.size(); i++) x[i] = std::sin(0.7 * (double)i) + 0.1 * (double)(i % 5);
  return x;
}

tMesh *GmshBox(const std::string &dir) {
  Test_WriteFile(dir + "/box.geo",
                 "lc = 0.2;\n"
                 "Point(1) = {0, 0, 0, lc}; Point(2) = {2, 0, 0, lc};\n"
                 "Point(3) = {2, 2, 0, lc}; Point(4) = {0, 2, 0, lc};\n"
                 "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
                 "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
                 "out[] = Extrude {0, 0, 2} { Surface{1}; };\n"
                 "Physical Surface(\"walls\", 1) = {1, out[0], out[2], out[3], out[4], out[5]};\n"
                 "Physical Volume(\"gas\", 1) = {out[1]};\n");
  return Test_GmshMesh(dir, "box.geo");
}

// A run of the sound physics on the Gmsh box (walls), gas at rest.
struct tFilterCase : tSoundRun {
  std::string meshDir;
  explicit tFilterCase(tMesh *mesh) : tSoundRun(mesh, {}, Solver_StepEuler, 0.01, 0.0) {}
  static tMesh *Mesh(const std::string &dir) {
    tMesh *mesh = GmshBox(dir);
    if (mesh) Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
    return mesh;
  }
};

class SoundFilter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new std::string(Test_TempDir("soundfilter"));
    tMesh *mesh = tFilterCase::Mesh(*dir);
    run = mesh ? new tFilterCase(mesh) : nullptr;
  }
  static void TearDownTestSuite() {
    delete run;
    std::filesystem::remove_all(*dir);
    delete dir;
  }
  void SetUp() override { ASSERT_TRUE(run && run->ready()) << "gmsh, gmshimport or TetGen failed"; }
  static std::string *dir;
  static tFilterCase *run;
};

std::string *SoundFilter::dir = nullptr;
tFilterCase *SoundFilter::run = nullptr;

TEST_F(SoundFilter, PassesGiveThePlainCompositionsBitsOnAnyTeam) {
  tViscousSound *s = run->sound;
  uint32_t n = run->solver->nElems;
  tField x = Rough(n), gather(x.size()), scatter(x.size());
  tField plainGather = PlainFilter(s->recon, x, false), plainScatter = PlainFilter(s->recon, x, true);
  for (int threads : {1, 3}) {
    tWorkers *workers = threads > 1 ? Workers_Create(threads) : nullptr;
    ViscousSound_SetWorkers(s, workers);
    SoundFilter_Gather(s, x.data(), gather.data());
    SoundFilter_Scatter(s, x.data(), scatter.data());
    ViscousSound_SetWorkers(s, nullptr);
    Workers_Free(workers);
    EXPECT_EQ(memcmp(gather.data(), plainGather.data(), x.size() * sizeof(double)), 0) << threads;
    EXPECT_EQ(memcmp(scatter.data(), plainScatter.data(), x.size() * sizeof(double)), 0) << threads;
  }
}

TEST_F(SoundFilter, ScatterIsTheGathersTranspose) {
  tViscousSound *s = run->sound;
  uint32_t n = run->solver->nElems;
  tField x = Rough(n), y(x.size()), fx(x.size()), fty(x.size());
  for (size_t i = 0; i < y.size(); i++) y[i] = std::cos(1.3 * (double)i);
  SoundFilter_Gather(s, x.data(), fx.data());
  SoundFilter_Scatter(s, y.data(), fty.data());
  double a = 0, b = 0, scale = 0;
  for (size_t i = 0; i < x.size(); i++) {
    a += fx[i] * y[i], b += x[i] * fty[i];
    scale += std::fabs(fx[i] * y[i]);
  }
  EXPECT_NEAR(a, b, 1e-13 * scale);
}

// The cells at least layers + 1 face hops from every cell with a boundary
// face: there, layers + 1 passes of R read no ghost.
std::vector<char> AwayFromTheWalls(const tSolver *solver, int layers) {
  std::vector<char> near(solver->nElems, 0);
  for (int32_t f = 0; f < solver->nFaces; f++)
    if (solver->faces[f].side) near[solver->faces[f].owner] = 1;
  for (int k = 0; k < layers; k++) {
    std::vector<char> next = near;
    for (int32_t f = 0; f < solver->nFaces; f++) {
      const tFace &F = solver->faces[f];
      if (F.side || !(near[F.owner] || near[F.neighbour])) continue;
      next[F.owner] = next[F.neighbour] = 1;
    }
    near.swap(next);
  }
  for (char &c : near) c = !c;
  return near;
}

TEST_F(SoundFilter, KeepsLinearFieldsAwayFromTheWalls) {
  tViscousSound *s = run->sound;
  uint32_t n = run->solver->nElems;
  tField x(3 * (size_t)n), fx(x.size());
  for (uint32_t j = 0; j < n; j++) {
    const tXyz &c = run->centre[j];
    x[3 * j] = 1 + 2 * c[0] - c[1];
    x[3 * j + 1] = 0.5 * c[2];
    x[3 * j + 2] = -c[0] + 3 * c[1] + c[2];
  }
  SoundFilter_Gather(s, x.data(), fx.data());
  std::vector<char> away = AwayFromTheWalls(run->solver, SOUND_FILTER_POWER);
  int inside = 0;
  for (uint32_t j = 0; j < n; j++) {
    if (!away[j]) continue;
    inside++;
    for (int a = 0; a < 3; a++) EXPECT_NEAR(fx[3 * j + a], x[3 * j + a], 1e-12) << j;
  }
  EXPECT_GT(inside, 20);
}

// The divergence-free field constant in each tetrahedron that the
// first-order flux holds in place of the flow v = G x: its normal part on
// every face is that of v at the face's centroid, so it differs from v at
// the centroid by -(1/3) sum_k d_k (grad lambda_k . G d_k) (d_k the
// corners less the centroid, lambda_k the barycentric coordinates), a
// pattern of O(h |G|) that changes from cell to cell.
void PatternOf(const tSolverElem *e, const double G[3][3], double *p) {
  const double *c[4];
  double centre[3] = {0, 0, 0};
  for (int k = 0; k < 4; k++) {
    c[k] = &e->elem->vertex[k]->x;
    for (int a = 0; a < 3; a++) centre[a] += 0.25 * c[k][a];
  }
  double V, g[4][3];
  DualElem_Geometry(c, &V, g);
  p[0] = p[1] = p[2] = 0;
  for (int k = 0; k < 4; k++) {
    double d[3], Gd[3];
    for (int a = 0; a < 3; a++) d[a] = c[k][a] - centre[a];
    for (int a = 0; a < 3; a++) Gd[a] = G[a][0] * d[0] + G[a][1] * d[1] + G[a][2] * d[2];
    double w = g[k][0] * Gd[0] + g[k][1] * Gd[1] + g[k][2] * Gd[2];
    for (int a = 0; a < 3; a++) p[a] -= d[a] * w / 3.0;
  }
}

// What reaches the stresses of the pattern of a shear G: the energy of its
// jumps across the faces between the inner cells (the stresses see its
// gradients, the viscosity dissipates their square), raw, after R alone
// and after the filter (on this mesh 0.12 of the raw energy after R, 0.22
// of that after the filter).
TEST_F(SoundFilter, DampsTheFirstOrderFluxsPattern) {
  tViscousSound *s = run->sound;
  const tSolver *solver = run->solver;
  uint32_t n = solver->nElems;
  const double G[3][3] = {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
  tField p(3 * (size_t)n), viaR(p.size(), 0.0), viaF(p.size());
  for (uint32_t j = 0; j < n; j++) PatternOf(&solver->elems[j], G, &p[3 * j]);
  Recon_Gather(s->recon, p.data(), viaR.data());
  SoundFilter_Gather(s, p.data(), viaF.data());
  std::vector<char> away = AwayFromTheWalls(solver, SOUND_FILTER_POWER);
  auto jumps = [&](const tField &f) {
    double sum = 0;
    for (int32_t k = 0; k < solver->nFaces; k++) {
      const tFace &F = solver->faces[k];
      if (F.side || !away[F.owner] || !away[F.neighbour]) continue;
      for (int a = 0; a < 3; a++) {
        double d = f[3 * F.owner + a] - f[3 * F.neighbour + a];
        sum += d * d;
      }
    }
    return sum;
  };
  double raw = jumps(p), r = jumps(viaR), f = jumps(viaF);
  printf("Pattern of a unit shear, energy of its face jumps between inner cells: %.3g raw, %.3g "
         "after R, %.3g after the filter\n", raw, r, f);
  EXPECT_LT(r, 0.2 * raw);
  EXPECT_LT(f, 0.35 * r);
}

}  // namespace
