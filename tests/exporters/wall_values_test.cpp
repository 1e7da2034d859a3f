// The exporters' values at walls: a uniform flow in a box (inlet at x = 0
// fed with that flow, outlet at x = 1, the other four faces walls) must be
// exported as that flow at every point, walls included: density and
// pressure of the free stream (never raised by the kinetic energy), the
// velocity along the wall kept with slip walls (rmi 0) and 0 with
// viscosity. A flow that crosses one pair of walls loses at their points
// exactly the component along their normal. Every case runs zonedumpraw,
// zonedump, bbdump and vtkdump; zonedump's smoothing mixes the wall values
// into the points next to them, so its inner points are checked only where
// the wall values are the free stream.
#include <gtest/gtest.h>

#include "exportcase.h"
#include "vtucase.h"

namespace {

const double kRho = 1.4, kP = 1.0;  // speed of sound 1

struct tWallCase {
  const char *name;
  const char *rmi;
  tXyz flow;                 // the uniform velocity
  bool wallSpeedZero;        // no slip at the walls
};

const tWallCase kCases[] = {
    {"slip_along_x", "0", {2.0, 0.0, 0.0}, false},
    {"no_slip", "0.01", {2.0, 0.0, 0.0}, true},
    {"slip_crossing_y", "0", {2.0, 0.5, 0.0}, false},
};

void PrintTo(const tWallCase &c, std::ostream *os) { *os << c.name; }

bool onYWall(const tXyz &p) { return p[1] == 0 || p[1] == 0.5; }
bool onZWall(const tXyz &p) { return p[2] == 0 || p[2] == 0.5; }
bool onWall(const tXyz &p) { return onYWall(p) || onZWall(p); }

// The velocity a point must show: walls take the wall rule.
tXyz Expected(const tWallCase &c, const tXyz &p) {
  if (!onWall(p)) return c.flow;
  if (c.wallSpeedZero) return {0, 0, 0};
  tXyz v = c.flow;
  if (onYWall(p) && !onZWall(p)) v[1] = 0;  // the y walls' normal is y
  return v;
}

// Points where the wall normal is not one axis (an edge or corner on both
// a y and a z wall) have no simple expected velocity with a crossing flow.
bool Checkable(const tWallCase &c, const tXyz &p) {
  return c.flow[1] == 0 || c.wallSpeedZero || !(onYWall(p) && onZWall(p));
}

class WallValues : public ::testing::TestWithParam<tWallCase> {
 protected:
  static void SetUpTestSuite() {
    dir = new std::string(Test_TempDir("wall-values"));
    tLatticeBox box{5, 3, 3, 0.0, 1.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
    mesh = new tCaseMesh(Case_MakeMesh(box, *dir, "box", 1.4, [](const tXyz &) {
      return tPrim{kRho, 0, 0, 0, kP};  // replaced per case
    }));
  }
  void SetUp() override {
    ASSERT_FALSE(mesh->dmsh.empty()) << "no dual mesh";
    dmsh = Dmsh_Parse(mesh->dmsh);
    ASSERT_FALSE(dmsh.points.empty());
    for (const tXyz &centroid : mesh->centroid) tetOf[centroid] = 1;
    const tWallCase &c = GetParam();
    // The exported solution is the uniform flow itself.
    std::string sol = std::to_string(mesh->centroid.size()) + "\n1.4\n";
    char line[128];
    snprintf(line, sizeof line, "%g %g %g %g %g\n", kRho, c.flow[0], c.flow[1], c.flow[2], kP);
    for (size_t i = 0; i < mesh->centroid.size(); i++) sol += line;
    Test_WriteFile(*dir + "/" + c.name + ".sol", sol);
    config = Case_Config(*mesh, true);
    config.rmi = c.rmi;
    config.out = std::string(c.name) + ".sol";
    config.time = "1";
    snprintf(line, sizeof line, "1 inlet fixed %g %g %g %g %g", kRho, c.flow[0], c.flow[1],
             c.flow[2], kP);
    config.sides = {line, "2 outlet physical 1.4 0 0 0 1"};
  }
  tDmshText dmsh;
  std::map<tXyz, int> tetOf;  // the centroids: the inner points
  tCaseConfig config;
  static std::string *dir;
  static tCaseMesh *mesh;
};
std::string *WallValues::dir;
tCaseMesh *WallValues::mesh;

TEST_P(WallValues, TecplotExportersShowTheFreeStreamAtWalls) {
  const tWallCase &c = GetParam();
  tNumbering plain = Numbering_Plain(dmsh);
  for (const char *program : {"zonedumpraw", "zonedump"}) {
    std::string out = std::string(c.name) + "." + program + ".plt";
    tRunResult r = Export_Run(program, *dir, config, std::string(c.name) + ".ini", {out});
    ASSERT_EQ(r.status, 0) << r.out;
    tTecplot t = Tec_Parse(Test_ReadFile(*dir + "/" + out));
    ASSERT_TRUE(t.ok) << program;
    int walls = 0;
    for (int k = 0; k < t.n; k++) {
      const tXyz &p = dmsh.points[plain.pointOf[k]];
      if (!Checkable(c, p)) continue;
      bool inner = tetOf.count(p) > 0;
      if (inner && std::string(program) == "zonedump" && (c.wallSpeedZero || c.flow[1] != 0))
        continue;
      tXyz v = Expected(c, p);
      double mach = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      EXPECT_TRUE(Six(t.points[k][3], mach)) << program << ": " << t.pointText[k];
      EXPECT_TRUE(Six(t.points[k][4], kRho)) << program << ": " << t.pointText[k];
      EXPECT_TRUE(Six(t.points[k][5], kP)) << program << ": " << t.pointText[k];
      walls += onWall(p);
    }
    EXPECT_GE(walls, 16) << program;
  }
}

TEST_P(WallValues, BbdumpShowsTheFreeStreamAtWalls) {
  const tWallCase &c = GetParam();
  std::string name = std::string(c.name) + ".ini";
  tRunResult r = Export_Run("bbdump", *dir, config, name);
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<double>> bb;
  for (const char *field : {"rho", "v1", "v2", "v3", "p"})
    bb.push_back(Bb_Values(*dir + "/" + name + field + ".bb"));
  for (const std::vector<double> &values : bb) ASSERT_EQ(values.size(), dmsh.points.size());
  int walls = 0, crossed = 0;
  for (size_t k = 0; k < dmsh.points.size(); k++) {
    const tXyz &p = dmsh.points[k];
    if (!Checkable(c, p)) continue;
    tXyz v = Expected(c, p);
    EXPECT_NEAR(bb[0][k], kRho, 1e-9) << "point " << k;
    EXPECT_NEAR(bb[4][k], kP, 1e-9) << "point " << k;
    for (int j = 0; j < 3; j++) EXPECT_NEAR(bb[1 + j][k], v[j], 1e-9) << "point " << k;
    walls += onWall(p);
    crossed += v[1] != c.flow[1];
  }
  EXPECT_GE(walls, 16);
  if (c.flow[1] != 0 && !c.wallSpeedZero) {
    EXPECT_GT(crossed, 4) << "y-wall points seen";
  }
}

// vtkdump's point data on the .grid's points: the cells are uniform, so
// every inner point is the free stream, and the boundary points take the
// wall rule as the dual points do.
TEST_P(WallValues, VtkdumpShowsTheFreeStreamAtWalls) {
  if (!Vtu_ReaderPresent()) GTEST_SKIP() << "/usr/bin/python3 cannot import meshio";
  const tWallCase &c = GetParam();
  std::string out = std::string(c.name) + ".vtu";
  tRunResult r = Export_Run("vtkdump", *dir, config, std::string(c.name) + ".ini", {out});
  ASSERT_EQ(r.status, 0) << r.out;
  tVtuText v = Vtu_Read(*dir + "/" + out);
  ASSERT_TRUE(v.ok) << v.error;
  const tVtuField &rho = v.pointData["density"], &vel = v.pointData["velocity"],
                  &p = v.pointData["pressure"], &mach = v.pointData["Mach"];
  ASSERT_EQ(rho.n, v.points.size());
  int walls = 0;
  for (size_t i = 0; i < v.points.size(); i++) {
    const tXyz &x = v.points[i];
    if (!Checkable(c, x)) continue;
    tXyz want = Expected(c, x);
    EXPECT_NEAR(rho.values[i], kRho, 1e-12) << "point " << i;
    EXPECT_NEAR(p.values[i], kP, 1e-12) << "point " << i;
    for (int j = 0; j < 3; j++) EXPECT_NEAR(vel.at(i)[j], want[j], 1e-12) << "point " << i;
    EXPECT_NEAR(mach.values[i], sqrt(Vtu_Dot(want, want)), 1e-12) << "point " << i;
    walls += onWall(x);
  }
  EXPECT_GE(walls, 16);
}

INSTANTIATE_TEST_SUITE_P(Flows, WallValues, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tWallCase> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace
