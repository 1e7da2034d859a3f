// The indexed DualMesh_Connect against the literal walks on random and
// adversarial meshes: centroids matched by near misses (0.9e-6, 1e-6, 1.1e-6
// in one coordinate, across index cells), doubled dual points, boundary
// vertices on one, two and three sides, sides above 9 and beyond the code's
// range, elements with a repeated corner, and the plain fallback when the
// pool refuses the lookups their memory; the coupling with teams of 2, 3
// and 8 workers against the same oracle and the serial console output, also
// across the batches in which a team looks centroids up.
#include <cmath>
#include <random>

#include "coupletest.h"
#include "memory.h"

namespace {

struct tScenario {
  tMesh *mesh = nullptr;
  tTestSolver ts;
  std::vector<tXyz> points;
  std::vector<std::array<int, 4>> elems;
  uint8_t kind = SIDE_WALL;
};

// One of the near-miss offsets, in one random coordinate.
static tXyz nudge(tXyz p, std::mt19937 &rng) {
  static const double offsets[] = {0.9e-6, -0.9e-6, 1e-6, -1e-6, 1.1e-6, -1.1e-6, 0.5e-6,
                                   3.9e-6, 4e-6, 4.1e-6};
  p[rng() % 3] += offsets[rng() % 10];
  return p;
}

// Adds p as a dual point: exact, nudged, doubled or not at all.
static void seed(tScenario &s, const tXyz &p, std::mt19937 &rng, std::vector<int> &kept) {
  int r = rng() % 10;
  if (r == 0) return;
  s.points.push_back(r <= 6 ? p : nudge(p, rng));
  kept.push_back((int)s.points.size() - 1);
  if (r == 9 || r == 5) {
    s.points.push_back(r == 9 ? p : nudge(p, rng));
    kept.push_back((int)s.points.size() - 1);
  }
}

static int32_t randomSide(std::mt19937 &rng) {
  static const int32_t sides[] = {1, 1, 2, 2, 3, 3, 4, 5, 7, 9, 10, 12, 1, 2, 3, 0, 300000000};
  return sides[rng() % (sizeof sides / sizeof sides[0])];
}

// Lattice-like coordinates near an index cell boundary (multiples of 4e-6).
static double gridCoord(std::mt19937 &rng) {
  return (double)(rng() % 5) * 0.5 + ((rng() % 4) == 0 ? 4e-6 * 3 - 0.4e-6 : 0.0);
}

static tScenario makeScenario(unsigned seedValue) {
  std::mt19937 rng(seedValue);
  tScenario s;
  s.mesh = Mesh_Create();
  std::vector<tPoint *> mp;
  for (int i = 0; i < 30; i++)
    mp.push_back(Mesh_AddPoint(s.mesh, gridCoord(rng), gridCoord(rng), gridCoord(rng)));
  // Near copies (grid values are multiples of the 4e-6 index cell, so a
  // nudge can cross into the next cell): boundary vertices that coincide
  // without being equal.
  for (int i = 0; i < 12; i++) {
    const tPoint *p = mp[rng() % 30];
    tXyz x = {p->x, p->y, p->z};
    x[rng() % 3] += (rng() % 2 ? 0.5e-6 : -0.5e-6);
    mp.push_back(Mesh_AddPoint(s.mesh, x[0], x[1], x[2]));
  }
  auto pick = [&](int n, tPoint **out) {
    for (int k = 0; k < n; k++) {
      bool again;
      do {
        out[k] = mp[rng() % mp.size()];
        again = false;
        for (int j = 0; j < k; j++) again |= out[j] == out[k];
      } while (again);
    }
  };
  int nTets = 20 + rng() % 40, nTris = 10 + rng() % 40;
  for (int i = 0; i < nTets; i++) {
    tPoint *v[4];
    pick(4, v);
    Mesh_AddVolElem(s.mesh, v[0], v[1], v[2], v[3], 1, 0, 0, 0, 1);
  }
  for (int i = 0; i < nTris; i++) {
    tPoint *v[3];
    pick(3, v);
    Mesh_AddSurfElem(s.mesh, v[0], v[1], v[2], randomSide(rng));
  }
  MakeTestSolver(s.ts, s.mesh, 12);
  for (tBoundSide &b : s.ts.sides) b.kind = (uint8_t)(rng() % 3);
  s.kind = (uint8_t)(rng() % 3);
  std::vector<int> centroids, vertices;
  for (uint32_t i = 0; i < s.ts.solver.nElems; i++)
    seed(s, CentroidOf(s.ts.elems[i].elem), rng, centroids);
  for (tPoint *p : mp) seed(s, tXyz{p->x, p->y, p->z}, rng, vertices);
  for (int i = 0; i < 5; i++) s.points.push_back(tXyz{gridCoord(rng), gridCoord(rng), 9.0});
  std::shuffle(s.points.begin(), s.points.end(), rng);
  int n = (int)s.points.size(), nElems = 100 + rng() % 300;
  for (int i = 0; i < nElems; i++) {
    std::array<int, 4> e;
    for (int &c : e) c = rng() % n;
    if (rng() % 8 == 0) e[rng() % 4] = e[rng() % 4];
    s.elems.push_back(e);
  }
  return s;
}

// Teams of 2, 3 and 8 workers, made once.
static tWorkers *team(int i) {
  static tWorkers *teams[3] = {Workers_Create(2), Workers_Create(3), Workers_Create(8)};
  return teams[i];
}

// Couples identical dual meshes of the scenario by the library (alone and
// with each team) and by the literal walks, and compares results and
// messages; the teams print exactly what the serial coupling prints.
static void compareScenario(tScenario &s) {
  tDualMesh *fast = BuildDual(s.points, s.elems), *plain = BuildDual(s.points, s.elems);
  std::string out = Capture([&] { DualMesh_Connect(&s.ts.solver, s.mesh, fast, s.kind); });
  std::string log;
  lit::Connect(&s.ts.solver, s.mesh, plain, s.kind, log);
  ExpectSameCoupling(fast, plain);
  EXPECT_EQ(CouplingMessages(out), log);
  for (int t = 0; t < 3; t++) {
    SCOPED_TRACE(Workers_Count(team(t)));
    tDualMesh *shared = BuildDual(s.points, s.elems);
    std::string sharedOut =
        Capture([&] { DualMesh_ConnectWith(&s.ts.solver, s.mesh, shared, s.kind, team(t)); });
    ExpectSameCoupling(shared, plain);
    EXPECT_EQ(sharedOut, out);
    DualMesh_Free(shared);
  }
  lit::Release(plain);
  DualMesh_Free(fast);
  DualMesh_Free(plain);
  Mesh_Free(s.mesh);
}

TEST(CoupleOracle, RandomMeshesMakeTheSameChoices) {
  int withRecords = 0, withAverages = 0, multiSide = 0;
  for (unsigned seedValue = 1; seedValue <= 150; seedValue++) {
    SCOPED_TRACE(seedValue);
    tScenario s = makeScenario(seedValue);
    tDualMesh *probe = BuildDual(s.points, s.elems);
    std::string log;
    lit::Connect(&s.ts.solver, s.mesh, probe, s.kind, log);
    for (tAvgInfo *r = probe->avgInfos; r; r = r->next) {
      withRecords++;
      withAverages += r->averagepoints != nullptr;
      multiSide += r->nSides >= 3;
    }
    lit::Release(probe);
    DualMesh_Free(probe);
    compareScenario(s);
  }
  // The scenarios reach every branch the comparison is about.
  EXPECT_GT(withRecords, 1000);
  EXPECT_GT(withAverages, 100);
  EXPECT_GT(multiSide, 100);
}

// Centroids placed exactly; dual points at the given offset in one
// coordinate; the library and the oracle must agree, and the expected link
// is stated for each case.
struct tOffsetCase {
  tXyz centroid;
  int axis;
  double offset;
  bool linked;
};

TEST(CoupleOracle, ToleranceIsStrictAndPerCoordinate) {
  const double big = 17179869184.0;  // 2^34: beyond it doubles are 1.9e-6 apart or more
  const tOffsetCase cases[] = {
      {{0, 0, 0}, 0, 0.9e-6, true},       {{0, 0, 0}, 1, -0.9e-6, true},
      {{0, 0, 0}, 2, 1e-6, false},        {{0, 0, 0}, 0, -1e-6, false},
      {{0, 0, 0}, 1, 1.1e-6, false},      {{1, 2, 3}, 0, 0.9e-6, true},
      {{1, 2, 3}, 2, 1.1e-6, false},      {{3.9996e-6, 0, 0}, 0, 0.8e-6, true},  // across a cell
      {{-4e-6, 5, 5}, 0, -0.9e-6, true},  {{big, 1, 1}, 0, 0.0, true},
      {{big, 1, 1}, 0, std::ldexp(1.0, -18), false},     // one ulp above 2^34
      {{big, 1, 1}, 0, -std::ldexp(1.0, -19), false},    // one ulp below it
      {{big / 2, 1, 1}, 1, 0.0, true},
      {{8589934591.0, 1, 1}, 0, std::ldexp(1.0, -20), true},  // 2^33 - 1, ulp 9.5e-7
      {{-big, 1, 1}, 0, 0.0, true},
      {{2147483651.0, 1, 1}, 0, 0.95e-6, true},          // 2^31 + 3: three cells per axis
      {{2147483651.0, 1, 1}, 0, -0.95e-6, true},
      {{2147483651.0, 1, 1}, 0, 1.2e-6, false},
      {{1073741823.9999988, 1, 1}, 0, 0.9e-6, true},     // just below 2^30, crossing it
      {{0.5 - 1.5e-7, 0, 0}, 0, 0.9e-6, true},           // near side of a cell, both ways
      {{0.5 + 1.5e-7, 0, 0}, 0, -0.9e-6, true},
      {{0.5 + 2.4e-6, 0, 0}, 0, -0.9e-6, true},       {{1e300, -1e300, 0}, 2, 0.5e-6, true},
  };
  for (const tOffsetCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.centroid[0] << " axis " << c.axis << " " << c.offset);
    tMesh *mesh = Mesh_Create();
    AddPointTet(mesh, c.centroid);
    tTestSolver ts;
    MakeTestSolver(ts, mesh, 1);
    tXyz p = c.centroid;
    p[c.axis] += c.offset;
    ASSERT_EQ(std::fabs(p[c.axis] - c.centroid[c.axis]) < 1e-6, c.linked);
    tDualMesh *fast = BuildDual({p, tXyz{7, 7, 7}}, {});
    tDualMesh *plain = BuildDual({p, tXyz{7, 7, 7}}, {});
    Capture([&] { DualMesh_LinkElems(&ts.solver, fast); });
    std::string log;
    lit::LinkElems(&ts.solver, plain, log);
    EXPECT_EQ(fast->points->next->solverElem, c.linked ? 0 : -1);
    ExpectSameCoupling(fast, plain);
    DualMesh_Free(fast);
    DualMesh_Free(plain);
    Mesh_Free(mesh);
  }
}

TEST(CoupleOracle, NonFiniteCoordinatesMatchNothing) {
  const double inf = INFINITY, nan = NAN;
  tMesh *mesh = Mesh_Create();
  AddPointTet(mesh, {0, 0, 0});
  AddPointTet(mesh, {nan, 0, 0});
  AddPointTet(mesh, {inf, 0, 0});
  tTestSolver ts;
  MakeTestSolver(ts, mesh, 1);
  tDualMesh *dual = BuildDual({{0, 0, 0}, {nan, 0, 0}, {inf, 0, 0}, {0, nan, 0}}, {});
  std::string out = Capture([&] { DualMesh_LinkElems(&ts.solver, dual); });
  std::vector<tDualPoint *> list = PointList(dual);
  EXPECT_EQ(list[3]->solverElem, 0);
  EXPECT_EQ(list[2]->solverElem, -1);
  EXPECT_EQ(list[1]->solverElem, -1);  // inf - inf is NaN: no coordinate equality
  EXPECT_EQ(list[0]->solverElem, -1);
  EXPECT_EQ(CouplingMessages(out),
            "chyba, v dualni siti jsem nenasel bod odpovidajici puvodni siti!!\n"
                "chyba, v dualni siti jsem nenasel bod odpovidajici puvodni siti!!\n");
  DualMesh_Free(dual);
  Mesh_Free(mesh);
}

// Only arenas of standard size are granted, so every lookup larger than
// 64 KiB is refused and its pass walks plainly.
static void *smallArenasOnly(size_t size) { return size > 70000 ? nullptr : malloc(size); }

static void compareRefused(tScenario &s) {
  tDualMesh *fast = BuildDual(s.points, s.elems), *plain = BuildDual(s.points, s.elems);
  std::string log;
  lit::Connect(&s.ts.solver, s.mesh, plain, s.kind, log);
  Memory_SetSystem(smallArenasOnly, free);
  std::string out = Capture([&] { DualMesh_Connect(&s.ts.solver, s.mesh, fast, s.kind); });
  Memory_SetSystem(nullptr, nullptr);
  EXPECT_NE(out.find("Error (Memory_Get): Not enough memory"), std::string::npos);
  ExpectSameCoupling(fast, plain);
  EXPECT_EQ(CouplingMessages(out), log);
  lit::Release(plain);
  DualMesh_Free(fast);
  DualMesh_Free(plain);
  Mesh_Free(s.mesh);
}

// More elements than a team's batch of lookups (65536): elements that share
// a centroid on both sides of the batch boundaries, so the last of them must
// keep the point, and centroids without a point.
TEST(CoupleOracle, TeamsLinkAcrossTheirBatchesAsTheSerialCoupling) {
  tMesh *mesh = Mesh_Create();
  std::vector<tXyz> points;
  const int n = 140000;
  auto centroid = [](int key) { return tXyz{(double)(key % 1000), (double)(key / 1000), 0.5}; };
  for (int i = 0; i < n; i++) {
    // Elements 65530..65541 share the centroid of element 65529, elements
    // 131066..131077 that of 131065; every 97th other centroid has no point.
    bool window = (i % 65536 >= 65530 || i % 65536 < 6) && i > 65000;
    int key = window ? (i + 6) / 65536 * 65536 - 7 : i;
    AddPointTet(mesh, centroid(key));
    if (!window && i % 97 != 0) points.push_back(centroid(key));
  }
  tTestSolver ts;
  MakeTestSolver(ts, mesh, 1);
  std::vector<std::array<int, 4>> elems;
  tDualMesh *serial = BuildDual(points, elems);
  std::string out = Capture([&] { DualMesh_Connect(&ts.solver, mesh, serial, SIDE_WALL); });
  EXPECT_NE(CouplingMessages(out), "");
  // A shared centroid's point goes to the last of its elements.
  for (const tDualPoint *p : PointList(serial)) {
    if (p->x == centroid(65529)[0] && p->y == centroid(65529)[1]) {
      EXPECT_EQ(p->solverElem, 65541);
    }
    if (p->x == centroid(131065)[0] && p->y == centroid(131065)[1]) {
      EXPECT_EQ(p->solverElem, 131077);
    }
  }
  for (int t = 0; t < 3; t++) {
    tDualMesh *shared = BuildDual(points, elems);
    std::string sharedOut =
        Capture([&] { DualMesh_ConnectWith(&ts.solver, mesh, shared, SIDE_WALL, team(t)); });
    ExpectSameCoupling(shared, serial);
    EXPECT_EQ(sharedOut, out) << Workers_Count(team(t));
    DualMesh_Free(shared);
  }
  DualMesh_Free(serial);
  Mesh_Free(mesh);
}

TEST(CoupleOracle, RefusedPointLookupsFallBackToThePlainWalks) {
  tScenario s = makeScenario(7);
  // Many far-away dual points make the centroid and element lookups large.
  for (int i = 0; i < 20000; i++) s.points.push_back(tXyz{100.0 + i, 50, 50});
  for (int i = 0; i < 3000; i++)
    s.elems.push_back({(int)s.points.size() - 1 - i, (int)s.points.size() - 2 - i, i % 50,
                       (int)s.points.size() - 3 - i});
  compareRefused(s);
}

TEST(CoupleOracle, RefusedVertexLookupFallsBackToThePlainWalk) {
  tScenario s = makeScenario(8);
  // Many far-away boundary triangles make the vertex lookup large.
  for (int i = 0; i < 6000; i++) {
    tPoint *a = Mesh_AddPoint(s.mesh, 300.0 + i, 0, 0), *b = Mesh_AddPoint(s.mesh, 300.0 + i, 1, 0);
    tPoint *c = Mesh_AddPoint(s.mesh, 300.0 + i, 0, 1);
    Mesh_AddSurfElem(s.mesh, a, b, c, 1 + i % 3);
  }
  compareRefused(s);
}

}  // namespace
