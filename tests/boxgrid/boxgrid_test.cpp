// boxgrid, run as a program: the counts of the lattice, every coordinate as
// x0 + i * dx (printed with ten digits), the side of every boundary triangle
// and that the triangles cover the outer faces exactly once, the .sol states
// either side of the split, the argument errors and file failures, and that
// axisprobe finds every cell of a channel that boxgrid wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runprog.h"

namespace {

// These helpers read the text that boxgrid leaves behind back into plain structures, and the tests
// compare them with values worked out afresh from the box, so the program is judged by its output
// alone. A test of the fixture runs the program in its own directory, reads the file, and passes
// the text through parseGrid or parseSol to checkLattice or to its own loops. Corner numbers in
// tets and tris count from 1 while points is indexed from 0, so each lookup subtracts one. The
// counts start at -1, which an empty file leaves in place.
struct tGrid {
  int nP = -1, nV = -1, nS = -1;
  std::vector<std::array<double, 3>> points;
  std::vector<std::string> pointText;  // each point line as written
  std::vector<std::array<int, 4>> tets;
  std::vector<std::array<int, 4>> tris;  // three corners, then the side
};

// Points are taken line by line, not number by number, because checkLattice compares their text as
// well as their values. When the text ends early, pointText comes out shorter than nP, and
// checkLattice stops on that.
tGrid parseGrid(const std::string &text) {
  tGrid g;
  std::istringstream in(text);
  in >> g.nP >> g.nV >> g.nS;
  std::string line;
  // Takes the rest of the count line; without it the first point would be read from an empty
  // remainder and every later point would be off by one.
  std::getline(in, line);
  // The count is tested before getline, so that the loop does not swallow the first tetrahedron
  // line after the last point.
  for (int i = 0; i < g.nP && std::getline(in, line); i++) {
    std::array<double, 3> p{};
    std::istringstream(line) >> p[0] >> p[1] >> p[2];
    g.points.push_back(p);
    g.pointText.push_back(line);
  }
  for (int i = 0; i < g.nV; i++) {
    std::array<int, 4> t{};
    in >> t[0] >> t[1] >> t[2] >> t[3];
    g.tets.push_back(t);
  }
  for (int i = 0; i < g.nS; i++) {
    std::array<int, 4> t{};
    in >> t[0] >> t[1] >> t[2] >> t[3];
    g.tris.push_back(t);
  }
  return g;
}

// The count stated in the file is kept apart from the states actually read, so that a test can
// hold each against the grid's nV. A state is density, three velocity components and pressure.
struct tSol {
  int n = -1;
  double kappa = 0;
  std::vector<std::array<double, 5>> states;
};

// Reads to the end of the text instead of stopping at n, so surplus states show up in the size; an
// incomplete last state is dropped and shows up as one too few.
tSol parseSol(const std::string &text) {
  tSol s;
  std::istringstream in(text);
  in >> s.n >> s.kappa;
  std::array<double, 5> w{};
  while (in >> w[0] >> w[1] >> w[2] >> w[3] >> w[4]) s.states.push_back(w);
  return s;
}

// Ten significant digits with trailing zeros dropped: 3 gives "3" and 0.1 / 3 gives
// "0.03333333333".
std::string ten(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%0.10g", v);
  return buf;
}

// The value as the .grid holds it (ten significant digits).
double asWritten(double v) { return std::stod(ten(v)); }

// n points lie along x and m along both y and z, so n and m must be at least 2 for the divisions.
// With 7 points over -3..3, x(1) is -3 + 1 * 6 / 6 = -2.
struct tBox {
  int n, m;
  double x0, x1, y0, y1, z0, z1;
  double x(int i) const { return x0 + i * (x1 - x0) / (n - 1); }
  double y(int j) const { return y0 + j * (y1 - y0) / (m - 1); }
  double z(int k) const { return z0 + k * (z1 - z0) / (m - 1); }
};

// Each test gets a directory of its own, so files() shows exactly what its runs left there, and
// relative file names in the arguments land in it.
class BoxGrid : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override { dir = Test_TempDir("h8-boxgrid"); }
  void TearDown() override {
    // The overload with an error code does not throw when the removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  tRunResult boxgrid(const std::vector<std::string> &args) {
    return Test_Run(Test_Program("boxgrid"), args, dir, "", 60);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename().string());
    // Directory iteration has no specified order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Counts, exact coordinates and sides of a lattice written by boxgrid.
void checkLattice(const tGrid &g, const tBox &b) {
  int n = b.n, m = b.m;
  // Every cube is cut into six tetrahedra and every outer square into two triangles. For 7 x 4: 7
  // * 16 = 112 points, 6 * 6 * 9 = 324 tetrahedra and 4 * (2 * 18 + 9) = 180 triangles. A failed
  // ASSERT leaves this function but not the calling test.
  ASSERT_EQ(g.nP, n * m * m);
  ASSERT_EQ(g.nV, 6 * (n - 1) * (m - 1) * (m - 1));
  ASSERT_EQ(g.nS, 4 * (2 * (n - 1) * (m - 1) + (m - 1) * (m - 1)));
  ASSERT_EQ((int)g.pointText.size(), g.nP);
  // Every lattice position appears exactly once, as ten-digit text.
  std::multiset<std::string> expected, written(g.pointText.begin(), g.pointText.end());
  // A multiset ignores order but keeps repeats, so any numbering of the points passes, while a
  // point written twice in place of another fails.
  for (int k = 0; k < m; k++)
    for (int j = 0; j < m; j++)
      for (int i = 0; i < n; i++)
        expected.insert(ten(b.x(i)) + " " + ten(b.y(j)) + " " + ten(b.z(k)));
  EXPECT_EQ(written, expected);

  std::map<int, int> perSide;
  for (const auto &t : g.tris) {
    perSide[t[3]]++;
    // Collects the distinct values per axis: a triangle lies in a plane across an axis exactly
    // when that axis has a single value.
    std::array<std::set<double>, 3> coords;
    for (int c = 0; c < 3; c++)
      for (int a = 0; a < 3; a++) coords[a].insert(g.points[t[c] - 1][a]);
    // The plane's position goes through the same ten digits as the file's, since the double read
    // back can differ from the one computed.
    auto only = [&](int axis, double v) { return coords[axis] == std::set<double>{asWritten(v)}; };
    bool onX0 = only(0, b.x(0)), onX1 = only(0, b.x(n - 1));
    bool onOther = only(1, b.y(0)) || only(1, b.y(m - 1)) || only(2, b.z(0)) || only(2, b.z(m - 1));
    if (t[3] == 1) {
      EXPECT_TRUE(onX0);
    } else if (t[3] == 2) {
      EXPECT_TRUE(onX1);
    } else {
      // This branch also takes side numbers other than 3; the comparison of perSide below rejects
      // those.
      EXPECT_TRUE(onOther && !onX0 && !onX1);
    }
  }
  // For 7 x 4 this is 18, 18 and 144, which add up to the 180 triangles counted above.
  EXPECT_EQ(perSide, (std::map<int, int>{{1, 2 * (m - 1) * (m - 1)},
                                         {2, 2 * (m - 1) * (m - 1)},
                                         {3, 8 * (n - 1) * (m - 1)}}));

  // The triangles are exactly the faces met by one tetrahedron.
  std::map<std::array<int, 3>, int> faces;
  // The tetrahedron is copied, as sorting its corners must not change the grid. Sorted corners
  // give a face the same key from both of its tetrahedra.
  for (auto t : g.tets) {
    std::sort(t.begin(), t.end());
    // Leaving out one corner at a time gives the four faces, still in sorted order. For 7 x 4 the
    // 324 * 4 = 1296 visits are 558 inner faces met twice and 180 outer ones met once.
    for (int skip = 0; skip < 4; skip++) {
      std::array<int, 3> f;
      for (int c = 0, o = 0; c < 4; c++)
        if (c != skip) f[o++] = t[c];
      faces[f]++;
    }
  }
  std::set<std::array<int, 3>> outer, tris;
  for (const auto &f : faces) {
    // Three tetrahedra at one face would mean that some of them overlap.
    EXPECT_LE(f.second, 2);
    if (f.second == 1) outer.insert(f.first);
  }
  for (const auto &t : g.tris) {
    std::array<int, 3> f{t[0], t[1], t[2]};
    std::sort(f.begin(), f.end());
    // The set would hide a repeated triangle, so the result of the insertion is checked.
    EXPECT_TRUE(tris.insert(f).second) << "triangle listed twice";
  }
  // Equality works both ways: no outer face is left uncovered and no triangle lies inside the box.
  EXPECT_EQ(tris, outer);
}

// The counts are written out here as literal text, independent of the formulas in checkLattice.
// Without -sol the .grid is the sole file made.
TEST_F(BoxGrid, DefaultChannelLattice) {
  tRunResult r = boxgrid({"c.grid", "7", "4"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Box lattice 7 x 4 x 4 points, x -3..3, y 0..0.1, z 0..0.1\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("112 points, 324 tetrahedra, 180 boundary triangles written to 'c.grid'"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(files(), std::vector<std::string>{"c.grid"});
  checkLattice(parseGrid(Test_ReadFile(path("c.grid"))), tBox{7, 4, -3, 3, 0, 0.1, 0, 0.1});
}

TEST_F(BoxGrid, OtherBoxesAndSmallestLattice) {
  // The 2 x 2 lattice is a single cube: 8 points, 6 tetrahedra and 12 triangles. The other boxes
  // bring in negative, shifted and very thin ranges.
  const tBox boxes[] = {{2, 2, 0, 1, 0, 1, 0, 1},
                        {3, 5, -1.5, 2.25, -0.5, 0.5, 2, 3},
                        {11, 3, 0, 0.7, 1e-3, 2e-3, -7, -6.9}};
  for (const tBox &b : boxes) {
    std::vector<std::string> args{"b.grid", std::to_string(b.n), std::to_string(b.m), "-box"};
    // Each box end has few enough digits to survive ten(), so the program and tBox start from the
    // same doubles.
    for (double v : {b.x0, b.x1, b.y0, b.y1, b.z0, b.z1}) args.push_back(ten(v));
    tRunResult r = boxgrid(args);
    ASSERT_EQ(r.status, 0) << r.out;
    SCOPED_TRACE(r.out);
    checkLattice(parseGrid(Test_ReadFile(path("b.grid"))), b);
  }
}

// Centroid x of each tetrahedron of the .grid, in file order.
std::vector<double> centroidsX(const tGrid &g) {
  std::vector<double> cx;
  for (const auto &t : g.tets) {
    double s = 0;
    for (int c : t) s += g.points[c - 1][0];
    cx.push_back(s * 0.25);
  }
  return cx;
}

// With 5 points the x planes are -3, -1.5, 0, 1.5, 3 or the quarters of 0..1, all exact in binary,
// so the ten-digit text cannot move a centroid across the split. A tetrahedron touches both x
// planes of its cube, so its centroid lies strictly between them: right of x = 0 the smallest is
// 0.375, and a split at 0.1 therefore gives the same states as one at 0.
TEST_F(BoxGrid, SolutionHoldsTheTwoStatesEitherSideOfTheSplit) {
  struct tCase {
    std::vector<std::string> box;  // empty: the channel
    double split;
  } cases[] = {{{}, 0.0}, {{}, 0.1}, {{}, -3.5}, {{"0", "1", "0", "1", "0", "1"}, 0.5}};
  for (const tCase &c : cases) {
    std::vector<std::string> args{"r.grid", "5", "3"};
    if (!c.box.empty()) {
      args.push_back("-box");
      args.insert(args.end(), c.box.begin(), c.box.end());
    }
    // The option takes density, velocity and pressure for the left, then the right; the file puts
    // two zero velocity components between velocity and pressure.
    std::vector<std::string> sol{"-sol",  "r.sol", "1",   "0.75", "1",
                                 "0.125", "-0.5",  "0.1", "1.4",  ten(c.split)};
    args.insert(args.end(), sol.begin(), sol.end());
    tRunResult r = boxgrid(args);
    ASSERT_EQ(r.status, 0) << r.out;
    tGrid g = parseGrid(Test_ReadFile(path("r.grid")));
    tSol s = parseSol(Test_ReadFile(path("r.sol")));
    EXPECT_EQ(s.n, g.nV);
    EXPECT_EQ(s.kappa, 1.4);
    ASSERT_EQ((int)s.states.size(), g.nV);
    std::vector<double> cx = centroidsX(g);
    int left = 0;
    for (int i = 0; i < g.nV; i++) {
      bool isLeft = cx[i] < c.split;
      left += isLeft;
      std::array<double, 5> want = isLeft ? std::array<double, 5>{1, 0.75, 0, 0, 1}
                                          : std::array<double, 5>{0.125, -0.5, 0, 0, 0.1};
      EXPECT_EQ(s.states[i], want) << "tetrahedron " << i << " centroid x " << cx[i];
    }
    // A split on a lattice plane divides the cubes: half of them at x = 0.
    if (c.box.empty() && c.split == 0.0) {
      // The 4 * 2 * 2 = 16 cubes give 96 tetrahedra, 48 of them on the left.
      EXPECT_EQ(left, g.nV / 2);
    }
    if (c.split < -3) {
      // The split at -3.5 lies outside the box, so the right state fills it.
      EXPECT_EQ(left, 0);
    }
  }
}

TEST_F(BoxGrid, WrongArgumentsExitOneAndWriteNothing) {
  struct tCase {
    std::vector<std::string> args;
    const char *message;  // besides the syntax line; empty: none
  } cases[] = {
      {{}, ""},
      {{"g.grid", "5"}, ""},
      {{"g.grid", "5", "x"}, "Error: M must be an integer of 2 or more, got 'x'"},
      {{"g.grid", "1", "4"}, "Error: N must be an integer of 2 or more, got '1'"},
      {{"g.grid", "5", "4.5"}, "got '4.5'"},
      {{"g.grid", "99999999999", "4"}, "got '99999999999'"},
      {{"g.grid", "5", "4", "-boxes"}, "Error: unknown option '-boxes'"},
      {{"g.grid", "5", "4", "-box", "0", "1", "0", "1", "0"},
       "Error: option '-box' needs 6 values"},
      {{"g.grid", "5", "4", "-box", "0", "1", "0", "1", "0", "1z"},
       "Error: z1 must be a real number, got '1z'"},
      {{"g.grid", "5", "4", "-box", "0", "1", "1", "1", "0", "1"},
       "Error: the box needs y0 < y1, got 1 and 1"},
      {{"g.grid", "5", "4", "-box", "0", "nan", "0", "1", "0", "1"}, "x1 must be a real number"},
      {{"g.grid", "5", "4", "-box", "0", "1", "0", "1", "0", "1", "-box", "0", "1", "0", "1", "0",
        "1"},
       "Error: option '-box' given twice"},
      {{"g.grid", "5", "4", "-sol", "s.sol", "1", "0", "1", "0.125", "0", "0.1", "1.4"},
       "Error: option '-sol' needs 9 values"},
      {{"g.grid", "5", "4", "-sol", "s.sol", "0", "0", "1", "0.125", "0", "0.1", "1.4", "0"},
       "Error: rhoL must be positive, got 0"},
      {{"g.grid", "5", "4", "-sol", "s.sol", "1", "0", "1", "0.125", "0", "-0.1", "1.4", "0"},
       "Error: pR must be positive, got -0.1"},
      {{"g.grid", "5", "4", "-sol", "s.sol", "1", "0", "1", "0.125", "0", "0.1", "1", "0"},
       "Error: kappa must be above 1, got 1"},
      {{"g.grid", "5", "4", "-sol", "s.sol", "1", "0", "1", "0.125", "0", "0.1", "1.4", "inf"},
       "Error: xsplit must be a real number, got 'inf'"},
  };
  for (const tCase &c : cases) {
    tRunResult r = boxgrid(c.args);
    std::string shown;
    for (const auto &a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Syntax: boxgrid gridfile N M [-box x0 x1 y0 y1 z0 z1] "
                         "[-sol solfile rhoL uL pL rhoR uR pR kappa xsplit]\n"),
              std::string::npos)
        << r.out;
    if (*c.message) {
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
      // The particular error comes first and the syntax line after it.
      EXPECT_LT(r.out.find(c.message), r.out.find("Syntax:"));
    } else {
      // Searching backwards from position 0 tests whether the output starts with the syntax line,
      // so nothing was printed before it.
      EXPECT_EQ(r.out.rfind("Syntax:", 0), 0u) << r.out;
    }
    // Holds for the -sol cases too: arguments are checked before even the .grid is created.
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(BoxGrid, FilesThatCannotBeCreatedExitTwo) {
  tRunResult r = boxgrid({"missing/g.grid", "3", "2"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Error: Can't create file 'missing/g.grid'\n");
  // The .sol fails after the .grid was made: the .grid goes again.
  r = boxgrid(
      {"g.grid", "3", "2", "-sol", "missing/s.sol", "1", "0", "1", "1", "0", "1", "1.4", "0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Error: Can't create file 'missing/s.sol'\n");
  EXPECT_TRUE(files().empty());
  // A full device: the writes fail and the status says so; the device
  // itself is left alone.
  struct stat st;
  // /dev/full is a Linux device on which every write fails for lack of space; elsewhere this part
  // is passed over.
  if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
    r = boxgrid({"/dev/full", "3", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Error: Can't write file '/dev/full'"), std::string::npos) << r.out;
    // Removing an unfinished .grid, as in the case above, must not extend to a device, so its
    // state is fetched again after the run.
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// Both numbers are valid arguments, so the run gets past the checks that exit with 1; their
// product, 8 * 10^12 points, is far beyond a 32-bit int.
TEST_F(BoxGrid, LatticeTooLargeForTheMeshCountsExitsThree) {
  tRunResult r = boxgrid({"big.grid", "2000000", "2000"});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(
      r.out.find("Error (Lattice_Build): lattice of 2000000 x 2000 x 2000 points is too large"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Error: Can't build the lattice"), std::string::npos);
  EXPECT_TRUE(files().empty());
}

// The (x, y, density) triples of axisprobe's main file "L:=[[x,y,rho],...]:".
std::vector<std::array<double, 3>> cells(const std::string &text) {
  std::vector<std::array<double, 3>> triples;
  // Position 4 is just past "L:=[", so the search starts at the first triple's own bracket.
  for (size_t at = text.find('[', 4); at != std::string::npos; at = text.find('[', at + 1)) {
    std::array<double, 3> t;
    // A triple counts when all three numbers convert; other brackets are passed over.
    if (sscanf(text.c_str() + at, "[%lf,%lf,%lf]", &t[0], &t[1], &t[2]) == 3) triples.push_back(t);
  }
  return triples;
}

// The odd point counts put a lattice plane at x = 0 (steps of 1, 0.5 and 0.25), so no cell
// straddles the split and each density is exactly one of the two given.
TEST_F(BoxGrid, AxisprobeFindsEveryCellOfTheChannel) {
  const std::string axisprobe = Test_Program("axisprobe");
  ASSERT_TRUE(Test_FileExists(axisprobe)) << "axisprobe is not built";
  struct tCase {
    int n, m;
  } cases[] = {{7, 4}, {13, 2}, {25, 6}};
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.n);
    std::string n = std::to_string(c.n), m = std::to_string(c.m);
    tRunResult r =
        boxgrid({"s.grid", n, m, "-sol", "s.sol", "1", "0", "1", "0.125", "0", "0.1", "1.4", "0"});
    ASSERT_EQ(r.status, 0) << r.out;
    r = Test_Run(axisprobe, {"s.grid", "s.sol", "s.mpl", n, m}, dir, "\n", 60);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("File was created, have a nice day.."), std::string::npos);
    auto all = cells(Test_ReadFile(path("s.mpl")));
    // One triple per square of the x-y lattice: 18, 12 and 120 for the three cases.
    ASSERT_EQ((int)all.size(), (c.n - 1) * (c.m - 1));
    for (const auto &t : all) EXPECT_EQ(t[2], t[0] < 0 ? 1.0 : 0.125) << "x " << t[0];
  }
}

}  // namespace
