// Fixtures of the facetout, seedout and axisprobe tests: a temporary working
// directory, lattice .grid/.sol files written with the library, small
// hand-written grids, and a reader of TetGen .node/.face records.
#ifndef TESTS_CONVERTERS_GRIDFIXTURE_H
#define TESTS_CONVERTERS_GRIDFIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lattice.h"
#include "mesh.h"
#include "runprog.h"

// Console output of f() (kept out of the test log).
template <class F>
std::string Quietly(F f) {
  return Test_CaptureStdout([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

// A test with its own working directory, removed afterwards.
class ConverterTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override { dir = Test_TempDir("h6a"); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  std::string read(const std::string &name) const { return Test_ReadFile(path(name)); }
  void write(const std::string &name, const std::string &text) const {
    Test_WriteFile(path(name), text);
  }
};

// Writes mesh to grid (and sol when given) in the library's formats.
inline void WriteMesh(tMesh *mesh, const std::string &grid, const std::string &sol = "") {
  FILE *g = fopen(grid.c_str(), "w");
  FILE *s = sol.empty() ? nullptr : fopen(sol.c_str(), "w");
  ASSERT_NE(g, nullptr);
  Quietly([&] { Mesh_Write(mesh, g, s); });
  fclose(g);
  if (s) fclose(s);
}

// A box lattice of nx * ny * nz points on the unit cube, sides 1, 2 and 3.
inline tMesh *BoxLattice(int nx, int ny, int nz) {
  tLatticeBox box{nx, ny, nz, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1, 2, 3};
  tMesh *mesh = nullptr;
  Quietly([&] { mesh = Lattice_Build(&box); });
  return mesh;
}

// One tetrahedron (0,0,0) (1,0,0) (0,1,0) (0,0,1) with its four faces as
// boundary triangles of sides 1 to 4.
inline const char *kOneTetGrid =
    "4 1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n1 2 3 1\n1 2 4 2\n1 3 4 3\n2 3 4 4\n";

// Records of a TetGen .node, .face or .ele file: the header values, then one
// vector of numbers per record line; '#' starts a comment.
struct tTetGenFile {
  std::vector<double> header;
  std::vector<std::vector<double>> records;
};

inline tTetGenFile ReadTetGen(const std::string &file) {
  tTetGenFile t;
  std::ifstream in(file);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<double> values;
    double v;
    while (words >> v) values.push_back(v);
    if (values.empty()) continue;
    if (first) t.header = values;
    else t.records.push_back(values);
    first = false;
  }
  return t;
}

inline bool HaveTetGen() { return Test_FileExists("/usr/bin/tetgen"); }

// /dev/full as the device whose writes fail (a test elsewhere that deletes
// a file it could not write may have replaced it by a plain file).
inline bool HaveFullDevice() {
  struct stat st;
  return stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}

#endif
