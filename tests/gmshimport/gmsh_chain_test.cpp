// A real Gmsh mesh through the whole tool chain, in both of gmsh's ASCII
// formats: gmsh meshes a channel with a backward-facing step (not convex),
// with physical surfaces for the inlet (1), the outlet (2) and the walls
// (3); gmshimport writes the .grid; seedout, tetgen -Q and tetimport make
// the dual mesh; dualtrim must remove the outer tetrahedra that TetGen puts
// over the step; a short flowrun on the result ends with exit status 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dualmesh.h"
#include "geom.h"
#include "mshcase.h"

namespace {

const char *const kGmsh = "/usr/bin/gmsh";
const char *const kTetGen = "/usr/bin/tetgen";

// The channel x 0..3, y 0..1, z 0..0.5 without the block x < 1, y < 0.5
// (the step); coarse, so that every run stays fast.
const char *const kStepGeo =
    "lc = 0.5;\n"
    "Point(1) = {0, 0.5, 0, lc};\nPoint(2) = {1, 0.5, 0, lc};\nPoint(3) = {1, 0, 0, lc};\n"
    "Point(4) = {3, 0, 0, lc};\nPoint(5) = {3, 1, 0, lc};\nPoint(6) = {0, 1, 0, lc};\n"
    "Line(1) = {1, 2};\nLine(2) = {2, 3};\nLine(3) = {3, 4};\n"
    "Line(4) = {4, 5};\nLine(5) = {5, 6};\nLine(6) = {6, 1};\n"
    "Curve Loop(1) = {1, 2, 3, 4, 5, 6};\nPlane Surface(1) = {1};\n"
    "out[] = Extrude {0, 0, 0.5} { Surface{1}; };\n"
    "Physical Surface(\"inlet\", 1) = {out[7]};\n"
    "Physical Surface(\"outlet\", 2) = {out[5]};\n"
    "Physical Surface(\"walls\", 3) = {1, out[0], out[2], out[3], out[4], out[6]};\n"
    "Physical Volume(\"fluid\", 1) = {out[1]};\n";

const double kDomainVolume = 3 * 1 * 0.5 - 1 * 0.5 * 0.5;

bool overStep(double x, double y) { return x < 1 - 1e-9 && y < 0.5 - 1e-9; }

// A short viscous run, gas at rest pushed by the inlet.
const char *const kConfig =
    "step.grid\n0\nstep.trim.dmsh\n1\n1 0 0 0 1 1.4\n0.001\n0.001\n"
    "step.sol\nstep.conv\nstep.stat\n-\n0.05\n-\nrk4\n2\n"
    "1 inlet physical 1 0.3 0 0 1\n2 outlet physical 1 0 0 0 1\n";

tDualMesh *readDual(const std::string &path) {
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  struct tIo {
    FILE *file;
    tDualMesh *dual;
  } io{file, nullptr};
  Test_CaptureStdout(
      [](void *arg) {
        tIo *io = static_cast<tIo *>(arg);
        io->dual = DualMesh_Read(io->file);
      },
      &io);
  fclose(file);
  return io.dual;
}

// Whether a dual point lies on a boundary vertex of the grid (the coupling's
// tolerance of 1e-6 per coordinate); the other dual points are centroids.
bool onBoundary(const tDualPoint *p, const std::vector<tXyz> &vertices) {
  for (const tXyz &v : vertices)
    if (std::fabs(p->x - v[0]) < 1e-6 && std::fabs(p->y - v[1]) < 1e-6 &&
        std::fabs(p->z - v[2]) < 1e-6) {
      return true;
    }
  return false;
}

// Dual elements over the step whose four corners are all boundary points:
// the outer tetrahedra. (Elements with a centroid corner belong to the
// domain even where they reach round the step's edge.)
int outerOverStep(const tDualMesh *dual, const std::vector<tXyz> &vertices) {
  int n = 0;
  for (const tDualElem *e = dual->elems; e; e = e->next) {
    double x = 0, y = 0;
    bool allBoundary = true;
    for (const tDualPoint *p : e->corner) {
      x += p->x * 0.25, y += p->y * 0.25;
      allBoundary = allBoundary && onBoundary(p, vertices);
    }
    n += overStep(x, y) && allBoundary;
  }
  return n;
}

// The distinct boundary vertices of a .grid.
std::vector<tXyz> boundaryVertices(const tGridText &g) {
  std::set<tXyz> seen;
  for (const auto &t : g.tris)
    for (int k = 0; k < 3; k++) seen.insert(g.points[t[k] - 1]);
  return std::vector<tXyz>(seen.begin(), seen.end());
}

class GmshChain : public GmshImportTest {
 protected:
  void SetUp() override {
    GmshImportTest::SetUp();
    ASSERT_TRUE(Test_FileExists(kGmsh)) << "gmsh is not installed (scripts/setup.sh)";
    ASSERT_TRUE(Test_FileExists(kTetGen)) << "tetgen is not installed (scripts/setup.sh)";
    for (const char *program : {"gmshimport", "seedout", "tetimport", "dualtrim", "flowrun"})
      ASSERT_TRUE(Test_FileExists(Test_Program(program))) << program << " is not built";
    write("step.geo", kStepGeo);
  }
  tRunResult run(const std::string &program, const std::vector<std::string> &args) {
    return Test_Run(program, args, dir, "\n", 300);
  }
  void runChain(const std::vector<std::string> &gmshFormat);
};

// Every triangle of each side lies on that side's planes; the tetrahedra
// fill the domain and none lies over the step.
void checkGrid(const tGridText &g) {
  ASSERT_TRUE(g.complete);
  ASSERT_GT(g.nV, 0);
  int perSide[4] = {0, 0, 0, 0};
  for (const auto &t : g.tris) {
    ASSERT_TRUE(t[3] >= 1 && t[3] <= 3) << t[3];
    perSide[t[3]]++;
    for (int k = 0; k < 3; k++) {
      const tXyz &p = g.points[t[k] - 1];
      if (t[3] == 1) {
        EXPECT_EQ(p[0], 0.0);
      } else if (t[3] == 2) {
        EXPECT_EQ(p[0], 3.0);
      }
    }
  }
  EXPECT_GT(perSide[1], 0);
  EXPECT_GT(perSide[2], 0);
  EXPECT_GT(perSide[3], perSide[1] + perSide[2]);
  double volume = 0;
  for (const auto &t : g.tets) {
    const double *c[4];
    double x = 0, y = 0;
    for (int k = 0; k < 4; k++) {
      c[k] = g.points[t[k] - 1].data();
      x += c[k][0] * 0.25, y += c[k][1] * 0.25;
    }
    volume += std::fabs(Geom_TetraVolume(c[0], c[1], c[2], c[3]));
    EXPECT_FALSE(overStep(x, y)) << x << " " << y;
  }
  EXPECT_NEAR(volume, kDomainVolume, 1e-9);
}

void GmshChain::runChain(const std::vector<std::string> &gmshFormat) {
  std::vector<std::string> args{"-3", "step.geo", "-o", "step.msh"};
  args.insert(args.end(), gmshFormat.begin(), gmshFormat.end());
  tRunResult r = run(kGmsh, args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  r = import({"step.msh", "step.grid"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Side 1 \"inlet\": "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Side 2 \"outlet\": "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Side 3 \"walls\": "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Checks passed"), std::string::npos) << r.out;
  tGridText grid = Grid_Parse(read("step.grid"));
  checkGrid(grid);

  r = run(Test_Program("seedout"), {"step.grid", "step.node", "-n"});
  ASSERT_EQ(r.status, 1) << r.out;
  r = run(kTetGen, {"-Q", "step.node"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = run(Test_Program("tetimport"), {"step.1.node", "step.1.ele", "step.dmsh", "-n"});
  ASSERT_EQ(r.status, 1) << r.out;
  r = run(Test_Program("dualtrim"), {"step.grid", "step.dmsh", "step.trim.dmsh", "-o", "-n"});
  ASSERT_EQ(r.status, 1) << r.out;

  // TetGen filled the convex hull, over the step too; dualtrim cleared it,
  // and removed nothing else.
  tDualMesh *before = readDual(path("step.dmsh"));
  tDualMesh *after = readDual(path("step.trim.dmsh"));
  ASSERT_TRUE(before && after);
  std::vector<tXyz> vertices = boundaryVertices(grid);
  int outer = outerOverStep(before, vertices);
  EXPECT_GT(outer, 0);
  EXPECT_EQ(outerOverStep(after, vertices), 0);
  EXPECT_EQ(before->nElems - after->nElems, outer);
  EXPECT_EQ(after->nPoints, before->nPoints);

  write("step.ini", kConfig);
  r = run(Test_Program("flowrun"), {"step.ini"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::istringstream sol(read("step.sol"));
  int n = 0;
  double kappa = 0;
  sol >> n >> kappa;
  EXPECT_EQ(n, grid.nV);
  EXPECT_EQ(kappa, 1.4);
  int states = 0;
  double w[5];
  while (sol >> w[0] >> w[1] >> w[2] >> w[3] >> w[4]) {
    states++;
    EXPECT_TRUE(w[0] > 0 && w[4] > 0 && std::isfinite(w[1])) << w[0] << " " << w[4];
  }
  EXPECT_EQ(states, grid.nV);
  EXPECT_FALSE(read("step.conv").empty());
}

TEST_F(GmshChain, Format22ThroughTheToolChain) { runChain({"-format", "msh2"}); }

TEST_F(GmshChain, Format41ThroughTheToolChain) { runChain({}); }

// Both formats describe the same mesh: the two .grid files are identical.
TEST_F(GmshChain, BothFormatsGiveTheSameGrid) {
  for (const char *format : {"msh2", "msh41"}) {
    tRunResult r =
        run(kGmsh, {"-3", "step.geo", "-format", format, "-o", std::string(format) + ".msh"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = import({std::string(format) + ".msh", std::string(format) + ".grid"});
    ASSERT_EQ(r.status, 0) << r.out;
  }
  EXPECT_FALSE(read("msh2.grid").empty());
  EXPECT_EQ(read("msh2.grid"), read("msh41.grid"));
}

}  // namespace
