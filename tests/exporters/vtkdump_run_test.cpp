// vtkdump on a finished flowrun computation, read back by meshio: the
// points and tetrahedra of the .grid, cell fields equal to the .sol values
// (to the last bit of what the .sol holds) and derived from them, point
// fields (volume-weighted means inside, the other exporters' values on the
// boundary), the boundary faces with side, wall pressure and outward area
// vector; a series of solutions with its .pvd collections; a closed box at
// rest whose side forces are p times the face areas and cancel; and the
// refusals of bad solution names and files.
#include <gtest/gtest.h>

#include <set>

#include "../converters/dualside_fixture.h"
#include "exportcase.h"
#include "tinydisk.h"
#include "vtucase.h"

namespace {

// Exports one finished flow computation in different ways and compares what comes back with values
// worked out here from the .grid and .sol. The computation is run once for the suite; before each
// test SetUp parses its files again and rewrites run.ini, which the programs read in the run's
// folder. vtkdump() starts the program and read() loads a result, and the tests write under
// different names, so one does not see another's output. The closed box at the end stands apart
// and makes its own mesh and files.
class VtkdumpRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = Export_FinishedRun("vtkdump-run"); }
  void SetUp() override {
    // The mesh and the run are checked before the reader: a failed computation is a failure even
    // where meshio is absent and the tests would be skipped.
    ASSERT_FALSE(run->mesh.dmsh.empty()) << "no dual mesh";
    ASSERT_EQ(run->flowrun.status, 0) << run->flowrun.out;
    if (!Vtu_ReaderPresent()) GTEST_SKIP() << "/usr/bin/python3 cannot import meshio";
    grid = Grid_Parse(Test_ReadFile(run->mesh.grid));
    ASSERT_TRUE(grid.complete);
    sol = Case_ReadSol(run->dir + "/res.sol");
    // One state per tetrahedron, in the same order, which lets the tests use one index k for both.
    ASSERT_EQ(sol.size(), grid.tets.size());
    Test_WriteFile(run->dir + "/run.ini", run->config.text());
  }
  tRunResult vtkdump(const std::vector<std::string> &args) {
    std::vector<std::string> all{"run.ini"};
    all.insert(all.end(), args.begin(), args.end());
    return Test_Run(Test_Program("vtkdump"), all, run->dir, "", 120);
  }
  // gtest's ASSERT macros need a function that returns void, so a bad file is merely recorded
  // here; a caller that goes on to index the arrays has to check ok itself.
  tVtuText read(const std::string &name) {
    tVtuText v = Vtu_Read(run->dir + "/" + name);
    EXPECT_TRUE(v.ok) << name << ": " << v.error;
    return v;
  }
  tXyz point(int oneBased) const { return grid.points[oneBased - 1]; }

  static tFinishedRun *run;
  tGridText grid;
  std::vector<tPrim> sol;
};
tFinishedRun *VtkdumpRun::run;

TEST_F(VtkdumpRun, CellsAreTheGridWithTheSolutionValues) {
  tRunResult r = vtkdump({"out.vtu"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Export_InOrder(r.out, {"Boundary conditions added.\n",
                                     "Creating output VTU file out_boundary.vtu\n",
                                     "Creating output VTU file out.vtu\n",
                                     "Pressure force on side 1: ", "All done. Bye!\n"}));
  tVtuText v = read("out.vtu");
  ASSERT_TRUE(v.ok);
  // Equal in order too, so a point number means the same point in both files and the corner
  // numbers below can be compared directly, less the 1 from which the .grid counts.
  EXPECT_EQ(v.points, grid.points);
  ASSERT_EQ(v.cellType, "tetra");
  ASSERT_EQ(v.cells.size(), grid.tets.size());
  const tVtuField &rho = v.cellData["density"], &vel = v.cellData["velocity"],
                  &p = v.cellData["pressure"], &mach = v.cellData["Mach"],
                  &eps = v.cellData["specific_internal_energy"], &vol = v.cellData["volume"];
  ASSERT_EQ(vel.width, 3u);
  for (size_t k = 0; k < grid.tets.size(); k++) {
    // Compared as sets because the order of the corners may differ from the grid's; the
    // orientation is checked on its own below.
    std::set<long> want, got(v.cells[k].begin(), v.cells[k].end());
    for (int c : grid.tets[k]) want.insert(c - 1);
    EXPECT_EQ(got, want) << "cell " << k;
    tXyz c[4];
    for (int i = 0; i < 4; i++) c[i] = v.points[v.cells[k][i]];
    tXyz up{c[3][0] - c[0][0], c[3][1] - c[0][1], c[3][2] - c[0][2]};
    // Six times the signed volume. For corners (0,0,0), (1,0,0), (0,1,0), (0,0,1) the cross
    // product is (0,0,1) and so is up, which gives 1 and a volume of 1/6. Swapping two corners
    // would turn the sign.
    double six = Vtu_Dot(Vtu_Cross(c[0], c[1], c[2]), up);
    EXPECT_GT(six, 0.0) << "cell " << k << ": corners 0 1 2 counterclockwise seen from 3";
    const tPrim &w = sol[k];
    EXPECT_EQ(rho.values[k], w[0]) << k;
    for (int j = 0; j < 3; j++) EXPECT_EQ(vel.at(k)[j], w[1 + j]) << k;
    EXPECT_EQ(p.values[k], w[4]) << k;
    double speed = sqrt(w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
    // The sound speed is sqrt(1.4 p / rho): with p = 1 and rho = 1.4 it is 1, and the Mach number
    // equals the speed. The energy on the next line divides by 0.4 = 1.4 - 1, so p = 1 and rho = 1
    // give 2.5.
    EXPECT_NEAR(mach.values[k], speed / sqrt(1.4 * w[4] / w[0]), 1e-12) << k;
    EXPECT_NEAR(eps.values[k], w[4] / (0.4 * w[0]), 1e-12) << k;
    EXPECT_NEAR(vol.values[k], six / 6, 1e-15) << k;
  }
}

// Inner points: the volume-weighted mean of the cells around them. Points
// on the boundary: the values bbdump writes for the dual point there.
TEST_F(VtkdumpRun, PointValuesAreCellMeansInsideAndTheExportersValuesOnTheBoundary) {
  ASSERT_EQ(vtkdump({"points.vtu"}).status, 0);
  ASSERT_EQ(Test_Run(Test_Program("bbdump"), {"run.ini"}, run->dir).status, 0);
  tVtuText v = read("points.vtu");
  ASSERT_TRUE(v.ok);
  // Five sums of volume times value, then the sum of the volumes. Cells of volume 1 and 3 with
  // densities 2 and 4 give 14 and 4, a mean of 3.5.
  std::vector<std::array<double, 6>> sum(grid.points.size(), {0, 0, 0, 0, 0, 0});
  for (size_t k = 0; k < grid.tets.size(); k++) {
    const auto &t = grid.tets[k];
    double volume = Tet_Volume(point(t[0]), point(t[1]), point(t[2]), point(t[3]));
    for (int c : t) {
      for (int j = 0; j < 5; j++) sum[c - 1][j] += volume * sol[k][j];
      sum[c - 1][5] += volume;
    }
  }
  std::set<int> boundary;
  for (const auto &t : grid.tris) boundary.insert({t[0] - 1, t[1] - 1, t[2] - 1});
  tDmshText dmsh = Dmsh_Parse(run->mesh.dmsh);
  // Grid points and dual points are numbered separately, so they are matched by position. The
  // lookup needs coordinates equal to the last bit; a boundary point that misses ends the test at
  // the assertion below.
  std::map<tXyz, size_t> dualAt;
  for (size_t k = 0; k < dmsh.points.size(); k++) dualAt[dmsh.points[k]] = k;
  std::vector<std::vector<double>> bb;
  for (const char *name : {"rho", "v1", "v2", "v3", "p"})
    bb.push_back(Bb_Values(run->dir + "/run.ini" + name + ".bb"));
  const tVtuField &rho = v.pointData["density"], &vel = v.pointData["velocity"],
                  &p = v.pointData["pressure"], &mach = v.pointData["Mach"];
  int inner = 0, walls = 0;
  for (size_t i = 0; i < grid.points.size(); i++) {
    double want[5];
    if (boundary.count((int)i)) {
      auto at = dualAt.find(grid.points[i]);
      ASSERT_NE(at, dualAt.end()) << "boundary point " << i << " has a dual point";
      for (int j = 0; j < 5; j++) want[j] = bb[j][at->second];
      // Adds 1 for a boundary point on y = 0 whose v1 is zero and 0 otherwise; the count shows
      // afterwards that such points were among those compared.
      walls += grid.points[i][1] == 0 && want[1] == 0;  // no slip on a wall
    } else {
      for (int j = 0; j < 5; j++) want[j] = sum[i][j] / sum[i][5];
      inner++;
    }
    double tol = boundary.count((int)i) ? 1e-9 : 1e-12;
    // Relative for density and pressure, absolute for velocity: a component can be zero, where a
    // relative tolerance would shrink to nothing.
    EXPECT_NEAR(rho.values[i], want[0], tol * fabs(want[0])) << i;
    for (int j = 0; j < 3; j++) EXPECT_NEAR(vel.at(i)[j], want[1 + j], tol) << i;
    EXPECT_NEAR(p.values[i], want[4], tol * fabs(want[4])) << i;
    double speed = sqrt(want[1] * want[1] + want[2] * want[2] + want[3] * want[3]);
    EXPECT_NEAR(mach.values[i], speed / sqrt(1.4 * want[4] / want[0]), 1e-8) << i;
  }
  // Without these two checks the test could pass although one of the branches above had not been
  // reached.
  EXPECT_GT(inner, 0);
  EXPECT_GT(walls, 0);
}

// Every boundary triangle of the .grid once, with its side, the pressure
// of its tetrahedron, its area vector pointing out of the box and its
// corners turning counterclockwise seen from outside.
TEST_F(VtkdumpRun, BoundaryFacesWithSideWallPressureAndOutwardAreaVector) {
  ASSERT_EQ(vtkdump({"faces.vtu"}).status, 0);
  tVtuText b = read("faces_boundary.vtu");
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.cellType, "triangle");
  ASSERT_EQ(b.cells.size(), grid.tris.size());
  std::map<std::set<long>, int> sideOf;
  // The key is the set of corners, so a face is found whatever corner it starts from and whichever
  // way it turns; the L makes the numbers long like those read back.
  for (const auto &t : grid.tris) sideOf[{t[0] - 1L, t[1] - 1L, t[2] - 1L}] = t[3];
  std::map<std::set<long>, size_t> tetOfFace;
  for (size_t k = 0; k < grid.tets.size(); k++)
    for (int skip = 0; skip < 4; skip++) {
      // Leaving out one corner at a time gives the four faces of a tetrahedron. Faces between two
      // tetrahedra are not in sideOf and are passed over, so a boundary face keeps the one
      // tetrahedron behind it.
      std::set<long> face;
      for (int c = 0; c < 4; c++)
        if (c != skip) face.insert(grid.tets[k][c] - 1L);
      if (sideOf.count(face)) tetOfFace[face] = k;
    }
  const tVtuField &side = b.cellData["side"], &p = b.cellData["pressure"],
                  &area = b.cellData["area_vector"];
  std::set<std::set<long>> seen;
  for (size_t f = 0; f < b.cells.size(); f++) {
    std::set<long> corners(b.cells[f].begin(), b.cells[f].end());
    ASSERT_TRUE(sideOf.count(corners)) << "face " << f << " is a triangle of the grid";
    seen.insert(corners);
    EXPECT_EQ(side.values[f], sideOf[corners]);
    EXPECT_EQ(p.values[f], sol[tetOfFace[corners]][4]);
    tXyz c[3] = {b.points[b.cells[f][0]], b.points[b.cells[f][1]], b.points[b.cells[f][2]]};
    tXyz a{area.at(f)[0], area.at(f)[1], area.at(f)[2]}, n = Vtu_Cross(c[0], c[1], c[2]);
    // Half the cross product is the area vector: (0,0,0), (1,0,0), (0,1,0) give (0,0,1) and an
    // area of 0.5. It follows the file's corner order, which ties their turning to the vector's
    // direction.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], 0.5 * n[k], 1e-15) << "face " << f;
    // Out of the box [0, 4] x [0, 0.5]^2: along the axis the face lies on.
    tXyz mid{(c[0][0] + c[1][0] + c[2][0]) / 3, (c[0][1] + c[1][1] + c[2][1]) / 3,
             (c[0][2] + c[1][2] + c[2][2]) / 3};
    // Seen from the centre of a convex box, a face lies on its outward side. On y = 0 the offset
    // is -0.25 in y and the outward vector also points to -y, so the product is positive.
    tXyz centre{2, 0.25, 0.25};
    EXPECT_GT(Vtu_Dot(a, {mid[0] - centre[0], mid[1] - centre[1], mid[2] - centre[2]}), 0.0)
        << "face " << f;
  }
  EXPECT_EQ(seen.size(), grid.tris.size());
}

// Several solutions: one file pair each, the collections with the times
// from the names; a solution loaded after another gives the very bytes of
// a fresh export of it; names in the collection are XML-escaped.
TEST_F(VtkdumpRun, ASeriesWithItsCollections) {
  ASSERT_EQ(vtkdump({"fresh.vtu"}).status, 0);
  Test_WriteFile(run->dir + "/res.sol0", Test_ReadFile(run->mesh.sol));
  // A copy of the final solution under a name with a time, so the second file of the series can be
  // compared with the fresh export byte for byte.
  Test_WriteFile(run->dir + "/res.sol0.05", Test_ReadFile(run->dir + "/res.sol"));
  // One name is relative and one absolute: the time is taken from the end of the file name, 0 and
  // 0.05. The numbers in the output names count the solutions and are not times.
  tRunResult r = vtkdump({"a&b.vtu", "res.sol0", run->dir + "/res.sol0.05"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Export_InOrder(
      r.out, {"Solution file: res.sol0, physical time 0\n",
              "Creating output VTU file a&b_boundary.0.vtu\n", "Creating output VTU file a&b.0.vtu\n",
              "Solution file: " + run->dir + "/res.sol0.05, physical time 0.05\n",
              "Creating output VTU file a&b.1.vtu\n", "Creating output PVD file a&b_boundary.pvd\n",
              "Creating output PVD file a&b.pvd\n", "Pressure force on side 1: "}));
  EXPECT_FALSE(Test_FileExists(run->dir + "/a&b.vtu"));
  typedef std::vector<std::pair<std::string, std::string>> tSets;
  EXPECT_EQ(Pvd_Read(run->dir + "/a&b.pvd"), (tSets{{"0", "a&b.0.vtu"}, {"0.05", "a&b.1.vtu"}}));
  EXPECT_EQ(Pvd_Read(run->dir + "/a&b_boundary.pvd"),
            (tSets{{"0", "a&b_boundary.0.vtu"}, {"0.05", "a&b_boundary.1.vtu"}}));
  EXPECT_NE(Test_ReadFile(run->dir + "/a&b.pvd").find("file=\"a&amp;b.0.vtu\""), std::string::npos);
  EXPECT_EQ(Test_ReadFile(run->dir + "/a&b.1.vtu"), Test_ReadFile(run->dir + "/fresh.vtu"));
  EXPECT_EQ(Test_ReadFile(run->dir + "/a&b_boundary.1.vtu"),
            Test_ReadFile(run->dir + "/fresh_boundary.vtu"));
  tVtuText first = read("a&b.0.vtu");
  // Shows that the first file really holds the initial state; a series that exported the final
  // solution twice would pass the byte comparison above.
  std::vector<tPrim> initial = Case_ReadSol(run->mesh.sol);
  ASSERT_EQ(first.cellData["pressure"].n, initial.size());
  for (size_t k = 0; k < initial.size(); k++)
    EXPECT_EQ(first.cellData["pressure"].values[k], initial[k][4]) << k;
}

struct tRefusal {
  const char *name;
  std::vector<std::string> args;
  std::string message;
  int status;
};

TEST_F(VtkdumpRun, BadSolutionFilesAreRefused) {
  Test_WriteFile(run->dir + "/res.sol1", "3\n1.4\n1 0 0 0 1\n1 0 0 0 1\n1 0 0 0 1\n");
  // A good solution to stand ahead of a bad name: had the program started writing before checking
  // the rest, x.0.vtu would be there at the end.
  Test_WriteFile(run->dir + "/res.sol2", Test_ReadFile(run->dir + "/res.sol"));
  // Status 1 is for names, 2 for files that cannot be opened or created, 4 for contents that do
  // not fit. 0x10 is a number to strtod, yet not accepted as a time.
  const std::vector<tRefusal> cases = {
      {"no time in the name", {"x.vtu", "res.sol2", "res_x"},
       "Error: Solution file 'res_x' is not named 'res.sol<time>': its physical time is unknown\n",
       1},
      {"only the final solution", {"x.vtu", "res.sol"},
       "Skipping 'res.sol': the run's final solution has no time in its name\n"
       "Error: No solution file to export among the 1 named\n", 1},
      {"not a number", {"x.vtu", "res.sol0x10"},
       "Error: Solution file 'res.sol0x10' is not named 'res.sol<time>'", 1},
      {"another stem", {"x.vtu", "bump.sol0.5"}, "is not named 'res.sol<time>'", 1},
      {"missing", {"x.vtu", "res.sol2", "res.sol9"}, "Error: Can't open solfile 'res.sol9'\n", 2},
      {"another mesh", {"x.vtu", "res.sol1"},
       "Error (Mesh_Read): the .sol file holds 3 states, the .grid file 192 tetrahedra: the solution belongs to another grid\n"
       "Error: Can't read the solution from solfile 'res.sol1'\n",
       4},
      {"output folder missing", {"no/such/x.vtu"},
       "Error: Can't create file 'no/such/x_boundary.vtu'\n", 2},
  };
  for (const tRefusal &k : cases) {
    tProbeRun probe = Fixture_RunProbe(Test_Program("vtkdump"),
                                       [&] {
                                         std::vector<std::string> a{"run.ini"};
                                         a.insert(a.end(), k.args.begin(), k.args.end());
                                         return a;
                                       }(),
                                       run->dir);
    EXPECT_EQ(probe.run.status, k.status) << k.name << "\n" << probe.run.out;
    EXPECT_NE(probe.run.out.find(k.message), std::string::npos) << k.name << "\n" << probe.run.out;
    EXPECT_FALSE(probe.stdinRead) << k.name << ": vtkdump waits for nothing";
    EXPECT_EQ(probe.run.out.find("All done"), std::string::npos) << k.name;
  }
  EXPECT_FALSE(Test_FileExists(run->dir + "/x.0.vtu")) << "names and files are checked first";
}

// A disk too small for the files: the run ends with exit 2 naming the file,
// the files of the last good export stay as they were, no temporary is left.
TEST_F(VtkdumpRun, AFullDiskKeepsTheOldFiles) {
  TinyDisk disk(16);
  if (!disk.Usable()) GTEST_SKIP() << disk.Why();
  Test_WriteFile(disk.Path("x.vtu"), "old volume");
  Test_WriteFile(disk.Path("x_boundary.vtu"), "old boundary");
  tProbeRun probe = Fixture_RunProbe(Test_Program("vtkdump"), {"run.ini", disk.Path("x.vtu")}, run->dir);
  EXPECT_EQ(probe.run.status, 2) << probe.run.out;
  // The text stops after "/x", so it fits whichever file beginning with x met the full disk.
  EXPECT_NE(probe.run.out.find("Error: Can't write file '" + disk.Dir() + "/x"), std::string::npos)
      << probe.run.out;
  EXPECT_EQ(probe.run.out.find("All done"), std::string::npos);
  EXPECT_FALSE(probe.stdinRead) << "vtkdump waits for nothing";
  EXPECT_EQ(Test_ReadFile(disk.Path("x.vtu")), "old volume");
  EXPECT_EQ(Test_ReadFile(disk.Path("x_boundary.vtu")), "old boundary");
  EXPECT_EQ(Case_List(disk.Dir()), (std::vector<std::string>{"x.vtu", "x_boundary.vtu"}));
}

// ---------------------------------------------------------------------------
// A closed box of gas at rest, each face its own side: the force on a side
// is p times its area along its outward normal, opposite sides cancel, and
// the boundary's area vectors sum to zero.

TEST(VtkdumpForces, ClosedBoxAtRest) {
  if (!Vtu_ReaderPresent()) GTEST_SKIP() << "/usr/bin/python3 cannot import meshio";
  std::string dir = Test_TempDir("vtkdump-box");
  const double p = 2.5, lx = 1.0, ly = 0.5, lz = 0.25;
  tLatticeBox box{5, 3, 3, 0.0, lx, 0.0, ly, 0.0, lz, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  ASSERT_TRUE(mesh);
  // Gives each face of the box its own number: 1 and 2 for x = 0 and 1, 3 and 4 for y = 0 and 0.5,
  // 5 and 6 for z = 0 and 0.25. A triangle is on a face when its three corners are; one that
  // merely touches an edge has two at most.
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    auto all = [t](int axis, double value) {
      for (tPoint *v : t->vertex)
        if ((&v->x)[axis] != value) return false;
      return true;
    };
    const double top[3] = {lx, ly, lz};
    for (int axis = 0; axis < 3; axis++) {
      if (all(axis, 0.0)) t->side = 1 + 2 * axis;
      if (all(axis, top[axis])) t->side = 2 + 2 * axis;
    }
  }
  Mesh_SetInitialState(mesh, 1.2, 0, 0, 0, p, 1.4);
  FILE *g = fopen((dir + "/box.grid").c_str(), "wb"), *s = fopen((dir + "/box.sol").c_str(), "wb");
  Export_Quiet([&] { Mesh_Write(mesh, g, s); });
  // Closing flushes the files, which vtkdump reads later from another process.
  fclose(g);
  fclose(s);
  std::string dmsh = Test_MakeDualMesh(mesh, dir, "box");
  Mesh_Free(mesh);
  ASSERT_FALSE(dmsh.empty());
  tCaseConfig c;
  c.grid = "box.grid";
  c.dmsh = "box.dmsh";
  c.init = "0 box.sol";
  c.out = "box.sol";
  c.time = "1";
  tRunResult r = Export_Run("vtkdump", dir, c, "box.ini", {"box.vtu"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Indexed by the axis the face is perpendicular to: 0.125, 0.25 and 0.5, so the forces expected
  // are 0.3125, 0.625 and 1.25.
  const double area[3] = {ly * lz, lx * lz, lx * ly};
  std::vector<tXyz> force(7, tXyz{0, 0, 0});
  for (int side = 1; side <= 6; side++) {
    std::string label = "Pressure force on side " + std::to_string(side) + ": ";
    size_t at = r.out.find(label);
    ASSERT_NE(at, std::string::npos) << r.out;
    std::istringstream in(r.out.substr(at + label.size()));
    in >> force[side][0] >> force[side][1] >> force[side][2];
    // Undoes the numbering above: side 4 gives axis 1 and, being even, the upper face with sign
    // +1, so its force is 2.5 * 0.25 = 0.625 along y and 0 along the others.
    int axis = (side - 1) / 2;
    double sign = side % 2 ? -1.0 : 1.0;
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(force[side][k], k == axis ? sign * p * area[axis] : 0.0, 1e-12)
          << "side " << side << " component " << k;
  }
  for (int axis = 0; axis < 3; axis++)
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(force[1 + 2 * axis][k] + force[2 + 2 * axis][k], 0.0, 1e-12);
  EXPECT_EQ(r.out.find("Pressure force on side 7"), std::string::npos);
  tVtuText b = Vtu_Read(dir + "/box_boundary.vtu");
  ASSERT_TRUE(b.ok) << b.error;
  tXyz sum{0, 0, 0};
  double total = 0;
  for (size_t f = 0; f < b.cells.size(); f++)
    for (int k = 0; k < 3; k++) {
      sum[k] += b.cellData["area_vector"].at(f)[k];
      // A face of the box has one nonzero component, so the absolute values add up to the whole
      // surface, 2 * (0.125 + 0.25 + 0.5) = 1.75. The zero sum alone would also hold if the
      // vectors were all zero.
      total += fabs(b.cellData["area_vector"].at(f)[k]);
    }
  for (int k = 0; k < 3; k++) EXPECT_NEAR(sum[k], 0.0, 1e-14);
  EXPECT_NEAR(total, 2 * (area[0] + area[1] + area[2]), 1e-12);
}

}  // namespace
