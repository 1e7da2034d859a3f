// Memory shortage under a real address-space limit (setrlimit RLIMIT_AS):
// flowrun and zonedump on a coupling too large for the plain walks (11,466
// tetrahedra, 12,658 dual points), run under every limit from "cannot even
// start" to "runs through". Each run must end by itself within seconds with
// success and no memory message, or with the status of what failed (4 a
// mesh not read, 5 no solver or an incomplete coupling) after "Not enough
// memory"; never blame a file (2), never end in a signal. Some limit must
// hit the coupling itself (read from the text: the binary companion that
// tetimport writes holds its records outside the pool while the dual mesh
// is built, so there the read is what runs out first; a run with it is
// swept too). AddressSanitizer reserves terabytes of address space, so the
// sanitizer build skips this.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runprog.h"

namespace {

struct tLimitedRun {
  int status;  // exit status, or -1 after a signal or the timeout
  std::string out;
};

// Runs program in dir under an address-space limit of kib KiB, with a few
// line feeds on standard input; killed after 30 s.
tLimitedRun RunLimited(const std::string &program, const std::vector<std::string> &args,
                       const std::string &dir, long kib) {
  std::string outPath = dir + "/limited.out", inPath = dir + "/limited.in";
  Test_WriteFile(inPath, "\n\n\n\n");
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(inPath.c_str(), O_RDONLY), out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    struct rlimit limit = {(rlim_t)kib * 1024, (rlim_t)kib * 1024};
    setrlimit(RLIMIT_AS, &limit);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  auto start = std::chrono::steady_clock::now();
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {-1, "timeout\n" + Test_ReadFile(outPath)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Test_ReadFile(outPath)};
}

bool Has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

class MemoryLimit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(Test_TempDir("memlimit"));
    auto run = [](const std::string &program, const std::vector<std::string> &args) {
      return Test_Run(program, args, *dir_, "\n", 300).status;
    };
    ok_ = run(Test_Program("boxgrid"), {"c.grid", "40", "8", "-sol", "c.sol", "1", "0", "1",
                                         "0.125", "0", "0.1", "1.4", "0"}) == 0 &&
          run(Test_Program("seedout"), {"c.grid", "c.node", "-n"}) == 1 &&
          run("/usr/bin/tetgen", {"-Q", "c.node"}) == 0 &&
          run(Test_Program("tetimport"), {"c.1.node", "c.1.ele", "c.dmsh", "-n"}) == 1 &&
          run(Test_Program("tetimport"), {"c.1.node", "c.1.ele", "b.dmsh", "-n"}) == 1;
    ok_ = ok_ && std::filesystem::remove(*dir_ + "/c.dmsh.bin") &&
          std::filesystem::exists(*dir_ + "/b.dmsh.bin");
    Test_WriteFile(*dir_ + "/c.ini", "c.grid 0 c.dmsh 0 c.sol 0 0 o.sol - s.txt - 0.001 - euler 0\n");
    Test_WriteFile(*dir_ + "/b.ini", "c.grid 0 b.dmsh 0 c.sol 0 0 p.sol - t.txt - 0.001 - euler 0\n");
    Test_WriteFile(*dir_ + "/e.ini", "c.grid 0 c.dmsh 0 c.sol 0 0 c.sol - - - 0.001 - euler 0\n");
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }

  // Sweeps the limit up from 4 MiB in steps of step KiB until a run
  // succeeds (at most to 256 MiB); checks every run; the runs' outputs.
  static std::vector<tLimitedRun> Sweep(const std::string &program,
                                        const std::vector<std::string> &args, long from,
                                        long step) {
    std::vector<tLimitedRun> runs;
    for (long kib = from; kib <= 256 * 1024; kib += step) {
      SCOPED_TRACE(testing::Message() << program << " under " << kib << " KiB");
      tLimitedRun r = RunLimited(Test_Program(program), args, *dir_, kib);
      runs.push_back(r);
      if (r.status == 127 || r.status == 126) continue;  // the loader itself could not start it
      EXPECT_NE(r.status, -1) << r.out;
      EXPECT_NE(r.status, 2) << r.out;
      if (r.status == 0) {
        EXPECT_FALSE(Has(r.out, "Not enough memory")) << r.out;
        break;
      }
      EXPECT_TRUE(r.status == 4 || r.status == 5) << r.status << "\n" << r.out;
      EXPECT_TRUE(Has(r.out, "Not enough memory")) << r.out;
      if (HasFailure()) break;
    }
    return runs;
  }

  static bool CouplingHit(const std::vector<tLimitedRun> &runs) {
    for (const tLimitedRun &r : runs)
      if (r.status == 5 && Has(r.out, "Error (DualMesh_Connect): Not enough memory to couple 11466 "
                                      "solver elements with"))
        return true;
    return false;
  }

  static std::string *dir_;
  static bool ok_;
};

std::string *MemoryLimit::dir_;
bool MemoryLimit::ok_;

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit"
#else
#define SKIP_UNDER_ASAN() (void)0
#endif

TEST_F(MemoryLimit, FlowrunEndsWithItsStatusUnderEveryLimit) {
  SKIP_UNDER_ASAN();
  ASSERT_TRUE(ok_) << "the case could not be built";
  std::vector<tLimitedRun> coarse = Sweep("flowrun", {"c.ini"}, 4096, 1024);
  ASSERT_FALSE(coarse.empty());
  ASSERT_EQ(coarse.back().status, 0) << "no limit up to 256 MiB let the run through";
  // The last MiB below success in steps of 64 KiB: the coupling's share.
  long top = 4096 + 1024 * (long)(coarse.size() - 1);
  std::vector<tLimitedRun> fine = Sweep("flowrun", {"c.ini"}, top - 2048, 64);
  EXPECT_TRUE(CouplingHit(fine)) << "no limit ran out of memory in the coupling";
}

TEST_F(MemoryLimit, FlowrunWithTheBinaryCompanionEndsWithItsStatusUnderEveryLimit) {
  SKIP_UNDER_ASAN();
  ASSERT_TRUE(ok_) << "the case could not be built";
  std::vector<tLimitedRun> coarse = Sweep("flowrun", {"b.ini"}, 4096, 1024);
  ASSERT_FALSE(coarse.empty());
  ASSERT_EQ(coarse.back().status, 0) << "no limit up to 256 MiB let the run through";
  long top = 4096 + 1024 * (long)(coarse.size() - 1);
  std::vector<tLimitedRun> fine = Sweep("flowrun", {"b.ini"}, top - 2048, 64);
  ASSERT_EQ(fine.back().status, 0);
  EXPECT_EQ(fine.back().out.find("binary companion"), std::string::npos)
      << "the run that went through read the companion: " << fine.back().out;
}

TEST_F(MemoryLimit, ZonedumpEndsWithItsStatusUnderEveryLimit) {
  SKIP_UNDER_ASAN();
  ASSERT_TRUE(ok_) << "the case could not be built";
  std::vector<tLimitedRun> coarse = Sweep("zonedump", {"e.ini", "z.plt"}, 4096, 1024);
  ASSERT_FALSE(coarse.empty());
  ASSERT_EQ(coarse.back().status, 0);
  long top = 4096 + 1024 * (long)(coarse.size() - 1);
  EXPECT_TRUE(CouplingHit(Sweep("zonedump", {"e.ini", "z.plt"}, top - 2048, 64)));
}

}  // namespace
