// The MPI benchmark script in its quick mode, so that it cannot rot: it runs
// to its two tables (viscous, inviscid) with a row for plain flowrun and
// for each process count, every time and memory figure a positive number.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "runprog.h"

namespace {

// The words of the rows after the table header that follows title.
std::vector<std::vector<std::string>> rowsAfter(const std::string &out, const std::string &title) {
  std::vector<std::vector<std::string>> rows;
  size_t at = out.find(title);
  if (at == std::string::npos) return rows;
  std::stringstream lines(out.substr(at));
  std::string l;
  std::getline(lines, l);  // the title
  std::getline(lines, l);  // the header
  while (std::getline(lines, l) && !l.empty()) {
    std::stringstream words(l);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(MpiBench, QuickModeRunsToItsTables) {
#ifndef FLOWCHAIN_MPIRUN
  GTEST_SKIP() << "flowrun was built without MPI";
#endif
  std::string script = Test_SourcePath("bench/mpi_bench.sh");
  tRunResult r =
      Test_Run("/bin/bash", {script, "--quick", "--bin", FLOWCHAIN_BIN_DIR}, "", "", 900);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char *title : {"viscous (legacy", "inviscid (legacy"}) {
    std::vector<std::vector<std::string>> rows = rowsAfter(r.out, title);
    ASSERT_EQ(rows.size(), 3u) << title << "\n" << r.out;
    EXPECT_EQ(rows[0][0], "plain");
    EXPECT_EQ(rows[1][0], "1");
    EXPECT_EQ(rows[2][0], "2");
    for (const auto &row : rows) {
      ASSERT_EQ(row.size(), 9u) << r.out;  // the range is one word
      for (size_t k : {1, 2, 4, 5, 6, 7}) EXPECT_GT(atof(row[k].c_str()), 0.0) << row[k];
      if (row[0] == "2") {
        EXPECT_GT(atof(row[8].c_str()), 0.0) << "the other process's memory";
      }
    }
  }
}
