// Nothing lost on a full disk: every program that writes a result is run
// with its output on a tiny tmpfs filled to the last byte. Each must end
// with its write-failure status and a message naming the file, keep the
// previous file (or set) as it was, and leave no temporary behind. The
// convergence log, written in place, is run against /dev/full.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dualgen.h"
#include "lattice.h"
#include "mesh.h"
#include "outfile.h"
#include "refuse.h"
#include "tinydisk.h"

namespace fs = std::filesystem;

namespace {

struct tFullCase {
  std::vector<std::string> args;  // program first; "@" stands for the disk folder
  std::vector<std::string> kept;  // files on the disk that hold "previous" and must keep it
  int status;
  std::string text;  // part of the console output
};

class FullDisk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(Test_TempDir("fulldisk"));
    tLatticeBox box = Lattice_Channel(5, 2);
    CaptureConsole([&] {
      tMesh *mesh = Lattice_Build(&box);
      Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
      FILE *g = fopen((*dir_ + "/c.grid").c_str(), "wb"), *s = fopen((*dir_ + "/c.sol").c_str(), "wb");
      Mesh_Write(mesh, g, s);
      fclose(g);
      fclose(s);
      Test_MakeDualMesh(mesh, *dir_, "c");
      Mesh_Free(mesh);
    });
    Test_WriteFile(*dir_ + "/c.msh",
                   "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n4\n1 0 0 0\n2 1 0 0\n3 0 1 0\n"
                   "4 0 0 1\n$EndNodes\n$Elements\n5\n1 4 2 0 1 1 2 3 4\n2 2 2 1 1 1 2 3\n"
                   "3 2 2 1 1 1 2 4\n4 2 2 2 1 1 3 4\n5 2 2 2 1 2 3 4\n$EndElements\n");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  // A configuration of the channel whose results go where given.
  static std::string Config(const std::string &out, const std::string &conv,
                            const std::string &stat, const std::string &snap = "-") {
    return *dir_ + "/c.grid 0 " + *dir_ + "/c.dmsh 0 " + *dir_ + "/c.sol 0 0 " + out + " " + conv +
           " " + stat + " - 0.02 " + snap + " euler 0\n";
  }

  // Fills the disk to the last byte.
  static void Fill(const TinyDisk &disk) {
    int fd = open(disk.Path("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
  }

  static void RunCases(const TinyDisk &disk, const std::vector<tFullCase> &cases) {
    for (const tFullCase &c : cases) {
      std::vector<std::string> args;
      std::string line;
      for (size_t i = 1; i < c.args.size(); i++) {
        std::string a = c.args[i];
        if (a.compare(0, 1, "@") == 0) a = disk.Dir() + a.substr(1);
        args.push_back(a);
        line += a + " ";
      }
      SCOPED_TRACE(c.args[0] + " " + line);
      tRunResult r = Test_Run(Test_Program(c.args[0]), args, *dir_, "\n\n\n\n", 60);
      EXPECT_FALSE(r.signalled) << r.out;
      EXPECT_EQ(r.status, c.status) << r.out;
      std::string text = c.text;
      for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, disk.Dir());
      EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
      for (const std::string &k : c.kept) EXPECT_EQ(Test_ReadFile(disk.Path(k)), "previous") << k;
      for (const auto &e : fs::directory_iterator(disk.Dir()))
        EXPECT_FALSE(OutFile_IsTemporary(e.path().filename().c_str())) << e.path();
    }
  }

  static std::string *dir_;
};

std::string *FullDisk::dir_;

TEST_F(FullDisk, EveryProgramKeepsThePreviousResult) {
  TinyDisk disk(512);  // room for the previous files, one page each
  if (!disk.Usable()) GTEST_SKIP() << disk.Why();
  ASSERT_TRUE(Test_FileExists(*dir_ + "/c.dmsh")) << "no dual mesh (TetGen)";
  const char *previous[] = {"run.sol", "stat.txt", "z.plt", "o.dmsh", "t.dmsh", "v.mesh",
                            "f.poly", "s.node", "b.grid", "b.sol", "g.grid", "a.mpl",
                            "alines.mpl", "acentreline.mpl"};
  for (const char *name : previous) Test_WriteFile(disk.Path(name), "previous");
  // The configurations live on the disk too: the Medit set goes beside them.
  Test_WriteFile(disk.Path("sol.ini"), Config(disk.Path("run.sol"), "-", "-"));
  Test_WriteFile(disk.Path("stat.ini"), Config(*dir_ + "/ok.sol", "-", disk.Path("stat.txt")));
  Test_WriteFile(disk.Path("snap.ini"), Config(disk.Path("run.sol"), "-", "-", "0.01"));
  Test_WriteFile(disk.Path("conv.ini"), Config(*dir_ + "/ok.sol", disk.Path("conv.txt"), "-"));
  Test_WriteFile(disk.Path("medit.ini"), Config(*dir_ + "/ok.sol", "-", "-"));
  Test_WriteFile(*dir_ + "/export.ini", Config(*dir_ + "/c.sol", "-", "-"));
  const char *endings[] = {".mesh", "rho.bb", "v1.bb", "v2.bb", "v3.bb", "p.bb"};
  std::vector<std::string> medit, bb;
  for (const char *e : endings) {
    Test_WriteFile(disk.Path(std::string("medit.ini") + e), "previous");
    medit.push_back(std::string("medit.ini") + e);
    Test_WriteFile(disk.Path(std::string("export.ini") + e), "previous");
    bb.push_back(std::string("export.ini") + e);
  }
  fs::copy_file(*dir_ + "/export.ini", disk.Path("export.ini"));
  Fill(disk);
  RunCases(disk, {
      {{"flowrun", "@/sol.ini"}, {"run.sol"}, 2, "Error: Can't write file '@/run.sol'\n"},
      {{"flowrun", "@/stat.ini"}, {"stat.txt"}, 2, "Error: Can't write file '@/stat.txt'\n"},
      {{"flowrun", "@/snap.ini"}, {}, 2, "Error: Can't write file '@/run.sol0'\n"},
      // The convergence log is written in place: it fails at its first line.
      {{"flowrun", "@/conv.ini"}, {}, 2, "Error: Can't write file '@/conv.txt'\n"},
      {{"flowrun", "@/medit.ini", "-o"}, medit, 2, "Error: Can't write file '@/medit.ini"},
      {{"zonedump", "export.ini", "@/z.plt"}, {"z.plt"}, 2, "Error: Can't write file '@/z.plt'\n"},
      {{"zonedumpraw", "export.ini", "@/z.plt"}, {"z.plt"}, 2, "Error: Can't write file '@/z.plt'\n"},
      {{"bbdump", "@/export.ini"}, bb, 2, "Error: Can't write file '@/export.ini"},
      {{"tetimport", "c.1.node", "c.1.ele", "@/o.dmsh", "-n"}, {"o.dmsh"}, 2,
       "Error: Can't write file '@/o.dmsh'\n"},
      {{"dualtrim", "c.grid", "c.dmsh", "@/t.dmsh", "-n"}, {"t.dmsh"}, 2,
       "Error: Can't write file '@/t.dmsh'\n"},
      {{"cellview", "c.grid", "@/v.mesh", "-n"}, {"v.mesh"}, 2, "Can`t write file @/v.mesh !\n"},
      {{"facetout", "c.grid", "@/f.poly", "-n"}, {"f.poly"}, 2, "Can`t write file @/f.poly !\n"},
      {{"seedout", "c.grid", "@/s.node", "-n"}, {"s.node"}, 2, "Can`t write file @/s.node !\n"},
      {{"boxgrid", "@/b.grid", "5", "2", "-sol", "@/b.sol", "1", "0", "1", "1", "0", "1", "1.4", "0"},
       {"b.grid", "b.sol"}, 2, "Error: Can't write file '@/b."},
      {{"gmshimport", "c.msh", "@/g.grid"}, {"g.grid"}, 2, "Error: Can't write file '@/g.grid'\n"},
      {{"axisprobe", "c.grid", "c.sol", "@/a.mpl", "5", "2"}, {"a.mpl", "alines.mpl", "acentreline.mpl"},
       2, "Error: Can't write file '@/a"},
  });
}

// The convergence log is written in place as the run goes: on /dev/full the
// run ends at its first line.
TEST_F(FullDisk, TheConvergenceLogIsChecked) {
  if (!Test_FullDeviceUsable()) GTEST_SKIP() << "/dev/full is not the full device here";
  Test_WriteFile(*dir_ + "/conv.ini", Config(*dir_ + "/conv.sol", "/dev/full", "-"));
  tRunResult r = Test_Run(Test_Program("flowrun"), {"conv.ini"}, *dir_, "", 60);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("Error: Can't write file '/dev/full'\n"), std::string::npos) << r.out;
  EXPECT_FALSE(Test_FileExists(*dir_ + "/conv.sol"));
}

// A disk that fills while the run writes its convergence log: the run ends
// at the line that did not fit, and the log keeps every line before it,
// whole (the line cut by the full disk is taken back).
TEST_F(FullDisk, TheConvergenceLogEndsWithAWholeLine) {
  TinyDisk disk(64);
  if (!disk.Usable()) GTEST_SKIP() << disk.Why();
  Test_WriteFile(disk.Path("page"), std::string(4096, 'p'));
  Fill(disk);
  // One page free: some hundred lines fit, the next one is cut.
  ASSERT_EQ(remove(disk.Path("page").c_str()), 0);
  std::string config = *dir_ + "/c.grid 0 " + *dir_ + "/c.dmsh 0 " + *dir_ + "/c.sol 0 0 " +
                       *dir_ + "/long.sol " + disk.Path("conv.txt") + " - - 1000 - euler 0\n";
  Test_WriteFile(*dir_ + "/long.ini", config);
  tRunResult r = Test_Run(Test_Program("flowrun"), {"long.ini"}, *dir_, "", 120);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("Error: Can't write file '" + disk.Path("conv.txt") + "'\n"),
            std::string::npos)
      << r.out;
  std::string log = Test_ReadFile(disk.Path("conv.txt"));
  ASSERT_GT(log.size(), 100u) << "the free page took lines";
  EXPECT_EQ(log.back(), '\n') << "the last line is whole";
  EXPECT_LE(log.size(), 4096u);
}

}  // namespace
