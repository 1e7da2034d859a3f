// Fixtures of the gmshimport tests: a working directory per test, runs of
// the program, a reader of the .grid it writes, and the elements of a .grid
// as sets of corner positions (so that a mesh can be compared with what a
// .msh file described, whatever the numbering).
#ifndef TESTS_GMSHIMPORT_MSHCASE_H
#define TESTS_GMSHIMPORT_MSHCASE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gridtext.h"
#include "runprog.h"

// An element as the sorted positions of its corners (and its side).
typedef std::vector<tXyz> tCorners;

inline std::multiset<tCorners> Grid_Tets(const tGridText &g) {
  std::multiset<tCorners> out;
  for (const auto &t : g.tets) {
    tCorners c;
    for (int k : t) c.push_back(g.points.at(k - 1));
    std::sort(c.begin(), c.end());
    out.insert(c);
  }
  return out;
}

inline std::multiset<std::pair<tCorners, int>> Grid_Tris(const tGridText &g) {
  std::multiset<std::pair<tCorners, int>> out;
  for (const auto &t : g.tris) {
    tCorners c;
    for (int k = 0; k < 3; k++) c.push_back(g.points.at(t[k] - 1));
    std::sort(c.begin(), c.end());
    out.insert({c, t[3]});
  }
  return out;
}

// The console text as it stands on a terminal after the progress bars have
// rubbed themselves out: each backspace takes back the byte before it.
inline std::string Console_Plain(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c != '\b') {
      out += c;
    } else if (!out.empty()) {
      out.pop_back();
    }
  }
  return out;
}

class GmshImportTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override { dir = Test_TempDir("h8-gmshimport"); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  void write(const std::string &name, const std::string &text) const {
    Test_WriteFile(path(name), text);
  }
  std::string read(const std::string &name) const { return Test_ReadFile(path(name)); }
  bool exists(const std::string &name) const { return Test_FileExists(path(name)); }
  // gmshimport with args in the working directory; out holds the plain console.
  tRunResult import(const std::vector<std::string> &args) {
    tRunResult r = Test_Run(Test_Program("gmshimport"), args, dir, "", 120);
    r.out = Console_Plain(r.out);
    return r;
  }
};

#endif
