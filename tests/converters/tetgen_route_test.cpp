// The two TetGen routes end to end with the real /usr/bin/tetgen:
//   .grid -> seedout -> tetgen -Q -> tetimport -> dualtrim
//   .grid -> facetout -> tetgen -pYQ -> tetimport -> dualtrim
// The dual meshes they give must couple to the grid through the library:
// every solver tetrahedron finds its centroid point, every boundary vertex
// gets the side code of exactly the sides it lies on, and the point count is
// that of the point set handed to TetGen. On a non-convex (L-shaped) grid
// TetGen fills the convex hull from seedout's points, and dualtrim must
// remove the outer tetrahedra over the notch and no element with a
// centroid corner.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "couple.h"
#include "dualmesh.h"
#include "dualside_fixture.h"
#include "mesh.h"
#include "runprog.h"
#include "sides.h"
#include "solver.h"

namespace {

const char *const kTetGen = "/usr/bin/tetgen";

typedef std::array<double, 3> tPos;

tDualMesh *readDmsh(const std::string &path) {
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  tDualMesh *dual = nullptr;
  Fixture_Quiet([&] { dual = DualMesh_Read(file); });
  fclose(file);
  return dual;
}

// The sides of the boundary triangles at each distinct boundary vertex.
std::map<tPos, std::set<int>> boundarySides(const tMesh *mesh) {
  std::map<tPos, std::set<int>> sides;
  for (const tSurfElem *s = mesh->firstSurf; s; s = s->next)
    for (const tPoint *p : s->vertex) sides[{p->x, p->y, p->z}].insert(s->side);
  return sides;
}

std::set<int> digitsOf(int32_t code) {
  std::set<int> s;
  for (int32_t x = -code / 10; x > 0; x /= 10) s.insert(x % 10);
  return s;
}

struct tCoupleRun {
  tMesh *mesh;
  tDualMesh *dual;
  tSolver *solver;
};

void connect(void *arg) {
  tCoupleRun *c = static_cast<tCoupleRun *>(arg);
  DualMesh_Connect(c->solver, c->mesh, c->dual, SIDE_WALL);
}

// Couples the dual mesh at dmshPath to the grid at gridPath as flowrun does
// and checks the coupling and the point count.
void checkCoupling(const std::string &gridPath, const std::string &dmshPath, long expectPoints) {
  SCOPED_TRACE(dmshPath);
  tCoupleRun c{Fixture_ReadGrid(gridPath), readDmsh(dmshPath), nullptr};
  ASSERT_TRUE(c.mesh && c.dual);
  tBoundSide *sides = Sides_Create(c.mesh);
  Fixture_Quiet([&] { c.solver = Solver_Create(c.mesh, sides, 0.85, nullptr); });
  ASSERT_TRUE(c.solver);
  EXPECT_EQ((long)c.dual->nPoints, expectPoints);
  std::string console = Test_CaptureStdout(connect, &c);
  EXPECT_EQ(console.find("chyba"), std::string::npos);
  EXPECT_EQ(console.find("V<=0"), std::string::npos);
  EXPECT_NE(console.find("Dual Volumes counted"), std::string::npos);
  // Every boundary point found solver elements to take its values from.
  for (const tAvgInfo *a = c.dual->avgInfos; a; a = a->next)
    EXPECT_TRUE(a->averagepoints) << a->point->x << " " << a->point->y << " " << a->point->z;

  std::vector<int> linked(c.solver->nElems, 0);
  std::map<tPos, int32_t> codes;
  for (const tDualPoint *p = c.dual->points; p; p = p->next) {
    if (p->solverElem >= 0) {
      if ((uint32_t)p->solverElem < c.solver->nElems) {
        linked[p->solverElem]++;
      } else {
        ADD_FAILURE() << "solverElem " << p->solverElem << " out of range";
      }
    } else if (p->solverElem < -1) {
      EXPECT_TRUE(codes.emplace(tPos{p->x, p->y, p->z}, p->solverElem).second);
    }
  }
  for (uint32_t i = 0; i < c.solver->nElems; i++)
    EXPECT_EQ(linked[i], 1) << "solver element " << i;
  // Every boundary vertex, and nothing else, carries the code of its sides.
  std::map<tPos, std::set<int>> expected = boundarySides(c.mesh);
  EXPECT_EQ(codes.size(), expected.size());
  EXPECT_EQ((size_t)c.dual->nAvgInfos, expected.size());
  for (const auto &v : expected) {
    auto found = codes.find(v.first);
    ASSERT_NE(found, codes.end()) << v.first[0] << " " << v.first[1] << " " << v.first[2];
    EXPECT_EQ(digitsOf(found->second), v.second);
  }
}

// The point count in the header of a .node file ("#" lines skipped).
long nodeCount(const std::string &path) {
  std::istringstream in(Test_ReadFile(path));
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') return std::stol(line);
  return -1;
}

double centroidOf(const tDualElem *e, int axis) {
  double s = 0;
  for (const tDualPoint *p : e->corner) s += (&p->x)[axis];
  return s * 0.25;
}

class TetGenRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Test_FileExists(kTetGen)) << "TetGen is not installed (scripts/setup.sh)";
    dir = Test_TempDir("tetgenroute");
  }
  tRunResult run(const std::string &program, const std::vector<std::string> &args) {
    return Test_Run(program, args, dir, "\n", 300);
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }

  // seedout, tetgen -Q, tetimport: the .dmsh path; the point count of the
  // .node given to TetGen in *points.
  std::string seedRoute(const std::string &stem, long *points) {
    EXPECT_EQ(run(Test_Program("seedout"), {stem + ".grid", stem + ".node", "-n"}).status, 1);
    *points = nodeCount(path(stem + ".node"));
    tRunResult t = run(kTetGen, {"-Q", stem + ".node"});
    EXPECT_EQ(t.status, 0) << t.out << t.err;
    EXPECT_EQ(nodeCount(path(stem + ".1.node")), *points);  // -Q adds no point
    // The one-argument form derives the .ele and the .dmsh names.
    tRunResult r = run(Test_Program("tetimport"), {stem + ".1.node"});
    EXPECT_EQ(r.status, 0) << r.out;
    return stem + ".1.dmsh";
  }

  std::string polyRoute(const std::string &stem, long *points) {
    EXPECT_EQ(run(Test_Program("facetout"), {stem + ".grid", stem + ".poly", "-n"}).status, 1);
    tRunResult t = run(kTetGen, {"-pYQ", stem + ".poly"});
    EXPECT_EQ(t.status, 0) << t.out << t.err;
    // The .node from a .poly has no marker column ("N 3 0 0").
    std::string node = Test_ReadFile(path(stem + ".1.node"));
    EXPECT_TRUE(Fixture_InOrder(node.substr(0, node.find('\n')), {"  3  0  0"})) << node.substr(0, 40);
    *points = nodeCount(path(stem + ".1.node"));
    tRunResult r =
        run(Test_Program("tetimport"), {stem + ".1.node", stem + ".1.ele", stem + ".p.dmsh", "-n"});
    EXPECT_EQ(r.status, 1) << r.out;
    return stem + ".p.dmsh";
  }

  // dualtrim with the report; the cleaned .dmsh path.
  std::string trim(const std::string &stem, const std::string &dmsh) {
    std::string out = stem + ".trim.dmsh";
    tRunResult r = run(Test_Program("dualtrim"), {stem + ".grid", dmsh, out, "-o", "-n"});
    EXPECT_EQ(r.status, 1) << r.out;
    return out;
  }
  std::string dir;
};

TEST_F(TetGenRoute, SeedoutRouteOnALatticeCouples) {
  tMesh *mesh = Fixture_Lattice(4, 3, 3, 1, 2, 3);
  ASSERT_TRUE(Fixture_WriteGrid(mesh, path("box.grid")));
  // Distinct boundary vertices and centroids of the lattice.
  long expected = (long)boundarySides(mesh).size() + mesh->nVol;
  EXPECT_EQ(expected, 36 - 2 + 72);
  long points = 0;
  std::string dmsh = seedRoute("box", &points);
  EXPECT_EQ(points, expected);
  checkCoupling(path("box.grid"), path(dmsh), expected);
  std::string trimmed = trim("box", dmsh);
  checkCoupling(path("box.grid"), path(trimmed), expected);
}

TEST_F(TetGenRoute, FacetoutRouteOnALatticeCouples) {
  tMesh *mesh = Fixture_Lattice(4, 3, 3, 1, 2, 3);
  ASSERT_TRUE(Fixture_WriteGrid(mesh, path("box.grid")));
  long expected = (long)boundarySides(mesh).size() + mesh->nVol;
  long points = 0;
  std::string dmsh = polyRoute("box", &points);
  EXPECT_EQ(points, expected);  // -pY adds no point
  checkCoupling(path("box.grid"), path(dmsh), expected);
  std::string trimmed = trim("box", dmsh);
  checkCoupling(path("box.grid"), path(trimmed), expected);
}

// A 4 x 4 x 2 block of lattice cubes over the unit square (z from 0 to 0.5)
// without the quarter x > 0.5, y > 0.5, all boundary triangles on side 3.
// Points and tetrahedra keep the lattice's order. (With a single layer of
// cubes TetGen's tetrahedra over the notch all reach a centroid: two layers
// give it elements with four boundary corners there.)
bool inNotch(double x, double y) { return x > 0.5 + 1e-9 && y > 0.5 + 1e-9; }

tMesh *lShape(void) {
  tLatticeBox box{5, 5, 3, 0.0, 1.0, 0.0, 1.0, 0.0, 0.5, 3, 3, 3};
  tMesh *lattice = Lattice_Build(&box);
  tMesh *mesh = Mesh_Create();
  std::vector<tVolElem *> kept;  // in creation order
  for (tVolElem *e = lattice->lastVol; e; e = e->prev) {
    double cx = 0, cy = 0;
    for (tPoint *p : e->vertex) cx += p->x * 0.25, cy += p->y * 0.25;
    if (!inNotch(cx, cy)) kept.push_back(e);
  }
  std::vector<tPoint *> points;  // lattice points in creation order
  for (tPoint *p = lattice->firstPoint; p; p = p->next) points.insert(points.begin(), p);
  std::map<tPoint *, tPoint *> copy;
  std::set<tPoint *> used;
  for (tVolElem *e : kept) used.insert(e->vertex, e->vertex + 4);
  for (tPoint *p : points)
    if (used.count(p)) copy[p] = Mesh_AddPoint(mesh, p->x, p->y, p->z);
  // Faces met once are the boundary.
  std::map<std::array<tPoint *, 3>, int> faces;
  for (tVolElem *e : kept) {
    tPoint *v[4];
    for (int k = 0; k < 4; k++) v[k] = copy[e->vertex[k]];
    Mesh_AddVolElem(mesh, v[0], v[1], v[2], v[3], 0, 0, 0, 0, 0);
    for (int f = 0; f < 4; f++)
      faces[{v[Mesh_FaceSlots[f][0]], v[Mesh_FaceSlots[f][1]], v[Mesh_FaceSlots[f][2]]}]++;
  }
  for (const auto &f : faces)
    if (f.second == 1) Mesh_AddSurfElem(mesh, f.first[0], f.first[1], f.first[2], 3);
  Mesh_Free(lattice);
  return mesh;
}

struct tReport {
  int entries = 0;
  int cornerLines = 0;
  int centroidCorners = 0;  // corner lines with a code of 0 or more, or -1
  int inNotch = 0;          // entries whose corners' mean lies in the notch
};

tReport parseReport(const std::string &text) {
  tReport r;
  std::istringstream in(text);
  std::string line;
  double cx = 0, cy = 0;
  while (std::getline(in, line)) {
    if (line.rfind("-#", 0) == 0) r.entries++, cx = cy = 0;
    if (line.empty() || line[0] != ' ') continue;
    double x, y, z;
    int code;
    if (sscanf(line.c_str(), " %lf %lf %lf %d", &x, &y, &z, &code) != 4) continue;
    r.cornerLines++;
    if (code >= -1) r.centroidCorners++;
    cx += x * 0.25, cy += y * 0.25;
    if (r.cornerLines % 4 == 0 && inNotch(cx, cy)) r.inNotch++;
  }
  return r;
}

int notchElems(const tDualMesh *dual) {
  int n = 0;
  for (const tDualElem *e = dual->elems; e; e = e->next)
    if (inNotch(centroidOf(e, 0), centroidOf(e, 1))) n++;
  return n;
}

TEST_F(TetGenRoute, DualtrimRemovesTheOuterTetrahedraOverANotch) {
  tMesh *mesh = lShape();
  ASSERT_EQ(mesh->nVol, 6 * 24);
  ASSERT_TRUE(Fixture_WriteGrid(mesh, path("ell.grid")));
  long expected = (long)boundarySides(mesh).size() + mesh->nVol;
  Mesh_Free(mesh);
  long points = 0;
  std::string dmsh = seedRoute("ell", &points);
  EXPECT_EQ(points, expected);
  checkCoupling(path("ell.grid"), path(dmsh), expected);

  tDualMesh *before = readDmsh(path(dmsh));
  ASSERT_TRUE(before);
  // TetGen filled the convex hull: elements over the notch.
  int notchBefore = notchElems(before);
  EXPECT_GT(notchBefore, 0);

  std::string trimmed = trim("ell", dmsh);
  tDualMesh *after = readDmsh(path(trimmed));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->nPoints, before->nPoints);
  int removed = before->nElems - after->nElems;
  EXPECT_GT(removed, 0);
  tReport report = parseReport(Test_ReadFile(path("Removed tetrahedrons.tmp")));
  EXPECT_EQ(report.entries, removed);
  EXPECT_EQ(report.cornerLines, 4 * removed);
  EXPECT_EQ(report.centroidCorners, 0);
  // On this grid every element with four boundary corners lies over the
  // notch: the domain itself keeps all its elements.
  EXPECT_EQ(report.inNotch, removed);
  // The notch is cleared and the trimmed mesh still couples.
  EXPECT_LT(notchElems(after), notchBefore);
  checkCoupling(path("ell.grid"), path(trimmed), expected);
}

}  // namespace
