// No program writes over a file it reads in the same run: flowrun (its
// configuration too), the exporters and cellview refuse a result that is
// one of their inputs under any name (the same name, "./" and "d/.."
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

// A FIFO where a result goes is refused at once by every program, before
// anything else is written (before, each waited for a reader for ever).
TEST_F(NoOverwrite, AFifoAtAResultNameIsRefusedAtOnce) {
  for (const char *name : {"f.pipe", "export.ini.mesh"})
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
      {{"cellview", "c.grid", "f.pipe", "-n"}, 0, fifo},  // its code for an output not created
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
