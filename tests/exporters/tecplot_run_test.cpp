// zonedump and zonedumpraw on a finished flowrun computation: the Tecplot
// file's header, point lines in first-meeting order and connectivity
// against the plain numbering of the .dmsh, the values against the .sol and
// the boundary conditions, the smoothing against the plain average, the
// kappa of the solution file, the removal of outer tetrahedra on a
// non-convex grid, the Mach guard, and a third-party reader.
#include <gtest/gtest.h>

#include <set>

#include "exportcase.h"

namespace {

// Exports a finished computation with zonedumpraw and zonedump and compares the Tecplot files with
// numbering, states and averages worked out here from the .dmsh, .sol and .bb files. The fixture
// runs the computation once; SetUp then reads the dual mesh and the states afresh for each test. A
// point line is traced back in two steps: Numbering_Plain turns its position into a dual mesh
// point, and tetAt turns that point into a tetrahedron of the .sol, or into -1 for a boundary
// point. The raw file is the base against which the smoothed one is judged, and a separate
// L-shaped mesh covers the removal of outer tetrahedra.
const char *const kVariables = "Variables = \"x\",\"y\",\"z\",\"mach\",\"density\",\"press\"";

class TecplotRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = Export_FinishedRun("tecplot-run"); }
  void SetUp() override {
    ASSERT_FALSE(run->mesh.dmsh.empty()) << "no dual mesh";
    ASSERT_EQ(run->flowrun.status, 0) << run->flowrun.out;
    // Dmsh_Parse gives back an empty mesh when the text ends early or is malformed, so the check
    // for points also covers a broken file.
    dmsh = Dmsh_Parse(run->mesh.dmsh);
    ASSERT_FALSE(dmsh.points.empty());
    // The key is the exact triple of doubles. A centroid that came back from the .dmsh with one
    // bit changed would count as a boundary point, which is why tests below compare the number of
    // centroids found with the number of states.
    for (size_t t = 0; t < run->mesh.centroid.size(); t++) tetOf[run->mesh.centroid[t]] = (int)t;
    sol = Case_ReadSol(run->dir + "/res.sol");
    // One state per tetrahedron makes every index from tetOf valid in sol.
    ASSERT_EQ(sol.size(), run->mesh.centroid.size());
  }
  // Runs program on the configuration c (written as name) into out; the parsed file.
  tTecplot exportWith(const char *program, const tCaseConfig &c, const std::string &name,
                      const std::string &out, tRunResult *result = nullptr) {
    tRunResult r = Export_Run(program, run->dir, c, name, {out});
    // A failed run is recorded but does not end the test, because a function that returns a value
    // cannot use ASSERT. Callers check ok before they rely on the points.
    EXPECT_EQ(r.status, 0) << r.out;
    if (result) *result = r;
    return Tec_Parse(Test_ReadFile(run->dir + "/" + out));
  }
  int tetAt(const tXyz &p) const {
    auto it = tetOf.find(p);
    return it == tetOf.end() ? -1 : it->second;
  }

  static tFinishedRun *run;
  tDmshText dmsh;
  std::map<tXyz, int> tetOf;  // centroid -> tetrahedron index in .sol order
  std::vector<tPrim> sol;
};
tFinishedRun *TecplotRun::run;

// x = 0 inlet, x = 4 outlet, the other four faces walls (walls win on edges).
bool onWall(const tXyz &p) { return p[1] == 0 || p[1] == 0.5 || p[2] == 0 || p[2] == 0.5; }
// Exact comparison works because 0 and 0.5 have exact binary forms. A point such as (0, 0, 0.25)
// lies on the inlet and on a wall and counts as wall.
bool onInletOnly(const tXyz &p) { return p[0] == 0 && !onWall(p); }

TEST_F(TecplotRun, RawFileHeaderPointOrderAndConnectivity) {
  tTecplot t = exportWith("zonedumpraw", run->config, "run.ini", "raw.plt");
  ASSERT_TRUE(t.ok) << Test_ReadFile(run->dir + "/raw.plt");
  EXPECT_EQ(t.lines[0], kVariables);
  // If the last element in the file has the 0-based corners 7, 2, 9 and 4, the first four point
  // lines are points 2, 4, 7 and 9, and the first connectivity line is 1 2 3 4.
  tNumbering plain = Numbering_Plain(dmsh);
  EXPECT_EQ(t.n, (int)plain.pointOf.size());
  EXPECT_EQ(t.n, (int)dmsh.points.size()) << "TetGen uses every point";
  EXPECT_EQ(t.e, (int)dmsh.elems.size());
  EXPECT_EQ(t.lines[1], "ZONE N=" + std::to_string(t.n) + ",E=" + std::to_string(t.e) +
                            ", F=FEPOINT, ET=TETRAHEDRON");
  for (int k = 0; k < t.n; k++) {
    // A number that needs more than 15 characters would push the later columns out of place, so
    // the length is checked before the line is cut by position.
    ASSERT_EQ(t.pointText[k].size(), 90u) << "six fields of 15: " << t.pointText[k];
    EXPECT_EQ(t.pointText[k].substr(0, 45), Tec_Xyz(dmsh.points[plain.pointOf[k]])) << "line " << k;
  }
  // The first point line is corner 0 of the element read last.
  tCorners last = dmsh.elems.back();
  EXPECT_EQ(plain.pointOf[0], *std::min_element(last.begin(), last.end()));
  EXPECT_EQ(t.elems, plain.elems);
}

TEST_F(TecplotRun, RawValuesAreTheSolutionAndTheBoundaryValues) {
  tTecplot t = exportWith("zonedumpraw", run->config, "run.ini", "raw.plt");
  ASSERT_TRUE(t.ok);
  tNumbering plain = Numbering_Plain(dmsh);
  int centroids = 0, walls = 0, inlets = 0;
  for (int k = 0; k < t.n; k++) {
    const tXyz &p = dmsh.points[plain.pointOf[k]];
    const std::array<double, 6> &v = t.points[k];
    int tet = tetAt(p);
    // A centroid carries the state of its tetrahedron unchanged. Boundary points hold values made
    // by the boundary conditions, so just the parts fixed by the condition are checked; outlet
    // points off the walls match no branch.
    if (tet >= 0) {
      centroids++;
      const tPrim &w = sol[tet];
      double speed = sqrt(w[1] * w[1] + w[2] * w[2] + w[3] * w[3]);
      EXPECT_TRUE(Six(v[4], w[0])) << t.pointText[k] << " rho " << w[0];
      EXPECT_TRUE(Six(v[5], w[4])) << t.pointText[k] << " p " << w[4];
      // Mach number as speed over the speed of sound sqrt(kappa p / rho): density 1, pressure 1
      // and speed 0.3 give 0.3 / 1.18322 = 0.253546.
      EXPECT_TRUE(Six(v[3], speed / sqrt(1.4 * w[4] / w[0]), 1e-6)) << t.pointText[k];
    } else if (onWall(p)) {
      walls++;
      EXPECT_EQ(v[3], 0.0) << "no slip: " << t.pointText[k];
    } else if (onInletOnly(p)) {
      inlets++;
      // The density of side 1 in Export_Config. It can be compared exactly since 1.2 survives a
      // print with six digits.
      EXPECT_EQ(v[4], 1.2) << "inlet density: " << t.pointText[k];
    }
  }
  // Shows that no centroid was missed by the exact lookup and taken for a boundary point.
  EXPECT_EQ(centroids, (int)sol.size());
  EXPECT_GT(walls, 0);
  EXPECT_GT(inlets, 0);
}

TEST_F(TecplotRun, ConsoleMessagesInOrderAndNoWaitOnSuccess) {
  // Wait_Run is given just the name of the configuration, so the file has to be written here
  // first.
  Test_WriteFile(run->dir + "/run.ini", run->config.text());
  const std::vector<std::string> load = {
      "Source grid file: " + run->mesh.grid + "\n", "Source dmsh file: " + run->mesh.dmsh + "\n",
      "Solution file containing solved data: res.sol\n", "file 'res.sol' opened.\n",
      "Side 1: inlet fixed, rho 1.2, v 0.3,0,0, p 1.1\n",
      "Side 2: outlet physical, rho 1, v 0,0,0, p 1\n", "Reading Dual mesh...", "Done.\n",
      "Solver to dual mesh volume points connected\n",
      "Dual Volumes counted for all points in dualmesh.\n",
      "Structures mesh and dualmesh are connected via pointers.\n",
      "Transfering data from mesh to dualmesh:\n", "Transfering done.\n",
      "Adding boundary conditions:\n", "Boundary conditions added.\n"};
  // The second "Boundary conditions added." has to be a new one: Export_InOrder goes on searching
  // behind the piece it found last, so the line from loading cannot serve twice.
  const std::vector<std::string> smooth = {
      "Averaging values from points to elements: Done.\n",
      "Averaging values from elements back to points:Done.\n",
      "Adding boundary conditions again:\n", "Boundary conditions added.\n"};
  const std::vector<std::string> write = {"Points info outputed.\n", "All done. Bye!\n"};
  for (const char *program : {"zonedumpraw", "zonedump"}) {
    tWaitRun w = Wait_Run(Test_Program(program), {"run.ini", "order.plt"}, run->dir,
                          "All done. Bye!\n", false);
    EXPECT_EQ(w.run.status, 0) << program;
    EXPECT_FALSE(w.waited) << program << " waits after success";
    std::vector<std::string> all = load;
    if (std::string(program) == "zonedump") all.insert(all.end(), smooth.begin(), smooth.end());
    all.insert(all.end(), write.begin(), write.end());
    EXPECT_TRUE(Export_InOrder(w.run.out, all)) << program;
    if (std::string(program) == "zonedumpraw") {
      EXPECT_EQ(w.run.out.find("Averaging values"), std::string::npos) << "no smoothing here";
    }
    // The closing message is 15 characters long with its line end, and nothing may follow it.
    EXPECT_EQ(w.run.out.substr(w.run.out.size() - 15), "All done. Bye!\n") << program;
  }
}

// The pressure and Mach columns use the solution file's kappa: an inline
// state with another kappa changes nothing, a solution file with kappa 1.3
// changes the Mach numbers by the speed of sound.
TEST_F(TecplotRun, KappaComesFromTheSolutionFile) {
  tTecplot base = exportWith("zonedumpraw", run->config, "run.ini", "k.plt");
  tCaseConfig inlineKappa = run->config;
  // An inline initial state with kappa 1.67 as its last number. If the exporter took kappa from
  // here, the Mach column would change.
  inlineKappa.init = "1 2 0 0 0 3 1.67";
  tTecplot same = exportWith("zonedumpraw", inlineKappa, "inline.ini", "k167.plt");
  EXPECT_EQ(same.lines, base.lines);

  // The same states with kappa 1.3: p is read back unchanged, Mach grows.
  std::string text = Test_ReadFile(run->dir + "/res.sol");
  // The positions of the first two line ends enclose the kappa line. For a text starting
  // "1\n1.4\n" they are 1 and 5, so the new text is "1\n", then "1.3", then everything from the
  // second line end on.
  size_t first = text.find('\n'), second = text.find('\n', first + 1);
  Test_WriteFile(run->dir + "/k13.sol", text.substr(0, first + 1) + "1.3" + text.substr(second));
  tCaseConfig k13 = run->config;
  k13.out = "k13.sol";
  tTecplot other = exportWith("zonedumpraw", k13, "k13.ini", "k13.plt");
  ASSERT_TRUE(other.ok && base.ok);
  tNumbering plain = Numbering_Plain(dmsh);
  int checked = 0;
  for (int k = 0; k < other.n; k++) {
    int tet = tetAt(dmsh.points[plain.pointOf[k]]);
    // Boundary points have no state in the .sol to compare with, and a Mach number of 0 stays 0
    // for any kappa.
    if (tet < 0 || base.points[k][3] == 0) continue;
    EXPECT_TRUE(Six(other.points[k][5], sol[tet][4])) << other.pointText[k];
    // With the same speed, pressure and density the Mach number goes with 1 / sqrt(kappa). The
    // factor is sqrt(1.4 / 1.3) = 1.03775, so 0.1 becomes 0.103775. Both sides come from six-digit
    // prints, hence the wider tolerance.
    EXPECT_TRUE(Six(other.points[k][3], base.points[k][3] * sqrt(1.4 / 1.3), 2e-6))
        << other.pointText[k] << " vs " << base.pointText[k];
    checked++;
  }
  // Without this the test would pass if the loop had skipped all points.
  EXPECT_GT(checked, 0);
}

// "-" for the convergence and statistics files, "-1" for a stopping value
// and a snapshot step: the entries are still read in order.
TEST_F(TecplotRun, DashedEntriesAreReadInTurn) {
  tTecplot base = exportWith("zonedumpraw", run->config, "run.ini", "d0.plt");
  tCaseConfig c = run->config;
  // A reader that skipped a dashed entry instead of using it up would take the entries after it
  // one place off, and the exported file would differ or fail.
  c.conv = "-";
  c.stat = "-";
  c.lInf = "-1";
  c.snap = "0.01";
  c.init = "0 no-such-initial.sol";  // read, never opened
  tTecplot dashed = exportWith("zonedumpraw", c, "dash.ini", "d1.plt");
  EXPECT_EQ(dashed.lines, base.lines);
}

// zonedump: boundary points carry their boundary values again; every other
// point the volume-weighted mean of the corner means of its elements,
// computed here from bbdump's ten-digit values.
TEST_F(TecplotRun, SmoothedValuesAgainstThePlainAverage) {
  tTecplot raw = exportWith("zonedumpraw", run->config, "run.ini", "raw.plt");
  tTecplot smooth = exportWith("zonedump", run->config, "run.ini", "smooth.plt");
  ASSERT_TRUE(raw.ok && smooth.ok);
  // Uses the run.ini that the exports above have just written; the .bb files take their names from
  // it, as in run.inirho.bb.
  ASSERT_EQ(Test_Run(Test_Program("bbdump"), {"run.ini"}, run->dir).status, 0);
  std::vector<std::vector<double>> bb;
  for (const char *name : {"rho", "v1", "v2", "v3", "p"})
    bb.push_back(Bb_Values(run->dir + "/run.ini" + name + ".bb"));
  // The .bb values are taken in the point order of the .dmsh, not in Tecplot numbering. So q has
  // the same index as dmsh.points, and output line k is looked up through pointOf[k].
  std::vector<tState> q(dmsh.points.size());
  for (size_t k = 0; k < q.size(); k++) {
    double rho = bb[0][k], v1 = bb[1][k], v2 = bb[2][k], v3 = bb[3][k];
    // The average is taken over the energy, not the pressure, so p is turned into e = p / (kappa -
    // 1) + rho v^2 / 2 first. Density 1, speed 0.3 and pressure 1 give 2.5 + 0.045 = 2.545.
    // Tec_Values goes back to p after averaging.
    q[k] = {rho, v1, v2, v3, bb[4][k] / 0.4 + 0.5 * rho * (v1 * v1 + v2 * v2 + v3 * v3)};
  }
  std::vector<tState> expected = Smooth_Plain(dmsh, q, {});
  tNumbering plain = Numbering_Plain(dmsh);
  EXPECT_EQ(smooth.lines[1], raw.lines[1]);
  EXPECT_EQ(smooth.elems, raw.elems);
  int interior = 0, changed = 0;
  for (int k = 0; k < smooth.n; k++) {
    const tXyz &p = dmsh.points[plain.pointOf[k]];
    if (tetAt(p) < 0) {
      // Averaging changes boundary points too, but the boundary conditions are applied again
      // afterwards, so the lines must agree to the character.
      EXPECT_EQ(smooth.pointText[k], raw.pointText[k]) << "boundary point";
      continue;
    }
    interior++;
    std::array<double, 3> v = Tec_Values(expected[plain.pointOf[k]], 1.4);
    EXPECT_TRUE(Six(smooth.points[k][3], v[0], 2e-6)) << smooth.pointText[k] << " mach " << v[0];
    EXPECT_TRUE(Six(smooth.points[k][4], v[1])) << smooth.pointText[k] << " rho " << v[1];
    EXPECT_TRUE(Six(smooth.points[k][5], v[2])) << smooth.pointText[k] << " p " << v[2];
    if (smooth.pointText[k] != raw.pointText[k]) changed++;
  }
  EXPECT_EQ(interior, (int)sol.size());
  // If the state hardly varied, averaged and plain values would agree and the comparison above
  // would prove little.
  EXPECT_GT(changed, interior / 2) << "smoothing changes the interior";
}

// A dual mesh without elements, and one with a point that no element uses.
TEST_F(TecplotRun, UnusedPointsAndNoElements) {
  tDmshText none = dmsh;
  // The points stay, but a point gets its number when an element is met that uses it, so without
  // elements no point line is written either.
  none.elems.clear();
  Test_WriteFile(run->dir + "/none.dmsh", Dmsh_Text(none));
  tCaseConfig c = run->config;
  c.dmsh = "none.dmsh";
  for (const char *program : {"zonedumpraw", "zonedump"}) {
    tRunResult r;
    exportWith(program, c, "none.ini", "none.plt", &r);
    EXPECT_EQ(Test_ReadFile(run->dir + "/none.plt"),
              std::string(kVariables) + "\nZONE N=0,E=0, F=FEPOINT, ET=TETRAHEDRON\n")
        << program;
    // Counts the complaints about points in no tetrahedron. zonedump, which averages around
    // points, gives one per point; zonedumpraw does no averaging and gives none.
    size_t czech = 0;
    for (size_t at = r.out.find("Chyba, bod "); at != std::string::npos;
         at = r.out.find("Chyba, bod ", at + 1))
      czech++;
    EXPECT_EQ(czech, std::string(program) == "zonedump" ? none.points.size() : 0u) << program;
  }

  tDmshText extra = dmsh;
  // Appended at the end so that the corner indices of the existing elements stay right.
  extra.points.push_back({9, 9, 9});
  Test_WriteFile(run->dir + "/extra.dmsh", Dmsh_Text(extra));
  c.dmsh = "extra.dmsh";
  for (const char *program : {"zonedumpraw", "zonedump"}) {
    tRunResult r;
    tTecplot base = exportWith(program, run->config, "run.ini", "base.plt");
    tTecplot with = exportWith(program, c, "extra.ini", "extra.plt", &r);
    EXPECT_EQ(with.lines, base.lines) << program << ": the unused point is not written";
    EXPECT_EQ(r.out.find("Chyba, bod 9 9 9 neni v zadnem tetrahedronu!\n") != std::string::npos,
              std::string(program) == "zonedump")
        << r.out;
  }
}

TEST_F(TecplotRun, MachGuardForNegativeAndZeroPressure) {
  std::vector<std::string> lines = Case_Lines(Test_ReadFile(run->dir + "/res.sol"));
  lines[2 + 0] = "1 3 4 0 -1";  // moving at negative pressure
  // The ratio is 0 / 0 here, not a negative number, and the guard has to catch that as well.
  lines[2 + 1] = "1 0 0 0 0";   // at rest, pressure 0
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  Test_WriteFile(run->dir + "/guard.sol", text);
  tCaseConfig c = run->config;
  c.out = "guard.sol";
  tRunResult r;
  // The raw exporter is used because smoothing would mix these two states with those of the
  // neighbours.
  tTecplot t = exportWith("zonedumpraw", c, "guard.ini", "guard.plt", &r);
  ASSERT_TRUE(t.ok);
  const std::string guard = "Error, normv2*dpo->q[0]/(kappa*Press)<0\n ,\nnormv,kappa,dpo->q[0],Press: ";
  EXPECT_NE(r.out.find(guard + "5.000000 1.400000 1.000000 -1.000000; setting Mach=0.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(guard + "0.000000 1.400000 1.000000 0.000000; setting Mach=0.\n"),
            std::string::npos)
      << r.out;
  tNumbering plain = Numbering_Plain(dmsh);
  for (int tet : {0, 1}) {
    int k = -1;
    for (int i = 0; i < t.n; i++)
      if (tetAt(dmsh.points[plain.pointOf[i]]) == tet) k = i;
    ASSERT_GE(k, 0);
    EXPECT_EQ(t.points[k][3], 0.0) << t.pointText[k];
    // The guard replaces the Mach number alone; the pressure is written as it is, even when
    // negative.
    EXPECT_TRUE(Six(t.points[k][5], tet == 0 ? -1.0 : 0.0)) << t.pointText[k];
  }
}

TEST_F(TecplotRun, ThirdPartyReaderLoadsTheFile) {
  if (Test_Run("/usr/bin/python3", {"-c", "import meshio"}).status != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import meshio (Debian package python3-meshio)";
  exportWith("zonedump", run->config, "run.ini", "meshio.plt");
  // The script prints the number of points and tetrahedra, the names of the data columns, and the
  // smallest and largest corner index of the first cell block. The reader counts from 0, so 0 and
  // the number of points less one show that the 1-based numbers in the file cover the points
  // exactly.
  tRunResult r = Test_Run(
      "/usr/bin/python3",
      {"-c",
       "import sys, meshio\n"
       "m = meshio.read(sys.argv[1], file_format='tecplot')\n"
       "print(len(m.points), sum(len(c.data) for c in m.cells if c.type == 'tetra'),"
       " sorted(m.point_data), int(m.cells[0].data.min()), int(m.cells[0].data.max()))\n",
       run->dir + "/meshio.plt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::to_string(dmsh.points.size()) + " " + std::to_string(dmsh.elems.size()) +
                       " ['density', 'mach', 'press'] 0 " +
                       std::to_string(dmsh.points.size() - 1) + "\n");
}

// ---------------------------------------------------------------------------
// Outer tetrahedra: on an L-shaped grid TetGen fills the notch with elements
// whose corners are all boundary points (every triangle is on side 3, so
// any two boundary points share a side); with entry 2 = 1 they go.

bool inNotch(double x, double y) { return x > 0.5 + 1e-9 && y > 0.5 + 1e-9; }

// 4 x 4 x 2 lattice cubes over the unit square (z 0..0.5) without the
// quarter x > 0.5, y > 0.5; state varying with the centroid.
tMesh *LShape(void) {
  tLatticeBox box{5, 5, 3, 0.0, 1.0, 0.0, 1.0, 0.0, 0.5, 3, 3, 3};
  tMesh *lattice = Lattice_Build(&box);
  tMesh *mesh = Mesh_Create();
  std::vector<tPoint *> points;
  // Inserting at the front turns the list round, so the points are added to the new mesh in the
  // reverse of the lattice's list order.
  for (tPoint *p = lattice->firstPoint; p; p = p->next) points.insert(points.begin(), p);
  std::map<tPoint *, tPoint *> copy;
  // The new mesh needs points of its own, as the lattice and its points are freed at the end. The
  // map leads from a lattice point to its copy.
  for (tPoint *p : points) copy[p] = Mesh_AddPoint(mesh, p->x, p->y, p->z);
  std::map<std::array<tPoint *, 3>, int> faces;
  for (tVolElem *e = lattice->lastVol; e; e = e->prev) {
    double cx = 0, cy = 0, cz = 0;
    for (tPoint *p : e->vertex) cx += p->x * 0.25, cy += p->y * 0.25, cz += p->z * 0.25;
    // The centroid decides for the whole tetrahedron, so elements that merely touch the notch stay
    // in.
    if (inNotch(cx, cy)) continue;
    tPoint *v[4];
    for (int k = 0; k < 4; k++) v[k] = copy[e->vertex[k]];
    Mesh_AddVolElem(mesh, v[0], v[1], v[2], v[3], 1.0 + cx, 0.1 * cy, 0.0, 0.0, 1.0 + cz);
    for (int f = 0; f < 4; f++)
      faces[{v[Mesh_FaceSlots[f][0]], v[Mesh_FaceSlots[f][1]], v[Mesh_FaceSlots[f][2]]}]++;
  }
  // A triangle counted once belongs to a single tetrahedron and is boundary; an inner one is
  // counted from both sides. The key keeps the point order given by Mesh_FaceSlots, so two
  // neighbours must name their common face in the same order.
  for (const auto &f : faces)
    if (f.second == 1) Mesh_AddSurfElem(mesh, f.first[0], f.first[1], f.first[2], 3);
  // Lattice points that only the notch used stay in the .grid but in no
  // triangle or tetrahedron: TetGen never sees them.
  mesh->kappa = 1.4;
  Mesh_Free(lattice);
  return mesh;
}

TEST(TecplotOuter, RemovedTetrahedraAreNeitherWrittenNorAveraged) {
  std::string dir = Test_TempDir("tecplot-outer");
  tMesh *mesh = LShape();
  std::set<tXyz> centroids;
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    tXyz c{0, 0, 0};
    for (tPoint *p : e->vertex) c[0] += p->x * 0.25, c[1] += p->y * 0.25, c[2] += p->z * 0.25;
    // Collected as exact doubles, to be found again among the points read from the .dmsh.
    centroids.insert(c);
  }
  FILE *g = fopen((dir + "/ell.grid").c_str(), "wb");
  FILE *s = fopen((dir + "/ell.sol").c_str(), "wb");
  Export_Quiet([&] { Mesh_Write(mesh, g, s); });
  // Both files must be closed before the programs read them, so that buffered text reaches the
  // disk.
  fclose(g);
  fclose(s);
  std::string dmshPath = Test_MakeDualMesh(mesh, dir, "ell");
  Mesh_Free(mesh);
  ASSERT_FALSE(dmshPath.empty());
  tDmshText d = Dmsh_Parse(dmshPath);
  std::vector<bool> kept;
  // An element is kept if at least one corner is a centroid. Where all four corners are boundary
  // points they share side 3, and the element counts as outer.
  for (const tCorners &e : d.elems) {
    bool centroid = false;
    for (int k : e) centroid = centroid || centroids.count(d.points[k]);
    kept.push_back(centroid);
  }
  // Makes sure the notch really was filled; without outer elements the removal would have nothing
  // to show.
  ASSERT_LT(std::count(kept.begin(), kept.end(), true), (long)d.elems.size()) << "no outer elements";

  tCaseConfig c;
  c.grid = "ell.grid";
  c.dmsh = "ell.dmsh";
  c.removeOuter = "1";
  c.init = "0 ell.sol";
  c.out = "ell.sol";
  c.time = "1";
  tTecplot raw, smooth;
  for (const char *program : {"zonedumpraw", "zonedump"}) {
    tRunResult r = Export_Run(program, dir, c, "ell.ini", {std::string(program) + ".plt"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Removing tetrahedrons"), std::string::npos);
    (std::string(program) == "zonedump" ? smooth : raw) =
        Tec_Parse(Test_ReadFile(dir + "/" + program + ".plt"));
  }
  // The temporary file used during the removal must be gone after both runs.
  EXPECT_FALSE(Test_FileExists(dir + "/Removed tetrahedrons.tmp"));
  ASSERT_TRUE(raw.ok && smooth.ok);
  // Removed elements are skipped in the walk, so they give no numbers, and a point used by them
  // alone would get no line.
  tNumbering plain = Numbering_Plain(d, kept);
  EXPECT_EQ(raw.e, (int)std::count(kept.begin(), kept.end(), true));
  EXPECT_EQ(raw.n, (int)plain.pointOf.size());
  EXPECT_EQ(raw.elems, plain.elems);
  for (int k = 0; k < raw.n; k++)
    EXPECT_EQ(raw.pointText[k].substr(0, 45), Tec_Xyz(d.points[plain.pointOf[k]]));

  // Smoothing over the kept elements only, from bbdump's ten-digit values
  // of the same state.
  ASSERT_EQ(Test_Run(Test_Program("bbdump"), {"ell.ini"}, dir).status, 0);
  std::vector<std::vector<double>> bb;
  for (const char *name : {"rho", "v1", "v2", "v3", "p"})
    bb.push_back(Bb_Values(dir + "/ell.ini" + name + ".bb"));
  std::vector<tState> q(d.points.size());
  for (size_t k = 0; k < q.size(); k++) {
    double rho = bb[0][k], v1 = bb[1][k], v2 = bb[2][k], v3 = bb[3][k];
    q[k] = {rho, v1, v2, v3, bb[4][k] / 0.4 + 0.5 * rho * (v1 * v1 + v2 * v2 + v3 * v3)};
  }
  // Passing kept leaves the removed elements out of both the sum and the volume. Counting just
  // their volume would pull the averages towards zero.
  std::vector<tState> expected = Smooth_Plain(d, q, kept);
  ASSERT_EQ(smooth.elems, raw.elems);
  int compared = 0;
  for (int k = 0; k < raw.n; k++) {
    int point = plain.pointOf[k];
    if (!centroids.count(d.points[point])) {
      EXPECT_EQ(smooth.pointText[k], raw.pointText[k]) << "boundary values restored";
      continue;
    }
    std::array<double, 3> v = Tec_Values(expected[point], 1.4);
    EXPECT_TRUE(Six(smooth.points[k][3], v[0], 2e-6)) << smooth.pointText[k] << " mach " << v[0];
    EXPECT_TRUE(Six(smooth.points[k][4], v[1])) << smooth.pointText[k] << " rho " << v[1];
    EXPECT_TRUE(Six(smooth.points[k][5], v[2])) << smooth.pointText[k] << " p " << v[2];
    compared++;
  }
  // Every centroid must have been reached through some kept element, so none was lost with the
  // outer ones.
  EXPECT_EQ(compared, (int)centroids.size());
}

}  // namespace
