// The part files' MPI benchmark in its quick mode, so that it cannot rot:
// it runs to its table, a row per process count and way (parts sent, part
// files read), every time and memory figure a positive number and the split
// measured for the part files; the machine's load, the halo's share (none
// in one process, some in two) and the share of the step in exchanges.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runprog.h"

TEST(MpiPartsBench, QuickModeRunsToItsTable) {
#ifndef FLOWCHAIN_MPIRUN
  GTEST_SKIP() << "flowrun was built without MPI";
#endif
  std::string script = Test_SourcePath("bench/mpi_parts_bench.sh");
  tRunResult r =
      Test_Run("/bin/bash", {script, "--quick", "--bin", FLOWCHAIN_BIN_DIR}, "", "", 900);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  size_t at = r.out.find("legacy (euler, -j 1 per process): one process, start-up ");
  ASSERT_NE(at, std::string::npos) << r.out;
  std::stringstream lines(r.out.substr(at));
  std::string l;
  std::getline(lines, l);  // the title
  std::getline(lines, l);  // the header
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, l) && !l.empty()) {
    std::stringstream words(l);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 4u) << r.out;
  const char *expected[4][2] = {{"1", "sent"}, {"2", "sent"}, {"1", "files"}, {"2", "files"}};
  for (size_t k = 0; k < rows.size(); k++) {
    const std::vector<std::string> &row = rows[k];
    ASSERT_EQ(row.size(), 16u) << l;  // the range is one word
    EXPECT_EQ(row[0], expected[k][0]);
    EXPECT_EQ(row[1], expected[k][1]);
    for (size_t c : {4, 5, 7, 8, 9, 10, 11, 12})
      EXPECT_GT(atof(row[c].c_str()), 0.0) << "column " << c << " of " << row[0] << " " << row[1];
    EXPECT_GE(atof(row[13].c_str()), 0.0) << "the load";
    double halo = atof(row[14].c_str()), exchange = atof(row[15].c_str());
    if (row[0] == "1") EXPECT_EQ(halo, 0.0) << row[1];
    else EXPECT_GT(halo, 0.0) << row[1];
    EXPECT_GE(exchange, 0.0);
    EXPECT_LT(exchange, 1.0);
    if (row[1] == "files") {
      EXPECT_GT(atof(row[2].c_str()), 0.0) << "the split's time";
      EXPECT_GT(atof(row[3].c_str()), 0.0) << "the split's memory";
    }
  }
}
