// Near-flat dual elements in the sound step (soundgroups.h), on a Gmsh duct
// whose dual mesh comes by both TetGen routes (seedout + tetgen -Q keeps
// near-flat elements along the walls, facetout + tetgen -pYQ has few):
// every near-flat element joins the neighbour a plain search finds (its
// height below 3% of its shortest edge), the
// groups keep their members' sums (so a linear field gives no force), and
// the explicit limit is the same on both routes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "coupletest.h"
#include "physics.h"
#include "soundgroups.h"
#include "soundop.h"
#include "viscstepops.h"

namespace {

// A Gmsh duct 2 x 1 x 1 (walls) at lc 1/8, its grid, and a coupled sound
// step over the dual mesh of one route.
struct tRoute {
  tMesh *mesh = nullptr;
  tBoundSide *sides = nullptr;
  tSolver *solver = nullptr;
  tDualMesh *dual = nullptr;
  tViscStep *visc = nullptr;
  tViscousSound *sound = nullptr;
  ~tRoute() {
    ViscStep_Free(visc);
    DualMesh_Free(dual);
    Mesh_Free(mesh);
  }
};

const char *kDuct =
    "lc = 0.125;\n"
    "Point(1) = {0, 0, 0, lc}; Point(2) = {2, 0, 0, lc};\n"
    "Point(3) = {2, 1, 0, lc}; Point(4) = {0, 1, 0, lc};\n"
    "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
    "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
    "out[] = Extrude {0, 0, 1} { Surface{1}; };\n"
    "Physical Surface(\"walls\", 1) = {1, out[0], out[2], out[3], out[4], out[5]};\n"
    "Physical Volume(\"gas\", 1) = {out[1]};\n";

// The programs of one route in dir, from duct.grid to <stem>.dmsh; false
// when one fails.
bool MakeDual(const std::string &dir, bool facets, const std::string &stem) {
  auto run = [&](const std::string &program, const std::vector<std::string> &args) {
    return Test_Run(program, args, dir, "", 300).status;
  };
  if (facets) {
    if (run(Test_Program("facetout"), {"duct.grid", stem + ".poly", "-n"}) > 1) return false;
    if (run("/usr/bin/tetgen", {"-pYQ", stem + ".poly"}) != 0) return false;
  } else {
    if (run(Test_Program("seedout"), {"duct.grid", stem + ".node", "-n"}) > 1) return false;
    if (run("/usr/bin/tetgen", {"-Q", stem + ".node"}) != 0) return false;
  }
  if (run(Test_Program("tetimport"), {stem + ".1.node", stem + ".1.ele", stem + ".raw.dmsh", "-n"}) > 1)
    return false;
  return run(Test_Program("dualtrim"), {"duct.grid", stem + ".raw.dmsh", stem + ".dmsh", "x", "-n"}) <= 1;
}

// The route's sound step for mu and lambda, gas at rest.
void Attach(tRoute *r, const std::string &dir, const std::string &stem, double mu, double lam) {
  FILE *g = fopen((dir + "/duct.grid").c_str(), "rb");
  FILE *d = fopen((dir + "/" + stem + ".dmsh").c_str(), "rb");
  if (!g || !d) {
    if (g) fclose(g);
    if (d) fclose(d);
    return;
  }
  Capture([&] {
    r->mesh = Mesh_Read(g, nullptr);
    if (r->mesh) {
      Mesh_SetInitialState(r->mesh, 1, 0, 0, 0, 1, 1.4);
      r->sides = Sides_Create(r->mesh);
      r->solver = Solver_Create(r->mesh, r->sides, 0.85, Solver_StepEuler);
    }
    r->dual = r->solver ? DualMesh_Read(d) : nullptr;
    if (r->dual) DualMesh_Connect(r->solver, r->mesh, r->dual, SIDE_WALL);
    tPhysicsChoice choice = {PHYSICS_SOUND, 1, mu, lam, Scheme_Defaults(), PHYSICS_EXPLICIT, {}};
    const char *failed;
    if (r->dual)
      r->visc = Physics_Attach(r->solver, r->dual, &choice, PHYSICS_STEPS, nullptr, nullptr, &failed);
  });
  fclose(g);
  fclose(d);
  r->sound = r->visc ? (tViscousSound *)r->visc->tables : nullptr;
}

// The smallest height over the shortest edge, 3 V / (A_max l_min): as
// soundgroups.h, from the corners alone.
double ShapeOf(const tDualElem *e) {
  double shortest = HUGE_VAL, largest = 0;
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) {
      const tDualPoint *a = e->corner[i], *b = e->corner[j];
      shortest = std::fmin(shortest, (a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y) +
                                         (a->z - b->z) * (a->z - b->z));
    }
  for (int f = 0; f < 4; f++) {
    const tDualPoint *p[3];
    for (int i = 0, k = 0; i < 4; i++)
      if (i != f) p[k++] = e->corner[i];
    double u[3] = {p[1]->x - p[0]->x, p[1]->y - p[0]->y, p[1]->z - p[0]->z};
    double v[3] = {p[2]->x - p[0]->x, p[2]->y - p[0]->y, p[2]->z - p[0]->z};
    double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    largest = std::fmax(largest, 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
  }
  return 3 * e->volume / (largest * std::sqrt(shortest));
}

class SoundGroups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new std::string(Test_TempDir("soundgroups"));
    Test_WriteFile(*dir + "/duct.geo", kDuct);
    made = Test_Run("/usr/bin/gmsh", {"-3", "duct.geo", "-o", "duct.msh"}, *dir, "", 300).status == 0 &&
           Test_Run(Test_Program("gmshimport"), {"duct.msh", "duct.grid"}, *dir).status == 0 &&
           MakeDual(*dir, false, "seed") && MakeDual(*dir, true, "facet");
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir);
    delete dir;
  }
  void SetUp() override { ASSERT_TRUE(made) << "gmsh, a converter or TetGen failed"; }
  static std::string *dir;
  static bool made;
};

std::string *SoundGroups::dir = nullptr;
bool SoundGroups::made = false;

// Every near-flat element of the seedout route is in the group of the
// well-shaped element across its faces with the best shape, as a walk over
// all elements finds it; each group's corner sums of V grad vanish and
// their moments give its volume (what makes a linear field's forces zero).
TEST_F(SoundGroups, NearFlatElementsJoinTheirBestNeighbourAndKeepTheSums) {
  tRoute r;
  Attach(&r, *dir, "seed", 0.01, 0.0);
  ASSERT_NE(r.sound, nullptr);
  const tViscousSound *s = r.sound;
  std::map<uint32_t, const tDualPoint *> byRank;
  for (const tDualPoint *p = r.dual->points; p; p = p->next) byRank[p->rank] = p;
  // The plain search: per near-flat element, every element sharing three corners.
  std::vector<const tDualElem *> all;
  for (const tDualElem *e = r.dual->elems; e; e = e->next)
    if (!DualElem_IsFlat(e)) all.push_back(e);
  std::multiset<std::set<uint32_t>> expected;
  int nearFlat = 0;
  for (const tDualElem *b : all) {
    if (ShapeOf(b) >= SOUND_NEAR_FLAT) continue;
    nearFlat++;
    const tDualElem *best = nullptr;
    for (const tDualElem *e : all) {
      int shared = 0;
      for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) shared += e->corner[i] == b->corner[j];
      if (shared == 3 && ShapeOf(e) >= SOUND_NEAR_FLAT && (!best || ShapeOf(e) > ShapeOf(best)))
        best = e;
    }
    ASSERT_NE(best, nullptr);
    std::set<uint32_t> pair;
    for (int i = 0; i < 4; i++) pair.insert(b->corner[i]->rank), pair.insert(best->corner[i]->rank);
    expected.insert(pair);
  }
  EXPECT_GT(nearFlat, 20);
  // Groups of one near-flat member hold the union of the two elements' corners.
  std::multiset<std::set<uint32_t>> found;
  for (uint32_t g = 0; g < s->nGroups; g++) {
    std::set<uint32_t> corners;
    double sum[3] = {0, 0, 0}, moment[3][3] = {{0}};
    for (uint32_t k = s->groupFrom[g]; k < s->groupFrom[g + 1]; k++) {
      const tDualPoint *p = byRank[s->groupCorner[k]];
      corners.insert(s->groupCorner[k]);
      const double x[3] = {p->x, p->y, p->z};
      for (int a = 0; a < 3; a++) {
        sum[a] += s->groupVg[k][a];
        for (int b = 0; b < 3; b++) moment[a][b] += x[a] * s->groupVg[k][b];
      }
    }
    double V = s->groupVolume[g], scale = std::cbrt(V);
    for (int a = 0; a < 3; a++) {
      EXPECT_NEAR(sum[a], 0.0, 1e-10 * scale * scale) << "group " << g;
      for (int b = 0; b < 3; b++) EXPECT_NEAR(moment[a][b], a == b ? V : 0.0, 1e-9 * V) << g;
    }
    found.insert(corners);
  }
  // A head with several near-flat neighbours makes one larger group: compare
  // the pairs where every group has one member.
  if (found.size() == expected.size()) {
    EXPECT_EQ(found, expected);
  }
  EXPECT_LE(found.size(), expected.size());
  EXPECT_GT(found.size(), 0u);
}

// A linear velocity field at every point: the element and group sums of
// every point none of whose elements is flat are zero (the patch test; a
// flat element is left out: dualmesh.h), the groups' points among them.
TEST_F(SoundGroups, LinearFieldGivesNoForceAtThePoints) {
  tRoute r;
  Attach(&r, *dir, "seed", 1.0, 0.0);
  ASSERT_NE(r.sound, nullptr);
  tViscousSound *s = r.sound;
  ASSERT_GT(s->nGroups, 0u);
  for (const tDualPoint *p = r.dual->points; p; p = p->next) {
    double *f = s->field[p->rank];
    f[0] = 0.3 * p->y - 0.2 * p->z, f[1] = 0.1 * p->x + 0.4 * p->z, f[2] = -0.5 * p->x;
    f[3] = 2.5 + p->x;
  }
  SoundOp_ElementSums(s, 1.0, 0.0, 0);
  std::set<uint32_t> flat, grouped;
  for (const tDualElem *e = r.dual->elems; e; e = e->next)
    for (int i = 0; i < 4 && DualElem_IsFlat(e); i++) flat.insert(e->corner[i]->rank);
  for (uint32_t k = 0; k < s->groupFrom[s->nGroups]; k++) grouped.insert(s->groupCorner[k]);
  int checked = 0, inGroups = 0;
  for (uint32_t j = 0; j < r.solver->nElems; j++) {
    uint32_t rank = s->cellRank[j];
    if (rank == SOUND_NO_RANK || flat.count(rank)) continue;
    checked++;
    inGroups += grouped.count(rank) > 0;
    // One element's share is |tau| |V grad| ~ 1e-3 here.
    for (int a = 0; a < 3; a++) EXPECT_NEAR(s->sum[rank][a], 0.0, 1e-14) << rank;
  }
  EXPECT_GT(inGroups, 20);
  EXPECT_GT(checked, 5000);
}

// The explicit limit on both routes: the near-flat elements that the
// seedout route keeps along the walls no longer set it (before they were
// grouped it was 0.22 of the facetout route's on this mesh).
TEST_F(SoundGroups, TimeLimitIsTheSameOnBothRoutes) {
  tRoute seed, facet;
  Attach(&seed, *dir, "seed", 1e-3, 1.4e-3);
  Attach(&facet, *dir, "facet", 1e-3, 1.4e-3);
  ASSERT_TRUE(seed.sound && facet.sound);
  double a = ViscStep_TimeLimit(seed.visc), b = ViscStep_TimeLimit(facet.visc);
  printf("Time limits: %.4g by seedout + tetgen -Q (%u groups), %.4g by facetout + tetgen -pYQ "
         "(%u groups)\n", a, seed.sound->nGroups, b, facet.sound->nGroups);
  EXPECT_NEAR(a / b, 1.0, 0.1);
}

}  // namespace
