// Bad input to every program from the command line: missing, empty and
// truncated files, numbers out of range, huge header counts, directories
// where files belong, outputs that cannot be created, and an endless input
// (/dev/zero). Each case names the status the program must end with and a
// text of its message; no run may end by a signal or a timeout, or write
// anything to standard error (where a sanitizer would report). Standard
// input always holds a few line feeds, so that every pause ends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dualgen.h"
#include "lattice.h"
#include "mesh.h"
#include "refuse.h"

namespace {

// One row of a case table: the command line, the exit status it must give and a text its console
// output must contain. RunCases takes args[0] as the program's name, so args may not be empty. The
// text is searched for, not compared whole, so a row can name just the part of a message that
// matters.
struct tBadCase {
  std::vector<std::string> args;  // program first
  int status;
  std::string text;  // part of the console output
};

// Base configuration: the chain's files as given, a short run.
std::string Config(const std::string &grid, const std::string &dmsh, const std::string &sol,
                   const std::string &out, const std::string &conv = "-",
                   const std::string &stat = "-") {
  // The 0 before the solution's name selects a solution file, where Inline writes a 1 and puts the
  // state itself there. The console messages count the words from 1: the stopping time 0.02 is
  // entry 12, the snapshot time step entry 13, the scheme entry 14 and the number of side entries
  // entry 15, here 2, followed by those two side lines.
  return grid + " 0 " + dmsh + " 0 " + sol + " 0 0 " + out + " " + conv + " " + stat +
         " - 0.02 - euler 2\n1 inlet physical 1 0 0 0 1\n2 outlet physical 0.125 0 0 0 0.1\n";
}

// A configuration with the initial state written out instead of read from a file. The state must
// be six numbers, rho first and kappa last. They count as the single entry 5 in the messages, so
// the entries after them keep the numbers they have in Config. The rest starts at entry 11, just
// before the stopping time, so each case can spoil one of the last entries or the state and leave
// the others good.
std::string Inline(const std::string &state, const std::string &rest) {
  return "c.grid 0 c.dmsh 1 " + state + " 0 0 run.sol - - " + rest + "\n";
}

// Replaces the first element line of a mesh text (the line after skip
// lines) by line.
std::string WithLine(const std::string &text, int skip, const std::string &line) {
  // After the loop, at is the first character of line skip, counted from 0. The text must hold at
  // least skip line feeds: when find runs out it returns npos, and npos + 1 is 0, which would
  // start over at the top. The replaced line must end in a line feed too, since substr(end) throws
  // when end is npos.
  size_t at = 0;
  for (int i = 0; i < skip; i++) at = text.find('\n', at) + 1;
  size_t end = text.find('\n', at);
  return text.substr(0, at) + line + text.substr(end);
}

// stoi reads the leading number and ignores what follows, which is how the point count is taken
// from the top of a whole .dmsh text. It throws on a text without a leading number, so the caller
// rules out an empty file first.
int FirstInt(const std::string &text) { return std::stoi(text); }

// Line skip of text (0-based), without its line feed.
std::string LineAt(const std::string &text, int skip) {
  // Walks the lines just as WithLine does, but the last line may lack its line feed: the length is
  // then huge and substr stops at the end of the text.
  size_t at = 0;
  for (int i = 0; i < skip; i++) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

// Line skip of text with its last word replaced by word.
std::string WithLastWord(const std::string &text, int skip, const std::string &word) {
  // Keeps the line up to and including its last space and puts word after it: "1 2 7 1" with the
  // word -3 becomes "1 2 7 -3". A line without a space is replaced whole, because npos + 1 is 0.
  // On a triangle line of a .grid file the last word is the side number, which is what the side
  // cases change.
  std::string line = LineAt(text, skip);
  return WithLine(text, skip, line.substr(0, line.rfind(' ') + 1) + word);
}

// A .dmsh text with its n points moved by 0.01 along x: the dual mesh of
// another grid (no centroid of this one has a point).
std::string Shifted(const std::string &dmsh, int n) {
  std::istringstream in(dmsh);
  std::ostringstream out;
  std::string line;
  for (int i = 0; std::getline(in, line); i++) {
    if (i >= 2 && i < 2 + n) {
      std::istringstream p(line);
      double x, y, z;
      p >> x >> y >> z;
      out.precision(12);
      out << x + 0.01 << " " << y << " " << z << "\n";
    } else {
      out << line << "\n";
    }
  }
  return out.str();
}

// Set in SetUpTestSuite and read when a test builds its table, so the tables must be built inside
// the test bodies. A table made during static initialization would see 0 here.
int dualPoints;  // points of the case's dual mesh (TetGen decides)

const char kMsh[] =
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n"
    "$EndNodes\n$Elements\n5\n1 4 2 0 1 1 2 3 4\n2 2 2 1 1 1 2 3\n3 2 2 1 1 1 2 4\n"
    "4 2 2 2 1 1 3 4\n5 2 2 2 1 2 3 4\n$EndElements\n";

// The files of the cases, made once per test program: a 5 x 2 x 2 channel
// (20 points, 24 tetrahedra, 36 triangles) with a solution, its dual mesh
// by TetGen, a Gmsh file, and their broken forms.
class BadInput : public ::testing::Test {
 protected:
  // Writes the good files first, reads them back as text and makes each broken file by changing
  // one thing in that text. A case that fails in an unexpected way can then be traced to that one
  // change. The programs run later and see just files, so the mesh itself is freed here.
  static void SetUpTestSuite() {
    dir_ = Test_TempDir("badinput");
    tLatticeBox box = Lattice_Channel(5, 2);
    tMesh *mesh;
    std::string grid, sol;
    // The console output of the mesh builder and of the dual mesh step is captured so that it
    // stays out of the test's own output. Both files are closed before the dual mesh is made and
    // before they are read back below, since buffered text might otherwise still be missing from
    // them.
    CaptureConsole([&] {
      mesh = Lattice_Build(&box);
      Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
      FILE *g = fopen((dir_ + "/c.grid").c_str(), "wb"), *s = fopen((dir_ + "/c.sol").c_str(), "wb");
      Mesh_Write(mesh, g, s);
      fclose(g);
      fclose(s);
      Test_MakeDualMesh(mesh, dir_, "c");
      Mesh_Free(mesh);
    });
    grid = Read("c.grid");
    sol = Read("c.sol");
    std::string dmsh = Read("c.dmsh"), node = Read("c.1.node"), ele = Read("c.1.ele");
    // Without a dual mesh the next line would throw, and every .dmsh case would be built on
    // nothing. A failed assertion returns from this function, so the files below are not written
    // either.
    ASSERT_FALSE(dmsh.empty());
    dualPoints = FirstInt(dmsh);
    // A directory that stands in for a file. On Linux fopen opens it for reading and the first
    // read then fails, so many readers report it as they report an empty file. Opening it for
    // writing fails at once, which gives the messages about files that can't be created.
    mkdir((dir_ + "/adir").c_str(), 0755);
    Write("empty", "");
    Write("c.msh", kMsh);
    // Half of each file, with the header whole: the counts promise more than the data that
    // follows, and the expected messages name the declared counts, such as 20 points.
    Write("trunc.grid", grid.substr(0, grid.size() / 2));
    Write("trunc.sol", sol.substr(0, sol.size() / 2));
    Write("trunc.dmsh", dmsh.substr(0, dmsh.size() / 2));
    Write("trunc.node", node.substr(0, node.size() / 2));
    Write("trunc.ele", ele.substr(0, ele.size() / 2));
    // The first 100 characters reach past the element count 5 and end after "1 ", inside the first
    // element's line. The nodes are complete, so the error has to come from the elements.
    Write("trunc.msh", std::string(kMsh).substr(0, 100));
    Write("range.grid", WithLine(grid, 3 + 20, "1 2 3 21"));
    Write("range.dmsh", WithLine(dmsh, 2 + dualPoints, "1 2 3 " + std::to_string(dualPoints + 1)));
    Write("range.ele", "1 4 0\n1 1 2 3 " + std::to_string(dualPoints + 1) + "\n");
    Write("range.msh", WithLine(kMsh, 12, "1 4 2 0 1 1 2 3 9"));
    // 2147483647 is the largest 32-bit int, so these counts are valid as numbers but have almost
    // no data behind them. The programs must refuse them with a message and a status, not end by a
    // signal in an attempt to allocate or read that many records.
    Write("huge.grid", "2147483647\n2147483647\n2147483647\n0 0 0\n");
    Write("huge.sol", "2147483647\n1.4\n1 0 0 0 1\n");
    Write("huge.dmsh", "2147483647\n2147483647\n0 0 0\n");
    Write("huge.node", "2147483647 3 0 1\n1 0 0 0 1\n");
    Write("huge.ele", "2147483647 4 0\n1 1 2 3 4\n");
    Write("huge.msh", WithLine(kMsh, 4, "2147483647"));
    Write("foreign.dmsh", Shifted(dmsh, dualPoints));
    // Cut in their last number or right after it (no line end at the end).
    std::string longer = WithLine(sol, 2 + 24 - 1, "1 0 0 0 1.25");
    Write("cut.sol", longer.substr(0, longer.size() - 2));
    Write("cut.dmsh", dmsh.substr(0, dmsh.size() - 1));
    Write("cut.grid", grid.substr(0, grid.size() - 1));
    // 20 points, 24 tetrahedra, 36 triangles: the last triangle is line 82.
    Write("side_neg.grid", WithLastWord(grid, 3 + 20 + 24 + 35, "-3"));
    // A value that fits an int but lies far above the highest side number allowed, 100000. The 12
    // in the next file is allowed but above 9, the highest side that gets a digit of its own in
    // the dual mesh, so that run warns and goes on.
    Write("side_huge.grid", WithLastWord(grid, 3 + 20 + 24 + 35, "2000000000"));
    Write("side_12.grid", WithLastWord(grid, 3 + 20 + 24 + 35, "12"));
    // The first tetrahedron has point 1 twice, which makes its volume exactly 0. In the next file
    // the second tetrahedron is a copy of the first, so two of them lie on the same side of a
    // shared face. The readers accept both files; the shape check has to refuse them.
    Write("flat.grid", WithLine(grid, 3 + 20, "1 1 2 3"));
    Write("twice.grid", WithLine(grid, 3 + 20 + 1, LineAt(grid, 3 + 20)));
    std::string tangled = grid;
    // The line feeds on both sides make the search match a whole point line and not the tail of
    // another number, and they are part of the 10 characters replaced. The point goes from x =
    // -1.5 to 0.5, past its neighbour at x = 0, which turns tetrahedra inside out. If the lattice
    // ever stops writing this line, the file equals c.grid and the tangled cases fail.
    size_t moved = tangled.find("\n-1.5 0 0\n");
    if (moved != std::string::npos) tangled.replace(moved, 10, "\n0.5 0 0\n");
    Write("tangled.grid", tangled);
    Write("nan.grid", WithLine(grid, 3 + 1, "0 nan 0"));
    Write("inf.sol", WithLine(sol, 2 + 1, "1 0 -inf 0 1"));
    Write("kappa.sol", WithLine(sol, 1, "nan"));
    Write("nan.dmsh", WithLine(dmsh, 2, "0 0 nan"));
    Write("inf.node", WithLine(node, 1, "1 inf 0 0 0"));
    Write("neg.grid", "-5\n24\n36\n");
    Write("neg.dmsh", "44\n-3\n");
    // Counts that do not fit a 32-bit int, each in its own way: 99999999999999999999 is too large
    // even for 64 bits, 3000000000 fits only without a sign, 4294967296 is 2^32 and would become 0
    // when cut to 32 bits, and -3000000000 lies below the range. The expected messages show the
    // number as written in the file.
    Write("over.grid", "99999999999999999999\n1\n1\n0 0 0\n");
    Write("over.dmsh", "4\n3000000000\n0 0 0\n");
    Write("over.node", "4294967296 3 0 1\n1 0 0 0 1\n");
    Write("over.sol", "-3000000000\n1.4\n1 0 0 0 1\n");
    Write("flow.ini", Config("c.grid", "c.dmsh", "c.sol", "run.sol"));
    // The exporters take the output solution as their input, so this good configuration names
    // c.sol in that place. With it, a run that fails can only be failing over its own output file.
    Write("export.ini", Config("c.grid", "c.dmsh", "c.sol", "c.sol"));
    struct {
      const char *name, *grid, *dmsh, *sol;
    } configs[] = {
        {"grid_missing", "nofile.grid", "c.dmsh", "c.sol"},
        {"grid_empty", "empty", "c.dmsh", "c.sol"},
        {"grid_trunc", "trunc.grid", "c.dmsh", "c.sol"},
        {"grid_range", "range.grid", "c.dmsh", "c.sol"},
        {"grid_huge", "huge.grid", "c.dmsh", "c.sol"},
        {"grid_neg", "neg.grid", "c.dmsh", "c.sol"},
        {"grid_dir", "adir", "c.dmsh", "c.sol"},
        {"dmsh_missing", "c.grid", "nofile.dmsh", "c.sol"},
        {"dmsh_empty", "c.grid", "empty", "c.sol"},
        {"dmsh_trunc", "c.grid", "trunc.dmsh", "c.sol"},
        {"dmsh_range", "c.grid", "range.dmsh", "c.sol"},
        {"dmsh_huge", "c.grid", "huge.dmsh", "c.sol"},
        {"dmsh_neg", "c.grid", "neg.dmsh", "c.sol"},
        {"dmsh_dir", "c.grid", "adir", "c.sol"},
        {"dmsh_zero", "c.grid", "/dev/zero", "c.sol"},
        {"sol_missing", "c.grid", "c.dmsh", "nofile.sol"},
        {"sol_empty", "c.grid", "c.dmsh", "empty"},
        {"sol_trunc", "c.grid", "c.dmsh", "trunc.sol"},
        {"sol_huge", "c.grid", "c.dmsh", "huge.sol"},
        {"sol_dir", "c.grid", "c.dmsh", "adir"},
        {"dmsh_foreign", "c.grid", "foreign.dmsh", "c.sol"},
        {"grid_nan", "nan.grid", "c.dmsh", "c.sol"},
        {"grid_side_neg", "side_neg.grid", "c.dmsh", "c.sol"},
        {"grid_side_huge", "side_huge.grid", "c.dmsh", "c.sol"},
        {"grid_flat", "flat.grid", "c.dmsh", "c.sol"},
        {"grid_side_12", "side_12.grid", "c.dmsh", "c.sol"},
        {"grid_twice", "twice.grid", "c.dmsh", "c.sol"},
        {"grid_tangled", "tangled.grid", "c.dmsh", "c.sol"},
        {"sol_inf", "c.grid", "c.dmsh", "inf.sol"},
        {"sol_kappa", "c.grid", "c.dmsh", "kappa.sol"},
        {"dmsh_nan", "c.grid", "nan.dmsh", "c.sol"},
        {"sol_cut", "c.grid", "c.dmsh", "cut.sol"},
        {"dmsh_cut", "c.grid", "cut.dmsh", "c.sol"},
        {"grid_cut", "cut.grid", "c.dmsh", "c.sol"},
    };
    // flowrun reads the initial solution, the exporters the output one.
    for (const auto &c : configs) {
      // Both names come from the table's first column, so a case finds its file as f_ or e_ plus
      // the name. The faulty solution goes in the initial place for flowrun and in the output
      // place for the exporters, whose initial solution stays the good c.sol.
      Write(std::string("f_") + c.name + ".ini", Config(c.grid, c.dmsh, c.sol, "run.sol"));
      Write(std::string("e_") + c.name + ".ini", Config(c.grid, c.dmsh, "c.sol", c.sol));
    }
    Write("f_out_dir.ini", Config("c.grid", "c.dmsh", "c.sol", "adir"));
    Write("f_out_nodir.ini", Config("c.grid", "c.dmsh", "c.sol", "nodir/run.sol"));
    Write("f_conv_dir.ini", Config("c.grid", "c.dmsh", "c.sol", "run.sol", "adir"));
    Write("f_stat_dir.ini", Config("c.grid", "c.dmsh", "c.sol", "run.sol", "-", "adir"));
    // The text stops after entry 13, so the next word asked for, the scheme, is empty. The file
    // below stops after the second entry, so the name of the dual mesh is empty.
    Write("f_ends_early.ini", "c.grid 0 c.dmsh 0 c.sol 0 0 run.sol - - - 0.02 -");
    Write("f_cut_path.ini", "c.grid 0");
    // The count promises 2147483647 side entries but one follows. The reading has to stop at the
    // missing second entry rather than make room for them all first.
    Write("f_sides_huge.ini", Inline("1 0 0 0 1 1.4", "- 0.02 - euler 2147483647 1 inlet physical 1 0 0 0 1"));
    Write("f_sides_neg.ini", Inline("1 0 0 0 1 1.4", "- 0.02 - euler -4"));
    Write("f_side_99.ini", Inline("1 0 0 0 1 1.4", "- 0.02 - euler 1 99 inlet fixed 1 0 0 0 1"));
    Write("f_snap_zero.ini", Inline("1 0 0 0 1 1.4", "- 0.02 0 euler 0"));
    // 1e999 is above the largest double, about 1.8e308, and becomes infinity on reading, so the
    // message says inf and not the text of the file.
    Write("f_state_inf.ini", Inline("1e999 0 0 0 1 1.4", "- 0.02 - euler 0"));
    Write("f_state_nan.ini", Inline("1 0 nan 0 1 1.4", "- 0.02 - euler 0"));
    Write("f_stop_neg.ini", Inline("1 0 0 0 1 1.4", "- -0.01 - euler 0"));
    Write("f_stop_nan.ini", Inline("1 0 0 0 1 1.4", "1e-9 nan - euler 0"));
    Write("f_snap_nan.ini", Inline("1 0 0 0 1 1.4", "- 0.02 nan euler 0"));
    Write("f_snap_inf.ini", Inline("1 0 0 0 1 1.4", "- 0.02 inf euler 0"));
    // A positive, finite step that still can't be used: 0.02 / 1e-300 is 2e+298 snapshots, the
    // number the message must show.
    Write("f_snap_tiny.ini", Inline("1 0 0 0 1 1.4", "- 0.02 1e-300 euler 0"));
    // Results that name an input: the same name, another path to it, a
    // link to it, and a snapshot name that is the initial solution.
    symlink("c.dmsh", (dir_ + "/link.dmsh").c_str());
    Write("r.sol0", sol);
    Write("f_out_is_grid.ini", Config("c.grid", "c.dmsh", "c.sol", "c.grid"));
    // This path goes through adir and back to c.sol, so adir must exist for it to resolve. The
    // check has to compare the files themselves and not the two spellings.
    Write("f_stat_is_sol.ini", Config("c.grid", "c.dmsh", "c.sol", "run.sol", "-", "./adir/../c.sol"));
    Write("f_conv_links_dmsh.ini", Config("c.grid", "c.dmsh", "c.sol", "run.sol", "link.dmsh"));
    // The result is r.sol and its snapshots get a number added to that name, so the first one is
    // r.sol0, the initial solution. Neither name in the configuration equals the other; the clash
    // shows only when the snapshot's name is formed.
    Write("f_snap_is_sol.ini", "c.grid 0 c.dmsh 0 r.sol0 0 0 r.sol - - - 0.02 0.01 euler 0\n");
    // A kappa of exactly 1 is finite and positive but still refused, since the limit is above 1
    // and not from 1.
    Write("f_kappa_one.ini", Inline("1 0 0 0 1 1", "- 0.02 - euler 0"));
    Write("f_int_over.ini", Inline("1 0 0 0 1 1.4", "- 0.02 - euler 99999999999999999999"));
  }

  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  // Read and Write take names relative to the shared directory, the same names the programs get on
  // their command lines, because each program runs with that directory as its working directory.
  static std::string Read(const std::string &name) { return Test_ReadFile(dir_ + "/" + name); }
  static void Write(const std::string &name, const std::string &text) {
    Test_WriteFile(dir_ + "/" + name, text);
  }

  // Runs each row in the shared directory and checks five things: no signal, the status, the text,
  // and nothing on standard error, with a limit of 60 seconds per program. The checks are EXPECT,
  // so one bad row does not hide those after it, and the trace prints the command line of the row
  // that failed.
  static void RunCases(const std::vector<tBadCase> &cases) {
    for (const tBadCase &c : cases) {
      std::string line;
      for (const std::string &a : c.args) line += a + " ";
      SCOPED_TRACE(line);
      // Skipping comes before the program starts: on a machine without the device the row would
      // test some other file or none at all.
      if (!ZeroDeviceUsable(c.args)) continue;
      std::vector<std::string> args(c.args.begin() + 1, c.args.end());
      // Four line feeds are enough for the programs' pauses. A program that waited for more input
      // would meet the end of input, not the keyboard.
      tRunResult r = Test_Run(Test_Program(c.args[0]), args, dir_, "\n\n\n\n", 60);
      EXPECT_FALSE(r.signalled) << r.out << r.err;
      EXPECT_EQ(r.status, c.status) << r.out;
      EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }

  // Cases on /dev/zero only where it is the character device it should be.
  static bool ZeroDeviceUsable(const std::vector<std::string> &args) {
    bool uses = false;
    // The device can also be named inside a configuration, where the command line does not show
    // it. Such a file is recognised by _zero in its name, so a new configuration that reads the
    // device needs that in its name as well.
    for (const std::string &a : args) uses = uses || a == "/dev/zero" || a.find("_zero") != a.npos;
    struct stat st;
    // A plain file or a directory at that path would give other results than endless zero bytes,
    // so both the existence and the type are checked. Rows that do not use the device never depend
    // on this.
    return !uses || (stat("/dev/zero", &st) == 0 && S_ISCHR(st.st_mode));
  }

  static std::string dir_;
};

// One directory serves all the tests of the fixture, which is why it is static: SetUpTestSuite
// runs once, before any object exists. Results of successful runs stay in it for the later rows,
// so a new row must write to a name that no other row reads.
std::string BadInput::dir_;

// The whole warning for cut.sol, line feed included. It is shared by flowrun and the exporters,
// which must word it alike. It names the 24th state of 24 because the cut is in the last line.
std::string CutSol() {
  return "Warning (Mesh_Read): the .sol file 'cut.sol' has no line end after its last number, in "
         "the state of tetrahedron 24 of 24: it may have been cut there\n";
}
std::string CutGrid() {
  return "Warning (Mesh_Read): the .grid file 'cut.grid' has no line end after its last number, "
         "in triangle 36 of 36: it may have been cut there\n";
}
// Ends before the record's number, since the number of elements in the dual mesh is not fixed by
// this test.
std::string CutDmsh() {
  return "Warning (DualMesh_Read): the .dmsh file 'cut.dmsh' has no line end after its last "
         "number, in element record ";
}

// The message for the corner written into range.dmsh, one above the last point. With 44 dual
// points it reads "Point number 45 out of range 1..44".
std::string DualRange(int n) {
  return "Point number " + std::to_string(n + 1) + " out of range 1.." + std::to_string(n);
}

// The status tells how far a run came: 1 for a wrong command line, 2 for a file that can't be
// opened or created, 3 for a wrong value in the configuration or after -t, 4 for a mesh, solution
// or dual mesh that can't be used, 5 for a mesh that was read but fails its checks. The rows with
// status 0 make sure that a warning does not stop the run. The restart time 0.02 equals the
// stopping time, so it tests that the limit itself is refused.
TEST_F(BadInput, Flowrun) {
  RunCases({
      {{"flowrun"}, 1, "Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n"},
      {{"flowrun", "a", "-o", "b"}, 1, "Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n"},
      {{"flowrun", "nofile.ini"}, 2, "Error: Can't open file 'nofile.ini'\n"},
      {{"flowrun", "empty"}, 2, "Error: Can't open file ''\n"},
      {{"flowrun", "adir"}, 2, "Error: Can't open file ''\n"},
      {{"flowrun", "/dev/zero"}, 2, "Error: Can't open file ''\n"},
      {{"flowrun", "f_cut_path.ini"}, 2, "Error: Can't open file ''\n"},
      {{"flowrun", "f_grid_missing.ini"}, 2, "Error: Can't open file 'nofile.grid'\n"},
      {{"flowrun", "f_grid_empty.ini"}, 4, "Error (Mesh_Read): .grid file ends before its header\n"},
      {{"flowrun", "f_grid_trunc.ini"}, 4, "Error (Mesh_Read): .grid header declares 20 points"},
      {{"flowrun", "f_grid_range.ini"}, 4, "point number 21 out of range 1..20 in tetrahedron 1\n"},
      {{"flowrun", "f_grid_huge.ini"}, 4, ".grid header declares 2147483647 points"},
      {{"flowrun", "f_grid_neg.ini"}, 4, "negative count in the .grid header"},
      {{"flowrun", "f_grid_dir.ini"}, 4,
       "Error: Can't read the mesh from 'adir' with the initial solution 'c.sol'\n"},
      {{"flowrun", "f_dmsh_missing.ini"}, 2, "Error: Can't open file 'nofile.dmsh'\n"},
      {{"flowrun", "f_dmsh_empty.ini"}, 4, "Error (DualMesh_Read): The number of points is missing\n"},
      {{"flowrun", "f_dmsh_trunc.ini"}, 4, "Error (DualMesh_Read): "},
      {{"flowrun", "f_dmsh_range.ini"}, 4, DualRange(dualPoints)},
      {{"flowrun", "f_dmsh_huge.ini"}, 4, "declares 2147483647 points"},
      {{"flowrun", "f_dmsh_neg.ini"}, 4, "The file declares -3 elements"},
      {{"flowrun", "f_dmsh_dir.ini"}, 4, "Error: Can't read the dual mesh\n"},
      {{"flowrun", "f_dmsh_zero.ini"}, 4, "The file declares 0 points"},
      {{"flowrun", "f_grid_side_neg.ini"}, 5,
       "Error (Sides_Check): boundary triangle 36 (points "},
      {{"flowrun", "f_grid_side_neg.ini"}, 5,
       ") has side -3: expected a side number from 1 to 100000 (or 0 on an interior face)\n"
       "Error: The mesh's side numbers do not fit the side table\n"},
      {{"flowrun", "f_grid_side_huge.ini"}, 5, ") has side 2000000000: expected a side number"},
      // A side above 9 is warned about (as gmshimport does) and the run goes on.
      {{"flowrun", "f_grid_side_12.ini"}, 0,
       "Warning: side numbers up to 12: the dual mesh tells sides apart by one digit each, so "
       "points of sides above 9 get no side code for them\n"},
      {{"flowrun", "f_grid_flat.ini"}, 5,
       "Error (Shapes_Check): tetrahedron 1 (points 1 1 2 3) is flat: volume 0"},
      {{"flowrun", "f_grid_twice.ini"}, 5,
       "Error (Shapes_Check): tetrahedra 1 and 2 lie on the same side of their common face"},
      {{"flowrun", "f_grid_tangled.ini"}, 5, "the mesh is tangled; expected them on opposite sides\n"},
      {{"flowrun", "f_grid_nan.ini"}, 4,
       "Error (Mesh_Read): point 2 has the coordinates 0 nan 0: expected finite numbers\n"},
      {{"flowrun", "f_sol_inf.ini"}, 4,
       "Error (Mesh_Read): the state of tetrahedron 2 is 1 0 -inf 0 1 in the .sol file: expected "
       "finite numbers\n"},
      {{"flowrun", "f_sol_kappa.ini"}, 4, "the .sol file's kappa is nan: expected a finite number\n"},
      {{"flowrun", "f_dmsh_nan.ini"}, 4,
       "Error (DualMesh_Read): Point record 1 has the coordinates 0 0 nan: expected finite numbers\n"},
      {{"flowrun", "f_dmsh_foreign.ini"}, 4,
       "Error (DualMesh_Connect): 24 of 24 solver centroids have no dual point (at most 3 may): "
       "the dual mesh does not belong to this grid\nError: The dual mesh 'foreign.dmsh' does not "
       "belong to this grid\n"},
      {{"flowrun", "f_sol_missing.ini"}, 2, "Error: Can't open file 'nofile.sol'\n"},
      {{"flowrun", "f_sol_empty.ini"}, 4, "Error (Mesh_Read): .sol file ends in its header\n"},
      {{"flowrun", "f_sol_trunc.ini"}, 4, ".sol file declares 24 states"},
      {{"flowrun", "f_sol_huge.ini"}, 4,
       "Error (Mesh_Read): the .sol file holds 2147483647 states, the .grid file 24 tetrahedra: the solution belongs to another grid\nError: Can't read the mesh from 'c.grid' with the initial solution 'huge.sol'\n"},
      {{"flowrun", "f_sol_dir.ini"}, 4, "Error (Mesh_Read): .sol file ends in its header\n"},
      // A file cut in its last number, or right after it, runs with a warning.
      {{"flowrun", "f_sol_cut.ini"}, 0, CutSol()},
      {{"flowrun", "f_dmsh_cut.ini"}, 0, CutDmsh()},
      {{"flowrun", "f_grid_cut.ini"}, 0, CutGrid()},
      {{"flowrun", "f_ends_early.ini"}, 3, "Error: Unknown integrate formula ''\n"},
      {{"flowrun", "f_sides_huge.ini"}, 3,
       "Error: Entry 16 (side entry 2's side number) must be a whole number, not ''\n"},
      {{"flowrun", "f_sides_neg.ini"}, 3, "Negative number of inlet/outlet sides: -4"},
      {{"flowrun", "f_side_99.ini"}, 3, "Error: Side 99 is not a side of the mesh"},
      {{"flowrun", "f_snap_zero.ini"}, 3, "time step must be positive"},
      // A count beyond 32 bits is shown as written, not at the limit.
      {{"flowrun", "f_int_over.ini"}, 3,
       "Error: Entry 15 (the number of side entries) must be a whole number from -2147483648 to "
       "2147483647, not '99999999999999999999'\n"},
      {{"flowrun", "f_state_inf.ini"}, 3, "Error: The initial state's rho must be a finite number, not inf\n"},
      {{"flowrun", "f_state_nan.ini"}, 3, "Error: The initial state's v2 must be a finite number, not nan\n"},
      {{"flowrun", "f_stop_neg.ini"}, 3, "Error: The stopping time must be a finite number of 0 or more, not -0.01\n"},
      {{"flowrun", "f_stop_nan.ini"}, 3, "Error: The stopping time must be a finite number of 0 or more, not nan\n"},
      {{"flowrun", "f_snap_nan.ini"}, 3, "time step must be a finite number, not nan\n"},
      {{"flowrun", "f_snap_inf.ini"}, 3, "time step must be a finite number, not inf\n"},
      {{"flowrun", "f_snap_tiny.ini"}, 3, "time step 1e-300 s would write 2e+298 snapshots"},
      {{"flowrun", "flow.ini", "-t"}, 1, "Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n"},
      {{"flowrun", "flow.ini", "-t", "1", "-t", "1"}, 1, "Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n"},
      {{"flowrun", "flow.ini", "-t", "abc"}, 3, "restart time must be a finite number of 0 or more, not 'abc'\n"},
      {{"flowrun", "flow.ini", "-t", "-1"}, 3, "not '-1'\n"},
      {{"flowrun", "flow.ini", "-t", "inf"}, 3, "not 'inf'\n"},
      {{"flowrun", "flow.ini", "-t", "0.01x"}, 3, "not '0.01x'\n"},
      {{"flowrun", "flow.ini", "-t", "0.02"}, 3, "The restart time 0.02 s must lie before the stopping time 0.02 s\n"},
      {{"flowrun", "f_out_is_grid.ini"}, 3, "Error: The result file 'c.grid' would overwrite the input file 'c.grid'\n"},
      {{"flowrun", "f_stat_is_sol.ini"}, 3, "'./adir/../c.sol' would overwrite the input file 'c.sol'\n"},
      {{"flowrun", "f_conv_links_dmsh.ini"}, 3, "'link.dmsh' would overwrite the input file 'c.dmsh'\n"},
      {{"flowrun", "f_snap_is_sol.ini"}, 3, "'r.sol0' would overwrite the input file 'r.sol0'\n"},
      {{"flowrun", "f_kappa_one.ini"}, 3,
       "Error: Entry 5 (the initial state's kappa) must be a finite number above 1, not 1\n"},
      {{"flowrun", "f_out_dir.ini"}, 2, "'adir'"},
      {{"flowrun", "f_out_nodir.ini"}, 2, "Error: Can't create file 'nodir/run.sol'"},
      {{"flowrun", "f_conv_dir.ini"}, 2, "Error: Can't create file 'adir'\n"},
      {{"flowrun", "f_stat_dir.ini"}, 2, "'adir'"},
  });
}

// The cases every exporter shares: its configuration and the files it names.
std::vector<tBadCase> ExporterCases(const std::string &program, bool withOutput) {
  // The output argument is kept as a list of one name or none, so the same rows serve programs
  // with and without it. A program that takes none would otherwise stop at its command line and
  // never reach the fault.
  std::vector<std::string> out = withOutput ? std::vector<std::string>{"z.plt"}
                                            : std::vector<std::string>{};
  // Builds program, configuration and the optional output, in that order. The row for a wrong
  // command line does not use it, because it must pass the program's name alone.
  auto with = [&](const std::string &config) {
    std::vector<std::string> args = {program, config};
    args.insert(args.end(), out.begin(), out.end());
    return args;
  };
  // The statuses follow flowrun's scheme: 2 for opening, 4 for reading, 5 for the mesh checks and
  // 0 with a warning for the cut files. An empty configuration gives an empty grid name, so the
  // message is about the file '' and not about the configuration.
  std::vector<tBadCase> cases = {
      {{program}, 1, "Syntax: " + program + " inifile"},
      {with("nofile.ini"), 2, "Error: Can't open file 'nofile.ini'\n"},
      {with("empty"), 2, "Error: Can't open gridfile ''\n"},
      {with("adir"), 2, "Error: Can't open gridfile ''\n"},
      {with("/dev/zero"), 2, "Error: Can't open gridfile ''\n"},
      {with("e_grid_missing.ini"), 2, "'nofile.grid'"},
      {with("e_grid_empty.ini"), 4, "Error (Mesh_Read): .grid file ends before its header\n"},
      {with("e_grid_trunc.ini"), 4, ".grid header declares 20 points"},
      {with("e_grid_range.ini"), 4, "point number 21 out of range 1..20 in tetrahedron 1\n"},
      {with("e_grid_huge.ini"), 4, ".grid header declares 2147483647 points"},
      {with("e_grid_dir.ini"), 4, ".grid file ends before its header\n"},
      {with("e_dmsh_missing.ini"), 2, "'nofile.dmsh'"},
      {with("e_dmsh_empty.ini"), 4, "The number of points is missing\n"},
      {with("e_dmsh_trunc.ini"), 4, "Error (DualMesh_Read): "},
      {with("e_dmsh_range.ini"), 4, DualRange(dualPoints)},
      {with("e_dmsh_huge.ini"), 4, "declares 2147483647 points"},
      {with("e_dmsh_dir.ini"), 4, "The number of points is missing\n"},
      {with("e_grid_side_neg.ini"), 5, "Error: The mesh's side numbers do not fit the side table\n"},
      {with("e_grid_tangled.ini"), 5, "the mesh is tangled"},
      {with("e_grid_nan.ini"), 4, "point 2 has the coordinates 0 nan 0: expected finite numbers\n"},
      {with("e_sol_inf.ini"), 4, "the state of tetrahedron 2 is 1 0 -inf 0 1 in the .sol file"},
      {with("e_dmsh_nan.ini"), 4, "Point record 1 has the coordinates 0 0 nan"},
      {with("e_dmsh_foreign.ini"), 4, "Error: The dual mesh 'foreign.dmsh' does not belong to this grid\n"},
      {with("e_sol_missing.ini"), 2, "'nofile.sol'"},
      {with("e_sol_empty.ini"), 4, ".sol file ends in its header\n"},
      {with("e_sol_trunc.ini"), 4, ".sol file declares 24 states"},
      {with("e_sol_huge.ini"), 4, "the .sol file holds 2147483647 states, the .grid file 24 tetrahedra: the solution belongs to another grid\n"},
      {with("e_sol_dir.ini"), 4, ".sol file ends in its header\n"},
      {with("e_sol_cut.ini"), 0, CutSol()},
      {with("e_dmsh_cut.ini"), 0, CutDmsh()},
      {with("e_grid_cut.ini"), 0, CutGrid()},
  };
  // These rows start from the good export.ini so that the inputs are read without error and the
  // output name alone is at fault. They make no sense for a program that takes no output name.
  if (withOutput) {
    cases.push_back({{program, "export.ini", "adir"}, 2, "Error: Can't create file 'adir'\n"});
    cases.push_back(
        {{program, "export.ini", "nodir/z.plt"}, 2, "Error: Can't create file 'nodir/z.plt'\n"});
  }
  return cases;
}

// A dual mesh of another grid misses a dual point for every centroid: the
// first few get their line, the summary counts them all (before, 24 lines
// here, tens of thousands on a real mesh, came before the summary).
TEST_F(BadInput, ADualMeshOfAnotherGridListsOnlyItsFirstMisses) {
  // The programs' own line in Czech, matched to the byte with its double exclamation mark and line
  // feed, so a change of wording in the programs must be made here too.
  const std::string line = "chyba, v dualni siti jsem nenasel bod odpovidajici puvodni siti!!\n";
  // The three ways to the same connecting step: the solver's configuration, an exporter's
  // configuration and the file names given directly. The statuses differ, 4 for the first two and
  // 3 for dualtrim, so the loop only asks that the status is not 0.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"flowrun", "f_dmsh_foreign.ini"},
        std::vector<std::string>{"zonedump", "e_dmsh_foreign.ini", "z.plt"},
        std::vector<std::string>{"dualtrim", "c.grid", "foreign.dmsh", "t.dmsh"}}) {
    SCOPED_TRACE(args[0]);
    tRunResult r = Test_Run(Test_Program(args[0]), {args.begin() + 1, args.end()}, dir_, "\n\n", 60);
    EXPECT_NE(r.status, 0) << r.out;
    int lines = 0;
    // Counts the lines by searching on from one character past each hit. With 24 centroids and
    // none matched, a program without the limit would give 24 here and not 3.
    for (size_t at = r.out.find(line); at != std::string::npos; at = r.out.find(line, at + 1)) lines++;
    EXPECT_EQ(lines, 3) << r.out;
    EXPECT_NE(r.out.find("(more centroids without a dual point follow: the count comes at the "
                         "end)\n"),
              std::string::npos) << r.out;
    // The summary must still count all 24, although 3 were printed: the limit applies to the lines
    // and not to the counting.
    EXPECT_NE(r.out.find("24 of 24 solver centroids have no dual point"), std::string::npos) << r.out;
  }
}

TEST_F(BadInput, Zonedump) { RunCases(ExporterCases("zonedump", true)); }
TEST_F(BadInput, Zonedumpraw) { RunCases(ExporterCases("zonedumpraw", true)); }
// bbdump takes no output name on its command line, so its rows have the configuration alone and
// the two cases of an output that can't be created are left out.
TEST_F(BadInput, Bbdump) { RunCases(ExporterCases("bbdump", false)); }

// Takes its files directly, so the good and the broken ones are combined on the command line, with
// one at fault per row. Status 3 covers both reading and the mesh checks here, where flowrun tells
// them apart as 4 and 5. A status of 255 is what the system reports for an exit with -1, since
// only the low 8 bits are kept.
TEST_F(BadInput, Dualtrim) {
  RunCases({
      {{"dualtrim"}, 255, "Syntax: dualtrim gridfile dmshfile newdmshfile [-o]"},
      {{"dualtrim", "nofile", "c.dmsh", "t.dmsh"}, 2, "Error: Can't open file 'nofile'\n"},
      {{"dualtrim", "empty", "c.dmsh", "t.dmsh"}, 3, ".grid file ends before its header\n"},
      {{"dualtrim", "trunc.grid", "c.dmsh", "t.dmsh"}, 3, ".grid header declares 20 points"},
      {{"dualtrim", "range.grid", "c.dmsh", "t.dmsh"}, 3, "point number 21 out of range 1..20"},
      {{"dualtrim", "huge.grid", "c.dmsh", "t.dmsh"}, 3, "declares 2147483647 points"},
      {{"dualtrim", "over.grid", "c.dmsh", "t.dmsh"}, 3,
       "the .grid header declares 99999999999999999999 points: a count lies between 0 and "
       "2147483647\n"},
      {{"dualtrim", "adir", "c.dmsh", "t.dmsh"}, 3, "Can't read the grid from file 'adir'\n"},
      {{"dualtrim", "c.grid", "nofile", "t.dmsh"}, 2, "Error: Can't open file 'nofile'\n"},
      {{"dualtrim", "c.grid", "empty", "t.dmsh"}, 3, "The number of points is missing\n"},
      {{"dualtrim", "c.grid", "trunc.dmsh", "t.dmsh"}, 3, "Error (DualMesh_Read): "},
      {{"dualtrim", "c.grid", "range.dmsh", "t.dmsh"}, 3, DualRange(dualPoints)},
      {{"dualtrim", "c.grid", "huge.dmsh", "t.dmsh"}, 3, "declares 2147483647 points"},
      {{"dualtrim", "c.grid", "over.dmsh", "t.dmsh"}, 3,
       "Error (DualMesh_Read): The file declares 3000000000 elements: a count lies between 0 and "
       "2147483647\n"},
      {{"dualtrim", "c.grid", "adir", "t.dmsh"}, 3, "Can't read the dual mesh from file 'adir'\n"},
      {{"dualtrim", "c.grid", "/dev/zero", "t.dmsh"}, 3, "The file declares 0 points"},
      {{"dualtrim", "side_neg.grid", "c.dmsh", "t.dmsh"}, 3, "has side -3"},
      {{"dualtrim", "tangled.grid", "c.dmsh", "t.dmsh"}, 3, "the mesh is tangled"},
      {{"dualtrim", "c.grid", "foreign.dmsh", "t.dmsh"}, 3,
       "Error: Can't use the dual mesh of another grid from file 'foreign.dmsh'\n"},
      {{"dualtrim", "c.grid", "c.dmsh", "adir"}, 2, "Error: Can't open file 'adir'\n"},
      {{"dualtrim", "c.grid", "c.dmsh", "nodir/t.dmsh"}, 2, "Error: Can't open file 'nodir/t.dmsh'\n"},
  });
}

// Reads TetGen's .node and .ele files, so each fault is tried once in each of the two with the
// other one good. range.ele has a correct header for one element, so the refusal has to come from
// checking the corner against the points of the .node file.
TEST_F(BadInput, Tetimport) {
  RunCases({
      {{"tetimport"}, 255, "Syntax: tetimport nodefile elefile newdmsh"},
      {{"tetimport", "nofile", "c.1.ele", "o.dmsh"}, 2, "Error: Can't open file 'nofile'\n"},
      {{"tetimport", "c.1.node", "nofile", "o.dmsh"}, 2, "Error: Can't open file 'nofile'\n"},
      {{"tetimport", "empty", "c.1.ele", "o.dmsh"}, 3, "The .node header is incomplete: 0 of 4"},
      {{"tetimport", "c.1.node", "empty", "o.dmsh"}, 3, "The .ele header is incomplete: 0 of 3"},
      {{"tetimport", "trunc.node", "c.1.ele", "o.dmsh"}, 3, "Error (DualMesh_ReadTetGen): "},
      {{"tetimport", "c.1.node", "trunc.ele", "o.dmsh"}, 3, "Error (DualMesh_ReadTetGen): "},
      {{"tetimport", "huge.node", "c.1.ele", "o.dmsh"}, 3, "declares 2147483647 records"},
      {{"tetimport", "over.node", "c.1.ele", "o.dmsh"}, 3,
       "The .node header's number 1 is 4294967296: it lies outside -2147483648..2147483647\n"},
      {{"tetimport", "c.1.node", "huge.ele", "o.dmsh"}, 3, "declares 2147483647 records"},
      {{"tetimport", "c.1.node", "range.ele", "o.dmsh"}, 3,
       "Point number " + std::to_string(dualPoints + 1) + " out of range"},
      {{"tetimport", "adir", "c.1.ele", "o.dmsh"}, 3, "The .node header is incomplete"},
      {{"tetimport", "c.1.node", "adir", "o.dmsh"}, 3, "The .ele header is incomplete"},
      {{"tetimport", "/dev/zero", "c.1.ele", "o.dmsh"}, 3, "declares 0 points"},
      {{"tetimport", "c.1.node", "c.1.ele", "adir"}, 2, "Error: Can't open file 'adir'\n"},
      {{"tetimport", "inf.node", "c.1.ele", "o.dmsh"}, 3,
       "Error (DualMesh_ReadTetGen): .node record 1 has the coordinates inf 0 0: expected finite "
       "numbers\n"},
      {{"tetimport", "c.1.node", "c.1.ele", "nodir/o.dmsh"}, 2, "Can't open file 'nodir/o.dmsh'"},
  });
}

// cellview, facetout and seedout take a grid and an output name.
std::vector<tBadCase> GridConverterCases(const std::string &program, int usage, int openFails,
                                         const std::string &out) {
  // The converters differ just in the status for a wrong command line, 0 or 255, and in the output
  // name; the status for a grid that can't be opened is passed in as well. The backtick in "Can`t"
  // is part of their messages and must stay for the search to succeed.
  return {
      {{program}, usage, "Syntax: " + program + " file.grid"},
      {{program, "nofile", out}, openFails, "Can`t open file nofile!"},
      {{program, "empty", out}, 3, ".grid file ends before its header\n"},
      {{program, "trunc.grid", out}, 3, ".grid header declares 20 points"},
      {{program, "range.grid", out}, 3, "point number 21 out of range 1..20 in tetrahedron 1\n"},
      {{program, "huge.grid", out}, 3, "declares 2147483647 points"},
      {{program, "neg.grid", out}, 3, "negative count in the .grid header"},
      {{program, "adir", out}, 3, ".grid file ends before its header\n"},
      {{program, "/dev/zero", out}, 3, "/dev/zero"},
      {{program, "nan.grid", out}, 3, "point 2 has the coordinates 0 nan 0: expected finite numbers\n"},
      // The output that cannot be created ends with status 0, as these
      // converters always have.
      {{program, "c.grid", "adir"}, 0, "Can`t create file adir !\n"},
      {{program, "c.grid", "nodir/x"}, 0, "Can`t create file nodir/x !\n"},
  };
}

TEST_F(BadInput, Cellview) { RunCases(GridConverterCases("cellview", 0, 1, "v.mesh")); }
TEST_F(BadInput, Facetout) { RunCases(GridConverterCases("facetout", 255, 1, "f.poly")); }
TEST_F(BadInput, Seedout) { RunCases(GridConverterCases("seedout", 255, 1, "s.node")); }

// The row with M = 3 tests that an odd M is refused. In the last row N is the largest int and M is
// one less, the largest even int, so the row passes that check and reaches the search, which must
// end with a message at a point it can't place and not by a signal or a timeout.
TEST_F(BadInput, Axisprobe) {
  RunCases({
      {{"axisprobe"}, 1, "Syntax: axisprobe gridfile solfile mplfile N M\n"},
      {{"axisprobe", "c.grid", "c.sol", "a.mpl", "-5", "2"}, 1, "Syntax: axisprobe"},
      {{"axisprobe", "c.grid", "c.sol", "a.mpl", "5", "3"}, 2, "written for M even-numbered"},
      {{"axisprobe", "nofile", "c.sol", "a.mpl", "5", "2"}, 2, "Error: Can't open file 'nofile'\n"},
      {{"axisprobe", "c.grid", "nofile", "a.mpl", "5", "2"}, 2, "Error: Can't open file 'nofile'\n"},
      {{"axisprobe", "empty", "c.sol", "a.mpl", "5", "2"}, 3, ".grid file ends before its header\n"},
      {{"axisprobe", "trunc.grid", "c.sol", "a.mpl", "5", "2"}, 3, ".grid header declares"},
      {{"axisprobe", "range.grid", "c.sol", "a.mpl", "5", "2"}, 3, "point number 21 out of range"},
      {{"axisprobe", "huge.grid", "c.sol", "a.mpl", "5", "2"}, 3, "declares 2147483647 points"},
      {{"axisprobe", "adir", "c.sol", "a.mpl", "5", "2"}, 3, "Can't read the mesh from 'adir'"},
      {{"axisprobe", "c.grid", "empty", "a.mpl", "5", "2"}, 3, ".sol file ends in its header\n"},
      {{"axisprobe", "c.grid", "trunc.sol", "a.mpl", "5", "2"}, 3, ".sol file declares 24 states"},
      {{"axisprobe", "c.grid", "inf.sol", "a.mpl", "5", "2"}, 3, "the state of tetrahedron 2 is"},
      {{"axisprobe", "c.grid", "huge.sol", "a.mpl", "5", "2"}, 3, "the .sol file holds 2147483647 states"},
      {{"axisprobe", "c.grid", "over.sol", "a.mpl", "5", "2"}, 3,
       "Error (Mesh_Read): the .sol header declares -3000000000 states: a count lies between 0 and "
       "2147483647\n"},
      {{"axisprobe", "c.grid", "adir", "a.mpl", "5", "2"}, 3, ".sol file ends in its header\n"},
      {{"axisprobe", "c.grid", "c.sol", "nodir/a.mpl", "5", "2"}, 2,
       "Error: Can't create file 'nodir/a.mpl'\n"},
      {{"axisprobe", "c.grid", "c.sol", "a.mpl", "2147483647", "2147483646"}, 4,
       "Error -- can't find any tetrahedron near point"},
  });
}

// The box rows go past the range of double at three places. Edges of 1e308 are finite but their
// product is infinite; from -1e308 to 1e308 the edge itself, 2e308, is already infinite; and
// 1e-200 times 1e-200 is 1e-400, which becomes 0. Testing only that the edges are above 0 would
// let all three through. With 100000 for both counts each number is valid alone, so the refusal is
// status 3 from building and not 1 from the command line.
TEST_F(BadInput, Boxgrid) {
  RunCases({
      {{"boxgrid"}, 1, "Syntax: boxgrid gridfile N M"},
      {{"boxgrid", "b.grid", "1", "2"}, 1, "Syntax: boxgrid"},
      {{"boxgrid", "b.grid", "abc", "2"}, 1, "Syntax: boxgrid"},
      {{"boxgrid", "b.grid", "5", "2", "-box", "0", "0", "0", "1", "0", "1"}, 1, "Syntax: boxgrid"},
      {{"boxgrid", "b.grid", "100000", "100000"}, 3, "Error: Can't build the lattice"},
      {{"boxgrid", "b.grid", "5", "2", "-box", "0", "1e308", "0", "1e308", "0", "1"}, 1,
       "the volume inf: expected finite edges and a finite volume above 0"},
      {{"boxgrid", "b.grid", "5", "2", "-box", "-1e308", "1e308", "0", "1", "0", "1"}, 1,
       "has edges inf, 1, 1"},
      {{"boxgrid", "b.grid", "5", "2", "-box", "0", "1e-200", "0", "1e-200", "0", "1"}, 1,
       "the volume 0: expected"},
      {{"boxgrid", "b.grid", "99999999999", "2"}, 1, "N must be an integer of 2 or more"},
      {{"boxgrid", "adir", "5", "2"}, 2, "Error: Can't create file 'adir'\n"},
      {{"boxgrid", "nodir/b.grid", "5", "2"}, 2, "Error: Can't create file 'nodir/b.grid'\n"},
      {{"boxgrid", "b.grid", "5", "2", "-sol", "adir", "1", "0", "1", "1", "0", "1", "1.4", "0"}, 2,
       "Error: Can't create file 'adir'\n"},
  });
}

// The device never sends a line feed, so reading a line from it would go on without end: the limit
// of 1 MiB per line is what stops it. The directory opens but can't be read, and here that is told
// apart from an empty file, which has a message of its own. Node 9 in range.msh is missing from
// the four nodes of the file.
TEST_F(BadInput, Gmshimport) {
  RunCases({
      {{"gmshimport"}, 1, "Syntax: gmshimport mshfile gridfile [-e]\n"},
      {{"gmshimport", "nofile", "g.grid"}, 2, "Error: Can't open file 'nofile'\n"},
      {{"gmshimport", "empty", "g.grid"}, 3, "empty file: not a Gmsh mesh"},
      {{"gmshimport", "trunc.msh", "g.grid"}, 3, "Error: trunc.msh line"},
      {{"gmshimport", "huge.msh", "g.grid"}, 3, "of 2147483647"},
      {{"gmshimport", "range.msh", "g.grid"}, 3, "refers to node 9, which is not in $Nodes"},
      {{"gmshimport", "adir", "g.grid"}, 3, "Error: adir line 1: read error"},
      {{"gmshimport", "/dev/zero", "g.grid"}, 3, "line longer than 1 MiB"},
      {{"gmshimport", "c.msh", "adir"}, 2, "Error: Can't create file 'adir'\n"},
      {{"gmshimport", "c.msh", "nodir/g.grid"}, 2, "Error: Can't create file 'nodir/g.grid'\n"},
  });
}

}  // namespace
