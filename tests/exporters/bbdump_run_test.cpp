// bbdump on a finished flowrun computation: the six files with their .bb
// headers, the values against the .sol, the boundary conditions and
// zonedumpraw's columns, the kappa of the solution file, file names next to
// the configuration, a writer that cannot create its files, and a
// third-party reader of the .mesh file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../converters/dualside_fixture.h"
#include "exportcase.h"

namespace {

const char *const kEndings[6] = {".mesh", "rho.bb", "v1.bb", "v2.bb", "v3.bb", "p.bb"};

class BbdumpRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = Export_FinishedRun("bbdump-run"); }
  void SetUp() override {
    ASSERT_FALSE(run->mesh.dmsh.empty()) << "no dual mesh";
    ASSERT_EQ(run->flowrun.status, 0) << run->flowrun.out;
    dmsh = Dmsh_Parse(run->mesh.dmsh);
    ASSERT_FALSE(dmsh.points.empty());
    sol = Case_ReadSol(run->dir + "/res.sol");
    ASSERT_EQ(sol.size(), run->mesh.centroid.size());
    for (size_t t = 0; t < run->mesh.centroid.size(); t++) tetOf[run->mesh.centroid[t]] = (int)t;
  }
  // bbdump on configuration c written as dir/name; its five value files.
  std::vector<std::vector<double>> dump(const tCaseConfig &c, const std::string &name,
                                        tRunResult *result = nullptr) {
    tRunResult r = Export_Run("bbdump", run->dir, c, name);
    EXPECT_EQ(r.status, 0) << r.out;
    if (result) *result = r;
    std::vector<std::vector<double>> values;
    for (int i = 1; i < 6; i++) values.push_back(Bb_Values(run->dir + "/" + name + kEndings[i]));
    return values;
  }

  static tFinishedRun *run;
  tDmshText dmsh;
  std::vector<tPrim> sol;
  std::map<tXyz, int> tetOf;
};
tFinishedRun *BbdumpRun::run;

bool onWall(const tXyz &p) { return p[1] == 0 || p[1] == 0.5 || p[2] == 0 || p[2] == 0.5; }

TEST_F(BbdumpRun, SixFilesWithHeadersAndTheSolutionValues) {
  Test_WriteFile(run->dir + "/run.ini", run->config.text());
  tProbeRun probe = Fixture_RunProbe(Test_Program("bbdump"), {"run.ini"}, run->dir);
  ASSERT_EQ(probe.run.status, 0) << probe.run.out;
  EXPECT_TRUE(probe.stdinLeft) << "no wait after success";
  EXPECT_TRUE(Export_InOrder(
      probe.run.out,
      {"file 'res.sol' opened.\n", "Boundary conditions added.\n",
       "Creating output MESH file run.ini.mesh\n", "Creating output BBrho file run.inirho.bb\n",
       "Creating output BBv1 file run.iniv1.bb\n", "Creating output BBv2 file run.iniv2.bb\n",
       "Creating output BBv3 file run.iniv3.bb\n", "Creating output BBp file run.inip.bb\n",
       "All done. Bye!\n"}));
  EXPECT_EQ(probe.run.out.find("Averaging values"), std::string::npos) << "no smoothing";

  const size_t n = dmsh.points.size();
  std::vector<std::vector<double>> v;
  for (int i = 1; i < 6; i++) {
    std::string header;
    v.push_back(Bb_Values(run->dir + "/run.ini" + kEndings[i], &header));
    EXPECT_EQ(header, "3 1 " + std::to_string(n) + " 2") << kEndings[i];
    EXPECT_EQ(v.back().size(), n) << kEndings[i];
  }
  std::string mesh = Test_ReadFile(run->dir + "/run.ini.mesh");
  EXPECT_EQ(mesh.compare(0, 23, "MeshVersionFormatted 1\n"), 0);
  EXPECT_NE(mesh.find("\nVertices\n" + std::to_string(n) + "\n"), std::string::npos);
  EXPECT_NE(mesh.find("\nTetrahedra\n" + std::to_string(dmsh.elems.size()) + "\n"),
            std::string::npos);

  int centroids = 0, walls = 0;
  for (size_t k = 0; k < n; k++) {
    const tXyz &p = dmsh.points[k];
    auto it = tetOf.find(p);
    if (it != tetOf.end()) {
      const tPrim &w = sol[it->second];
      for (int j = 0; j < 5; j++)
        EXPECT_NEAR(v[j][k], w[j], 1e-9 * (1 + fabs(w[j]))) << "point " << k << " value " << j;
      centroids++;
    } else if (onWall(p)) {
      EXPECT_EQ(v[1][k], 0.0);
      EXPECT_EQ(v[2][k], 0.0);
      EXPECT_EQ(v[3][k], 0.0);
      walls++;
    } else if (p[0] == 0) {
      EXPECT_EQ(v[0][k], 1.2) << "inlet";
      EXPECT_DOUBLE_EQ(v[1][k], 0.3) << "inlet";
    }
  }
  EXPECT_EQ(centroids, (int)sol.size());
  EXPECT_GT(walls, 0);
}

// Density and pressure of every vertex equal zonedumpraw's columns for the
// same vertex, to the six digits printed there.
TEST_F(BbdumpRun, DensityAndPressureAreThoseOfZonedumpraw) {
  std::vector<std::vector<double>> v = dump(run->config, "run.ini");
  tRunResult r = Export_Run("zonedumpraw", run->dir, run->config, "run.ini", {"raw.plt"});
  ASSERT_EQ(r.status, 0) << r.out;
  tTecplot raw = Tec_Parse(Test_ReadFile(run->dir + "/raw.plt"));
  ASSERT_TRUE(raw.ok);
  tNumbering plain = Numbering_Plain(dmsh);
  ASSERT_EQ(raw.n, (int)plain.pointOf.size());
  for (int k = 0; k < raw.n; k++) {
    int point = plain.pointOf[k];
    EXPECT_TRUE(Six(raw.points[k][4], v[0][point])) << raw.pointText[k] << " rho " << v[0][point];
    EXPECT_TRUE(Six(raw.points[k][5], v[4][point])) << raw.pointText[k] << " p " << v[4][point];
  }
}

// The pressure file uses the solution file's kappa, whatever kappa an
// inline initial state in the configuration gives.
TEST_F(BbdumpRun, PressureUsesTheKappaOfTheSolutionFile) {
  std::vector<std::vector<double>> base = dump(run->config, "run.ini");
  tCaseConfig c = run->config;
  c.init = "1 1 0 0 0 1 1.67";
  std::vector<std::vector<double>> other = dump(c, "inline.ini");
  EXPECT_EQ(Test_ReadFile(run->dir + "/inline.inip.bb"), Test_ReadFile(run->dir + "/run.inip.bb"));
  EXPECT_EQ(other, base);
}

TEST_F(BbdumpRun, FilesAreCreatedNextToTheConfiguration) {
  dump(run->config, "run.ini");
  std::string sub = run->dir + "/sub";
  mkdir(sub.c_str(), 0755);
  tCaseConfig c = run->config;
  c.out = run->dir + "/res.sol";
  Test_WriteFile(sub + "/case.ini", c.text());
  tRunResult r = Test_Run(Test_Program("bbdump"), {"sub/case.ini"}, run->dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Creating output MESH file sub/case.ini.mesh\n"), std::string::npos);
  for (const char *ending : kEndings) {
    EXPECT_TRUE(Test_FileExists(sub + "/case.ini" + ending)) << ending;
    EXPECT_FALSE(Test_FileExists(run->dir + "/case.ini" + ending)) << ending;
  }
  EXPECT_EQ(Test_ReadFile(sub + "/case.inirho.bb"), Test_ReadFile(run->dir + "/run.inirho.bb"));
}

// A .mesh file that cannot be created (a directory has its name): the
// writer says so and stops, the program still ends with 0 and no wait.
// The six files are one set: a member that cannot be created fails the run
// (exit 2 after the wait) and no member replaces its previous file.
TEST_F(BbdumpRun, AnUncreatableMemberFailsTheWholeSet) {
  mkdir((run->dir + "/blocked.ini.mesh").c_str(), 0755);
  Test_WriteFile(run->dir + "/blocked.ini", run->config.text());
  Test_WriteFile(run->dir + "/blocked.inirho.bb", "previous");
  tProbeRun probe = Fixture_RunProbe(Test_Program("bbdump"), {"blocked.ini"}, run->dir);
  EXPECT_EQ(probe.run.status, 2) << probe.run.out;
  EXPECT_TRUE(probe.stdinRead);
  EXPECT_TRUE(Export_InOrder(probe.run.out, {"Error: Can't create file 'blocked.ini.mesh'\n",
                                             "Creating output BBrho file blocked.inirho.bb\n"}));
  EXPECT_EQ(probe.run.out.find("All done"), std::string::npos);
  EXPECT_EQ(Test_ReadFile(run->dir + "/blocked.inirho.bb"), "previous");
  EXPECT_FALSE(Test_FileExists(run->dir + "/blocked.iniv1.bb"));
}

TEST_F(BbdumpRun, ThirdPartyReaderLoadsTheMeshFile) {
  if (Test_Run("/usr/bin/python3", {"-c", "import meshio"}).status != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import meshio (Debian package python3-meshio)";
  dump(run->config, "run.ini");
  tRunResult r = Test_Run(
      "/usr/bin/python3",
      {"-c",
       "import sys, meshio\n"
       "m = meshio.read(sys.argv[1])\n"
       "print(len(m.points), sum(len(c.data) for c in m.cells if c.type == 'tetra'))\n",
       run->dir + "/run.ini.mesh"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::to_string(dmsh.points.size()) + " " + std::to_string(dmsh.elems.size()) +
                       "\n");
}

}  // namespace
