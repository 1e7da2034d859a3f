// No program writes over a file it reads in the same run: flowrun (its
// configuration too), the exporters, caseconvert and the mesh converters
// refuse a result that is one of their inputs under any name (the same name, "./" and "d/.."
// spellings, a hard link, a symbolic link) with exit 3 and both names, and
// leave every file as it was. A FIFO at a result name is refused at once
// (before, the programs waited on it for ever), and a symbolic link that
// another user owns in a shared sticky folder is not followed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dualgen.h"
#include "lattice.h"
#include "mesh.h"
#include "refuse.h"

namespace fs = std::filesystem;

namespace {

struct tCase {
  std::vector<std::string> args;  // program first
  int status;
  std::string text;  // part of the console output
};

// The entries of a short run: grid, dual mesh, initial (flowrun) or output
// (exporters) solution, result paths.
std::string Config(const std::string &sol, const std::string &out, const std::string &conv = "-",
                   const std::string &stat = "-") {
  return "c.grid 0 c.dmsh 0 " + sol + " 0 0 " + out + " " + conv + " " + stat +
         " - 0.02 - euler 2\n1 inlet physical 1 0 0 0 1\n2 outlet physical 0.125 0 0 0 0.1\n";
}

// A 5 x 2 x 2 channel with a solution and its dual mesh, made once; each
// test runs in a fresh copy.
class NoOverwrite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = new std::string(Test_TempDir("overwrite-source"));
    CaptureConsole([] {
      tLatticeBox box = Lattice_Channel(5, 2);
      tMesh *mesh = Lattice_Build(&box);
      Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
      FILE *g = fopen((*source_ + "/c.grid").c_str(), "wb");
      FILE *s = fopen((*source_ + "/c.sol").c_str(), "wb");
      Mesh_Write(mesh, g, s);
      fclose(g);
      fclose(s);
      Test_MakeDualMesh(mesh, *source_, "c");
      Mesh_Free(mesh);
    });
  }
  static void TearDownTestSuite() { fs::remove_all(*source_); }
  void SetUp() override {
    ASSERT_TRUE(Test_FileExists(*source_ + "/c.dmsh"));
    dir_ = Test_TempDir("overwrite");
    for (const char *name : {"c.grid", "c.sol", "c.dmsh"})
      fs::copy_file(*source_ + "/" + name, Path(name));
    Write("flow.ini", Config("c.sol", "run.sol"));
    Write("export.ini", Config("c.sol", "c.sol"));
    fs::create_directory(Path("adir"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  void Write(const std::string &name, const std::string &text) const {
    Test_WriteFile(Path(name), text);
  }
  // Every file of the folder (links as their text), for the check that
  // nothing changed.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir_)) {
      std::string name = e.path().string().substr(dir_.size() + 1);
      if (e.is_symlink()) files[name] = "-> " + fs::read_symlink(e.path()).string();
      else if (e.is_regular_file()) files[name] = Test_ReadFile(e.path());
      else if (e.is_fifo()) files[name] = "(fifo)";
      else files[name] = "(other)";
    }
    return files;
  }
  // Runs each case; the folder must be as it was afterwards.
  void RunRefused(const std::vector<tCase> &cases) const {
    for (const tCase &c : cases) {
      std::string line;
      for (const std::string &a : c.args) line += a + " ";
      SCOPED_TRACE(line);
      std::map<std::string, std::string> before = Files();
      std::vector<std::string> args(c.args.begin() + 1, c.args.end());
      tRunResult r = Test_Run(Test_Program(c.args[0]), args, dir_, "\n\n", 10);
      EXPECT_FALSE(r.signalled) << "still waiting after 10 s";
      EXPECT_EQ(r.status, c.status) << r.out;
      EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
      EXPECT_EQ(Files(), before) << "a file changed: " << r.out;
    }
  }

  static inline std::string *source_;
  std::string dir_;
};

std::string Overwrites(const std::string &result, const std::string &input) {
  return "Error: The result file '" + result + "' would overwrite the input file '" + input + "'\n";
}

TEST_F(NoOverwrite, TheExportersAndCellviewRefuseToWriteOverTheirInputs) {
  ASSERT_EQ(link(Path("c.grid").c_str(), Path("hard.grid").c_str()), 0);
  fs::create_symlink("c.dmsh", Path("soft.dmsh"));
  fs::create_symlink("c.grid", Path("b.ini.mesh"));  // bbdump's .mesh of b.ini
  Write("b.ini", Config("c.sol", "c.sol"));
  Write("c.sol0.5", Test_ReadFile(Path("c.sol")));  // a snapshot for vtkdump's series
  ASSERT_EQ(link(Path("c.sol0.5").c_str(), Path("v.pvd").c_str()), 0);
  RunRefused({
      // vtkdump's one output over the solution it exports.
      {{"vtkdump", "export.ini", "c.sol"}, 3, Overwrites("c.sol", "c.sol")},
      {{"vtkdump", "export.ini", "./c.grid"}, 3, Overwrites("./c.grid", "c.grid")},
      // A series' collection that is a hard link to one of its solutions.
      {{"vtkdump", "export.ini", "v.vtu", "c.sol0.5"}, 3, Overwrites("v.pvd", "c.sol0.5")},
      {{"zonedump", "export.ini", "c.grid"}, 3, Overwrites("c.grid", "c.grid")},
      {{"zonedump", "export.ini", "adir/../c.dmsh"}, 3, Overwrites("adir/../c.dmsh", "c.dmsh")},
      {{"zonedump", "export.ini", "export.ini"}, 3, Overwrites("export.ini", "export.ini")},
      {{"zonedumpraw", "export.ini", "soft.dmsh"}, 3, Overwrites("soft.dmsh", "c.dmsh")},
      {{"zonedumpraw", "export.ini", "hard.grid"}, 3, Overwrites("hard.grid", "c.grid")},
      {{"bbdump", "b.ini"}, 3, Overwrites("b.ini.mesh", "c.grid")},
      {{"cellview", "c.grid", "c.grid", "-n"}, 3, Overwrites("c.grid", "c.grid")},
      {{"cellview", "c.grid", "./c.grid", "-n"}, 3, Overwrites("./c.grid", "c.grid")},
      {{"cellview", "c.grid", "hard.grid", "-n"}, 3, Overwrites("hard.grid", "c.grid")},
  });
  // Where no result is an input, they write as before.
  tRunResult r = Test_Run(Test_Program("cellview"), {"c.grid", "c.mesh", "-n"}, dir_, "\n", 10);
  EXPECT_EQ(r.status, 1) << r.out;  // success with -n
  EXPECT_TRUE(Test_FileExists(Path("c.mesh")));
  r = Test_Run(Test_Program("zonedump"), {"export.ini", "c.plt"}, dir_, "\n", 30);
  EXPECT_EQ(r.status, 0) << r.out;
}

// A Gmsh file of one tetrahedron with its four triangles (sides 1 and 2,
// no names), and TetGen's .node and .ele of two tetrahedra.
const char kMsh[] =
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n"
    "$EndNodes\n$Elements\n5\n1 4 2 0 1 1 2 3 4\n2 2 2 1 1 1 2 3\n3 2 2 1 1 1 2 4\n"
    "4 2 2 2 1 1 3 4\n5 2 2 2 1 2 3 4\n$EndElements\n";
const char kNode[] = "5 3 0 1\n0 0 0 0 1\n1 1 0 0 1\n2 0 1 0 1\n3 0 0 1 1\n4 1 1 1 0\n";
const char kEle[] = "2 4 0\n1 4 3 2 1\n2 2 3 4 5\n";

// The mesh converters and caseconvert refuse a result that is one of their
// inputs by name, by another spelling, by a hard link or by a symbolic link,
// derived result names and the side files included, before anything is
// written (before, each wrote over its input and ended 0).
TEST_F(NoOverwrite, TheMeshConvertersRefuseToWriteOverTheirInputs) {
  Write("m.msh", kMsh);
  Write("t.node", kNode);
  Write("t.ele", kEle);
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"c.grid", "hard.grid"}, {"c.dmsh", "hard.dmsh"}, {"t.ele", "hard.ele"},
           {"c.sol", "plines.mpl"}, {"m.msh", "hard.msh"}, {"m.msh", "h.sides"},
           {"export.ini", "hard.ini"}})
    ASSERT_EQ(link(Path(from).c_str(), Path(to).c_str()), 0) << to;
  for (auto [target, name] : std::vector<std::pair<std::string, std::string>>{
           {"c.dmsh", "Removed tetrahedrons.tmp"}, {"c.grid", "c.new.dmsh"},
           {"t.node", "soft.node"}, {"t.ele", "t.dmsh"}, {"c.grid", "soft.grid"},
           {"c.grid", "c.grid.node"}, {"c.grid", "c.grid.poly"}, {"c.grid", "qcentreline.mpl"},
           {"m.msh", "s.sides"}, {"m.msh", "soft.msh"}, {"export.ini", "soft.ini"}})
    fs::create_symlink(target, Path(name));
  RunRefused({
      {{"dualtrim", "c.grid", "c.dmsh", "c.dmsh", "-o", "-n"}, 3, Overwrites("c.dmsh", "c.dmsh")},
      {{"dualtrim", "c.grid", "c.dmsh", "./c.grid"}, 3, Overwrites("./c.grid", "c.grid")},
      {{"dualtrim", "c.grid", "c.dmsh", "hard.dmsh", "x", "-n"}, 3,
       Overwrites("hard.dmsh", "c.dmsh")},
      {{"dualtrim", "c.grid"}, 3, Overwrites("c.new.dmsh", "c.grid")},
      // The report of "-o", through a link to the dual mesh.
      {{"dualtrim", "c.grid", "c.dmsh", "new.dmsh", "-o", "-n"}, 3,
       Overwrites("Removed tetrahedrons.tmp", "c.dmsh")},
      {{"tetimport", "t.node", "t.ele", "t.ele", "-n"}, 3, Overwrites("t.ele", "t.ele")},
      {{"tetimport", "t.node", "t.ele", "./t.node", "-n"}, 3, Overwrites("./t.node", "t.node")},
      {{"tetimport", "t.node", "t.ele", "hard.ele", "-n"}, 3, Overwrites("hard.ele", "t.ele")},
      {{"tetimport", "t.node", "t.ele", "soft.node", "-n"}, 3, Overwrites("soft.node", "t.node")},
      {{"tetimport", "t.node"}, 3, Overwrites("t.dmsh", "t.ele")},
      {{"seedout", "c.grid", "c.grid", "-n"}, 3, Overwrites("c.grid", "c.grid")},
      {{"seedout", "c.grid", "adir/../c.grid", "-n"}, 3, Overwrites("adir/../c.grid", "c.grid")},
      {{"seedout", "c.grid", "hard.grid", "-n"}, 3, Overwrites("hard.grid", "c.grid")},
      {{"seedout", "c.grid"}, 3, Overwrites("c.grid.node", "c.grid")},
      {{"facetout", "c.grid", "c.grid", "-n"}, 3, Overwrites("c.grid", "c.grid")},
      {{"facetout", "c.grid", "./c.grid", "-n"}, 3, Overwrites("./c.grid", "c.grid")},
      {{"facetout", "c.grid", "hard.grid", "-n"}, 3, Overwrites("hard.grid", "c.grid")},
      {{"facetout", "c.grid"}, 3, Overwrites("c.grid.poly", "c.grid")},
      {{"axisprobe", "c.grid", "c.sol", "c.sol", "5", "2"}, 3, Overwrites("c.sol", "c.sol")},
      {{"axisprobe", "c.grid", "c.sol", "./c.grid", "5", "2"}, 3, Overwrites("./c.grid", "c.grid")},
      // Its lines and centre-line files, beside the named one.
      {{"axisprobe", "c.grid", "c.sol", "p.mpl", "5", "2"}, 3, Overwrites("plines.mpl", "c.sol")},
      {{"axisprobe", "c.grid", "c.sol", "q.mpl", "5", "2"}, 3,
       Overwrites("qcentreline.mpl", "c.grid")},
      {{"gmshimport", "m.msh", "m.msh"}, 3, Overwrites("m.msh", "m.msh")},
      {{"gmshimport", "m.msh", "./m.msh"}, 3, Overwrites("./m.msh", "m.msh")},
      {{"gmshimport", "m.msh", "hard.msh"}, 3, Overwrites("hard.msh", "m.msh")},
      {{"gmshimport", "m.msh", "soft.msh"}, 3, Overwrites("soft.msh", "m.msh")},
      // The side-names file beside the grid: written through a link, or
      // removed (the mesh names no side) where it is a hard link.
      {{"gmshimport", "m.msh", "s.grid"}, 3, Overwrites("s.sides", "m.msh")},
      {{"gmshimport", "m.msh", "h.grid"}, 3, Overwrites("h.sides", "m.msh")},
      {{"caseconvert", "export.ini", "export.ini"}, 3, Overwrites("export.ini", "export.ini")},
      {{"caseconvert", "export.ini", "./export.ini"}, 3, Overwrites("./export.ini", "export.ini")},
      {{"caseconvert", "export.ini", "hard.ini"}, 3, Overwrites("hard.ini", "export.ini")},
      {{"caseconvert", "export.ini", "soft.ini"}, 3, Overwrites("soft.ini", "export.ini")},
      {{"cellview", "c.grid", "soft.grid", "-n"}, 3, Overwrites("soft.grid", "c.grid")},
  });
  // Where no result is an input, they write as before.
  struct tWrites {
    tCase run;
    std::string result;
  };
  for (const tWrites &w : std::vector<tWrites>{
           {{{"tetimport", "t.node", "t.ele", "t2.dmsh", "-n"}, 1, "Done."}, "t2.dmsh"},
           {{{"seedout", "c.grid", "c2.node", "-n"}, 1, "Done."}, "c2.node"},
           {{{"gmshimport", "m.msh", "m2.grid"}, 0, "Written 'm2.grid'"}, "m2.grid"},
           {{{"caseconvert", "export.ini", "export.case"}, 0, "Written"}, "export.case"},
       }) {
    SCOPED_TRACE(w.run.args[0]);
    std::vector<std::string> args(w.run.args.begin() + 1, w.run.args.end());
    tRunResult r = Test_Run(Test_Program(w.run.args[0]), args, dir_, "\n", 30);
    EXPECT_EQ(r.status, w.run.status) << r.out;
    EXPECT_NE(r.out.find(w.run.text), std::string::npos) << r.out;
    EXPECT_TRUE(Test_FileExists(Path(w.result))) << r.out;
  }
}

// flowrun's configuration is an input too: a result at its name, through a
// link or another spelling, is refused before any file is made.
TEST_F(NoOverwrite, FlowrunRefusesToWriteOverItsConfiguration) {
  fs::create_symlink("self.ini", Path("self.link"));
  Write("self.ini", Config("c.sol", "run.sol", "-", "self.ini"));
  Write("conv.ini", Config("c.sol", "run.sol", "conv.link", "-"));
  fs::create_symlink("conv.ini", Path("conv.link"));
  Write("out.ini", Config("c.sol", "./adir/../out.ini"));
  RunRefused({
      {{"flowrun", "self.ini"}, 3, Overwrites("self.ini", "self.ini")},
      {{"flowrun", "self.link"}, 3, Overwrites("self.ini", "self.link")},
      {{"flowrun", "conv.ini"}, 3, Overwrites("conv.link", "conv.ini")},
      {{"flowrun", "out.ini"}, 3, Overwrites("./adir/../out.ini", "out.ini")},
  });
}

// Two results of one run that are one file (a name, another spelling, a
// link of the other, made or not yet made) are refused before either is
// written: the later would replace the earlier in silence.
TEST_F(NoOverwrite, TwoResultsOfOneRunAreNeverOneFile) {
  auto twice = [](const std::string &a, const std::string &b) {
    return "Error: The result files '" + a + "' and '" + b +
           "' are one file: the one would replace the other\n";
  };
  Write("stat.ini", Config("c.sol", "run.sol", "-", "./run.sol"));
  Write("conv.ini", Config("c.sol", "run.sol", "adir/../log.txt", "log.txt"));
  Write("made.sol", "previous");
  fs::create_symlink("made.sol", Path("made.link"));
  Write("link.ini", Config("c.sol", "made.sol", "-", "made.link"));
  RunRefused({
      {{"flowrun", "stat.ini"}, 3, twice("run.sol", "./run.sol")},
      {{"flowrun", "conv.ini"}, 3, twice("adir/../log.txt", "log.txt")},
      {{"flowrun", "link.ini"}, 3, twice("made.sol", "made.link")},
      {{"boxgrid", "g.grid", "3", "2", "-sol", "./g.grid", "1", "0", "1", "0.125", "0", "0.1",
        "1.4", "0.5"},
       1, twice("g.grid", "./g.grid")},
      {{"boxgrid", "made.sol", "3", "2", "-sol", "made.link", "1", "0", "1", "0.125", "0", "0.1",
        "1.4", "0.5"},
       1, twice("made.sol", "made.link")},
  });
}

// A FIFO where a result goes is refused at once by every program, before
// anything else is written (before, each waited for a reader for ever).
TEST_F(NoOverwrite, AFifoAtAResultNameIsRefusedAtOnce) {
  Write("m.msh", kMsh);
  Write("t.node", kNode);
  Write("t.ele", kEle);
  for (const char *name : {"f.pipe", "export.ini.mesh", "f.sides"})
    ASSERT_EQ(mkfifo(Path(name).c_str(), 0600), 0);
  Write("fifo.ini", Config("c.sol", "run.sol", "-", "f.pipe"));
  const std::string fifo = "Error: The result file 'f.pipe' is a FIFO: a result goes to a regular "
                           "file, a terminal or a device such as /dev/null\n";
  RunRefused({
      {{"flowrun", "fifo.ini"}, 2, fifo},
      {{"vtkdump", "export.ini", "f.pipe"}, 2, fifo},
      {{"zonedump", "export.ini", "f.pipe"}, 2, fifo},
      {{"zonedumpraw", "export.ini", "f.pipe"}, 2, fifo},
      {{"bbdump", "export.ini"}, 2, "Error: The result file 'export.ini.mesh' is a FIFO"},
      // The converters end with their codes for an output not created.
      {{"cellview", "c.grid", "f.pipe", "-n"}, 0, fifo},
      {{"dualtrim", "c.grid", "c.dmsh", "f.pipe", "x", "-n"}, 2, fifo},
      {{"tetimport", "t.node", "t.ele", "f.pipe", "-n"}, 2, fifo},
      {{"seedout", "c.grid", "f.pipe", "-n"}, 0, fifo},
      {{"facetout", "c.grid", "f.pipe", "-n"}, 0, fifo},
      {{"axisprobe", "c.grid", "c.sol", "f.pipe", "5", "2"}, 2, fifo},
      {{"gmshimport", "m.msh", "f.grid"}, 2, "Error: The result file 'f.sides' is a FIFO"},
      {{"caseconvert", "export.ini", "f.pipe"}, 2, fifo},
  });
}

// The kernel's rule for links in shared sticky folders (protected_symlinks),
// applied whatever the kernel is set to: such a link is followed only by its
// owner or when the folder's owner owns it too. Exercised as root, who can
// give a link and a folder to another user.
TEST_F(NoOverwrite, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a link owned by another user";
  const uid_t other = 54321;
  fs::create_directory(Path("tmp"));
  ASSERT_EQ(chmod(Path("tmp").c_str(), 01777), 0);
  Write("victim", "precious\n");
  fs::create_symlink(Path("victim"), Path("tmp/run.sol"));
  ASSERT_EQ(lchown(Path("tmp/run.sol").c_str(), other, other), 0);
  Write("sticky.ini", Config("c.sol", "tmp/run.sol"));
  RunRefused({
      {{"flowrun", "sticky.ini"}, 2,
       "Error: The result file 'tmp/run.sol' leads through a symbolic link that another user "
       "owns in a sticky folder open to all: such a link is not followed\n"},
      {{"zonedump", "export.ini", "tmp/run.sol"}, 2, "such a link is not followed\n"},
      {{"dualtrim", "c.grid", "c.dmsh", "tmp/run.sol", "x", "-n"}, 2, "such a link is not followed\n"},
      {{"seedout", "c.grid", "tmp/run.sol", "-n"}, 0, "such a link is not followed\n"},
  });
  // The folder's owner's own link is followed, and so is the user's own.
  ASSERT_EQ(chown(Path("tmp").c_str(), other, other), 0);
  tRunResult r = Test_Run(Test_Program("flowrun"), {"sticky.ini"}, dir_, "", 60);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(Test_ReadFile(Path("victim")), "precious\n");
  ASSERT_EQ(chown(Path("tmp").c_str(), 0, 0), 0);
  ASSERT_EQ(lchown(Path("tmp/run.sol").c_str(), 0, 0), 0);
  Write("victim", "mine\n");
  r = Test_Run(Test_Program("flowrun"), {"sticky.ini"}, dir_, "", 60);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(Test_ReadFile(Path("victim")), "mine\n");
  EXPECT_TRUE(fs::is_symlink(Path("tmp/run.sol")));
}

}  // namespace
