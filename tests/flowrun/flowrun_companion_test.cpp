// flowrun with and without the binary companion of its .dmsh (dmshbin.h):
// dualtrim writes "box.dmsh.bin" beside the dual mesh it writes (the same
// text as before), and the golden runs that read box.dmsh (legacy Euler and
// Euler-Cauchy, the sound physics in second order with snapshots and Medit
// files) give the same console, exit status and files byte for byte with
// the companion as without it, while -p shows that the companion was the
// one read. A companion made stale by a newer text is ignored with its
// warning, and the run is that of the text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runprog.h"

namespace fs = std::filesystem;

namespace {

typedef std::map<std::string, std::string> tFiles;

// A fresh copy of the golden inputs with box.dmsh rewritten by dualtrim
// (and its companion beside it); the folder.
std::string inputs(const std::string &tag) {
  std::string dir = Test_TempDir(tag);
  for (const fs::directory_entry &e :
       fs::directory_iterator(Test_SourcePath("tests/golden/inputs")))
    fs::copy_file(e.path(), fs::path(dir) / e.path().filename());
  tRunResult r = Test_Run(Test_Program("dualtrim"), {"box.grid", "box.raw.dmsh", "box.dmsh", "-o", "-n"}, dir);
  EXPECT_EQ(r.status, 1) << r.out;  // "-n": the run ends without the final wait
  return dir;
}

// Every file of dir but the companion, the statistics' wall-clock line
// left out.
tFiles files(const std::string &dir) {
  tFiles out;
  for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name == "box.dmsh.bin") continue;
    std::string text = Test_ReadFile(e.path().string());
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".stat") == 0) {
      size_t at = text.find("\nTime: ");
      if (at != std::string::npos) text.erase(at, text.find('\n', at + 1) - at);
    }
    out[name] = text;
  }
  return out;
}

class FlowrunCompanion : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST(FlowrunCompanionWrite, DualtrimWritesTheSameTextAndItsCompanion) {
  std::string dir = inputs("companion-write");
  EXPECT_EQ(Test_ReadFile(dir + "/box.dmsh"),
            Test_ReadFile(Test_SourcePath("tests/golden/inputs/box.dmsh")));
  EXPECT_TRUE(Test_FileExists(dir + "/box.dmsh.bin"));
  fs::remove_all(dir);
}

TEST_P(FlowrunCompanion, GivesTheRunOfTheText) {
  std::vector<std::string> args = GetParam();
  args.push_back("-p");
  std::string with = inputs("companion-with"), without = inputs("companion-without");
  fs::remove(fs::path(without) / "box.dmsh.bin");
  tRunResult a = Test_Run(Test_Program("flowrun"), args, with, "", 300);
  tRunResult b = Test_Run(Test_Program("flowrun"), args, without, "", 300);
  EXPECT_EQ(a.status, b.status);
  EXPECT_TRUE(a.out == b.out) << "the console differs";
  EXPECT_NE(a.err.find("check .dmsh.bin"), std::string::npos) << "the companion was not read";
  EXPECT_EQ(b.err.find("check .dmsh.bin"), std::string::npos);
  tFiles fa = files(with), fb = files(without);
  EXPECT_EQ(fa.size(), fb.size());
  for (const auto &f : fb) {
    auto got = fa.find(f.first);
    ASSERT_NE(got, fa.end()) << f.first << " is missing with the companion";
    EXPECT_TRUE(got->second == f.second) << f.first << " differs";
  }
  fs::remove_all(with);
  fs::remove_all(without);
}

INSTANTIATE_TEST_SUITE_P(GoldenRuns, FlowrunCompanion,
                         ::testing::Values(std::vector<std::string>{"euler.ini"},
                                           std::vector<std::string>{"ec.ini", "-o"},
                                           std::vector<std::string>{"sound2.ini", "-o"}));

TEST(FlowrunCompanionStale, ANewerTextIsReadWithAWarning) {
  std::string dir = inputs("companion-stale"), plain = inputs("companion-plain");
  fs::remove(fs::path(plain) / "box.dmsh.bin");
  // The text rewritten after its companion: the same bytes, a newer time.
  fs::path text = fs::path(dir) / "box.dmsh";
  fs::last_write_time(text, fs::last_write_time(text) + std::chrono::seconds(5));
  tRunResult a = Test_Run(Test_Program("flowrun"), {"euler.ini"}, dir);
  tRunResult b = Test_Run(Test_Program("flowrun"), {"euler.ini"}, plain);
  EXPECT_EQ(a.status, b.status);
  const std::string line =
      "Warning (DualMesh_Read): the binary companion 'box.dmsh.bin' is older than its text: the "
      "text is read instead\n";
  // The warning on a line of its own after "Reading Dual mesh...", then
  // the text's run as it is without a companion.
  std::string expected = b.out;
  const std::string reading = "Reading Dual mesh...";
  size_t at = expected.find(reading);
  ASSERT_NE(at, std::string::npos);
  expected.insert(at + reading.size(), "\n" + line);
  EXPECT_TRUE(a.out == expected) << a.out;
  EXPECT_EQ(files(dir)["euler.sol"], files(plain)["euler.sol"]);
  fs::remove_all(dir);
  fs::remove_all(plain);
}

}  // namespace
