// flowrun's result files as a user meets them: names of the full legal
// length (also for the Medit set and the snapshots), a result path that is
// a symbolic link, and temporaries that a killed run left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "flowcase.h"
#include "outfile.h"

namespace fs = std::filesystem;

namespace {

class FlowrunFiles : public Case_BumpSuite {};

// Names of 246 to 255 characters: the temporary names are short names of
// their own, so every legal result name works.
TEST_F(FlowrunFiles, ResultNamesOfTheFullLegalLengthWork) {
  tCaseDir d("flowrun-files-long");
  tCaseConfig c = Case_Config(*bump, true);
  c.out = std::string(250, 'o');  // snapshots add "0", "0.01", "0.02": up to 254
  c.stat = std::string(255, 's');
  c.conv = std::string(246, 'c');
  c.time = "0.02";
  c.snap = "0.01";
  std::string config = std::string(249, 'i');  // + "rho.bb": 255
  Test_WriteFile(d.path + "/" + config, c.text());
  tRunResult r = Test_Run(Test_Program("flowrun"), {config, "-o"}, d.path, "", 120);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  for (const std::string &n : {c.out, c.out + "0", c.out + "0.01", c.out + "0.02", c.stat, c.conv,
                               config + ".mesh", config + "rho.bb", config + "p.bb"})
    EXPECT_TRUE(Test_FileExists(d.path + "/" + n)) << n.size() << " characters";
}

// A result path that is a link is written to the link's target, beside it;
// the link stays a link.
TEST_F(FlowrunFiles, ALinkedResultIsWrittenToItsTarget) {
  tCaseDir d("flowrun-files-link");
  fs::create_directory(d.path + "/store");
  Test_WriteFile(d.path + "/store/res.sol", "old\n");
  Test_WriteFile(d.path + "/store/stat.txt", "old\n");
  fs::create_symlink("store/res.sol", d.path + "/res.sol");
  fs::create_symlink(d.path + "/store/stat.txt", d.path + "/stat.txt");
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "0.02";
  tRunResult r = Case_Run(d.path, c);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_symlink(d.path + "/res.sol"));
  EXPECT_TRUE(fs::is_symlink(d.path + "/stat.txt"));
  EXPECT_EQ(Case_ReadSol(d.path + "/store/res.sol").size(), bump->volume.size());
  EXPECT_EQ(Case_Lines(Test_ReadFile(d.path + "/store/stat.txt")).size(), 5u);
  for (const std::string &n : Case_List(d.path + "/store"))
    EXPECT_FALSE(OutFile_IsTemporary(n.c_str())) << n;
}

// Temporaries of a run that was killed are removed when the next run starts
// writing into their folder; those of a live process, of another system
// (host, boot or PID namespace) or of an older version, and other files
// stay.
TEST_F(FlowrunFiles, StaleTemporariesAreRemovedAtStartUp) {
  tCaseDir d("flowrun-files-stale");
  char id[16];
  if (!OutFile_Identity(id, sizeof id)) GTEST_SKIP() << "no boot id or PID namespace under /proc";
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  std::string own = id, other = (own[0] == 'f' ? "0" : "f") + own.substr(1);
  std::string dead = ".flowchain~" + own + "~" + std::to_string((long)child) + "~1";
  std::string live = ".flowchain~" + own + "~" + std::to_string((long)getpid()) + "~1";
  std::string elsewhere = ".flowchain~" + other + "~" + std::to_string((long)child) + "~1";
  std::string older = ".flowchain~" + std::to_string((long)child) + "~1";
  Test_WriteFile(d.path + "/" + dead, "stale");
  Test_WriteFile(d.path + "/" + live, "in use");
  Test_WriteFile(d.path + "/" + elsewhere, "maybe in use there");
  Test_WriteFile(d.path + "/" + older, "maybe in use");
  Test_WriteFile(d.path + "/notes.txt", "mine");
  tCaseConfig c = Case_Config(*bump, true);
  c.time = "0.02";
  tRunResult r = Case_Run(d.path, c);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(Test_FileExists(d.path + "/" + dead));
  EXPECT_TRUE(Test_FileExists(d.path + "/" + live));
  EXPECT_TRUE(Test_FileExists(d.path + "/" + elsewhere));
  EXPECT_TRUE(Test_FileExists(d.path + "/" + older));
  EXPECT_EQ(Test_ReadFile(d.path + "/notes.txt"), "mine");
}

}  // namespace
