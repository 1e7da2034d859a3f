// The peer benchmark script in its quick mode, so that it cannot rot: it
// runs to its tables (per-step figures, start-up by cores, the summary with
// the traffic floors, the speed-up on threads) with a row per grid or mode, flowrun's figures are positive numbers, and the peer's columns
// are filled exactly when the peer is installed (the test installs nothing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runprog.h"

namespace {

std::vector<std::string> cellsOf(const std::string &row) {
  std::vector<std::string> cells;
  std::stringstream in(row);
  for (std::string cell; std::getline(in, cell, '|');) {
    size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  return cells;  // cells[0] is the text before the first bar
}

// The rows of the table whose header starts at header, up to the blank line.
std::vector<std::string> tableRows(const std::string &out, size_t header) {
  std::vector<std::string> rows;
  std::stringstream lines(out.substr(header));
  std::string l;
  std::getline(lines, l);  // the header
  std::getline(lines, l);  // the rule
  while (std::getline(lines, l) && l.compare(0, 2, "| ") == 0) rows.push_back(l);
  return rows;
}

TEST(PeerBench, QuickModeRunsToItsTables) {
#if FLOWCHAIN_SANITIZE
  GTEST_SKIP() << "a benchmark of the optimised build";  // 35 s of the sanitizer build's tests
#endif
  std::string script = Test_SourcePath("bench/peer_bench.sh");
  tRunResult r = Test_Run("/bin/bash", {script, "--quick", "--no-install", "--bin", FLOWCHAIN_BIN_DIR},
                          "", "", 900);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  bool peer = system("command -v rhoCentralFoam >/dev/null 2>&1 && test -x /usr/bin/time") == 0;
  EXPECT_EQ(r.out.find("peer columns skipped") == std::string::npos, peer) << r.out;
  size_t header = r.out.find("| cells | threads | peer as shipped |");
  ASSERT_NE(header, std::string::npos) << r.out;
  // flowrun takes -j: a row for one thread and, where two processors are
  // there, one for two, per grid; the peer runs on one core only.
  std::vector<std::string> rows = tableRows(r.out, header);
  ASSERT_TRUE(rows.size() == 2u || rows.size() == 4u) << r.out;
  for (const std::string &row : rows) {
    std::vector<std::string> c = cellsOf(row);
    ASSERT_EQ(c.size(), 15u) << row;
    EXPECT_GT(atol(c[1].c_str()), 1000) << row;  // cells
    EXPECT_TRUE(c[2] == "1" || c[2] == "2") << row;
    EXPECT_GT(atof(c[5].c_str()), 0.0) << row;   // flowrun inviscid
    EXPECT_GT(atof(c[6].c_str()), 0.0) << row;   // flowrun viscous, legacy
    EXPECT_GT(atof(c[7].c_str()), 0.0) << row;   // flowrun viscous, sound
    EXPECT_GT(atof(c[8].c_str()), 0.0) << row;   // sound / legacy
    EXPECT_GT(atof(c[14].c_str()), 0.0) << row;  // the sound run's start-up
    EXPECT_EQ(c[3] == "-", !peer || c[2] != "1") << row;
    if (peer) {
      EXPECT_GT(atof(c[9].c_str()), 0.0) << row;
    }
  }
  // The start-up by cores: one and two cores in the quick mode, and one
  // core from the text (the .dmsh's binary companion set aside).
  size_t starts = r.out.find("| cells | 1 core | 2 cores |");
  ASSERT_NE(starts, std::string::npos) << r.out;
  std::vector<std::string> startRows = tableRows(r.out, starts);
  ASSERT_EQ(startRows.size(), 2u) << r.out;
  for (const std::string &row : startRows) {
    std::vector<std::string> c = cellsOf(row);
    ASSERT_EQ(c.size(), 8u) << row;
    EXPECT_GT(atof(c[2].c_str()), 0.0) << row;
    EXPECT_GT(atof(c[3].c_str()), 0.0) << row;
    EXPECT_EQ(c[4], "-") << row;
    EXPECT_GT(atof(c[6].c_str()), 0.0) << row;  // one core from the text
    EXPECT_EQ(c[7] == "-", !peer) << row;
  }
  // The summary of the largest grid: every mode (second order too) with its
  // traffic floor where traffic_bench was built, the start-up and memory.
  size_t summary = r.out.find("| mode | peer tuned | flowrun | flowrun / peer | traffic floor |");
  ASSERT_NE(summary, std::string::npos) << r.out;
  std::vector<std::string> modes = tableRows(r.out, summary);
  ASSERT_EQ(modes.size(), 6u) << r.out;
  bool floors = system((std::string("test -x ") + FLOWCHAIN_BIN_DIR + "/traffic_bench").c_str()) == 0;
  for (size_t k = 0; k < 4; k++) {
    std::vector<std::string> c = cellsOf(modes[k]);
    ASSERT_EQ(c.size(), 7u) << modes[k];
    EXPECT_GT(atof(c[3].c_str()), 0.0) << modes[k];  // flowrun
    EXPECT_EQ(c[2] == "-", !peer) << modes[k];
    EXPECT_EQ(atof(c[5].c_str()) > 0.0, floors) << modes[k];
  }
  EXPECT_NE(modes[3].find("order 2"), std::string::npos) << modes[3];
  EXPECT_NE(modes[4].find("start-up"), std::string::npos) << modes[4];
  EXPECT_NE(modes[5].find("peak MB"), std::string::npos) << modes[5];
  if (rows.size() == 4u) {
    size_t speedup = r.out.find("| mode | 1 thread | 2 threads | speed-up |");
    ASSERT_NE(speedup, std::string::npos) << r.out;
    EXPECT_EQ(tableRows(r.out, speedup).size(), 4u) << r.out;
  }
  // The dual meshes were checked for flat tetrahedra.
  EXPECT_NE(r.out.find("lattice l17x5: 1536 cells; dual mesh: elements"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" flat 0 (q < 1e-3)"), std::string::npos) << r.out;
}

}  // namespace
