// Mesh_Read through the block token reader against the literal token-by-
// token path on the same files: the same console output (counts, progress
// bar, error lines), the same outcome, every coordinate and state bit for
// bit, and both streams left at the same place. The files are a lattice
// of a few hundred KiB (many 64 KiB blocks) with full-precision
// coordinates and random states, and every variant of oddtext.h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "lattice.h"
#include "mesh_checks.h"
#include "oddtext.h"
#include "tokenblock.h"
#include "valuebits.h"

namespace {

struct tOutcome {
  std::string console, mesh;  // mesh: "none" when the read failed
  long gridAt, solAt;         // where the streams were left
};

tOutcome readWith(bool literal, const std::string &grid, const std::string *sol) {
  int was = TokenBlock_SetLiteral(literal);
  FILE *g = StreamOf(grid);
  FILE *s = sol ? StreamOf(*sol) : nullptr;
  tMesh *mesh = nullptr;
  tOutcome o;
  o.console = Captured([&] { mesh = Mesh_Read(g, s); });
  TokenBlock_SetLiteral(was);
  o.mesh = mesh ? MeshBits(mesh) : "none";
  o.gridAt = ftell(g);
  o.solAt = s ? ftell(s) : -1;
  Mesh_Free(mesh);
  fclose(g);
  if (s) fclose(s);
  return o;
}

void expectSamePaths(const std::string &grid, const std::string *sol, const std::string &what) {
  tOutcome literal = readWith(true, grid, sol), fast = readWith(false, grid, sol);
  EXPECT_EQ(fast.console, literal.console) << what;
  EXPECT_TRUE(fast.mesh == literal.mesh) << what << ": the meshes differ";
  EXPECT_EQ(fast.gridAt, literal.gridAt) << what;
  EXPECT_EQ(fast.solAt, literal.solAt) << what;
}

// A 14^3 lattice with coordinates of 17 digits and random states.
struct tFiles {
  std::string grid, sol;
};

tFiles latticeFiles() {
  tLatticeBox box = {14, 14, 14, 0, 1.0 / 3, -0.7, 0.7, 1e-3, 2e-3, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-10, 10);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) e->rho = u(g), e->v1 = u(g), e->p = u(g);
  mesh->kappa = 1.4;
  FILE *gf = tmpfile(), *sf = tmpfile();
  Captured([&] { Mesh_Write(mesh, gf, sf); });
  tFiles f{ContentOf(gf), ContentOf(sf)};
  fclose(gf);
  fclose(sf);
  Mesh_Free(mesh);
  // Full-precision coordinates: every point line rewritten with %.17g.
  std::string out;
  size_t at = 0;
  for (int line = 0; at < f.grid.size(); line++) {
    size_t end = f.grid.find('\n', at);
    std::string l = f.grid.substr(at, end - at);
    if (line >= 3 && line < 3 + 14 * 14 * 14) {
      double x, y, z;
      sscanf(l.c_str(), "%lf %lf %lf", &x, &y, &z);
      char text[96];
      snprintf(text, sizeof text, "%.17g %.17g %.17g", x * (1 + 1e-9), y * std::sqrt(2.0), z);
      l = text;
    }
    out += l + "\n";
    at = end + 1;
  }
  f.grid = out;
  return f;
}

TEST(MeshReadBlocks, GridVariantsReadAsOnTheLiteralPath) {
  tFiles f = latticeFiles();
  ASSERT_GT(f.grid.size(), 4u * TOKENBLOCK_BYTES);
  for (const tOddText &v : Test_OddTexts(f.grid)) {
    expectSamePaths(v.text, nullptr, "grid alone, " + v.name);
    expectSamePaths(v.text, &f.sol, "grid with sol, " + v.name);
  }
}

// A .sol read onto a mesh already read (Mesh_ReadSolution, the exporters'
// series): console, outcome, states and stream position.
tOutcome solutionWith(bool literal, const std::string &grid, const std::string &sol) {
  FILE *g = StreamOf(grid);
  tMesh *mesh = nullptr;
  Captured([&] { mesh = Mesh_Read(g, nullptr); });
  fclose(g);
  int was = TokenBlock_SetLiteral(literal);
  FILE *s = StreamOf(sol);
  bool ok = false;
  tOutcome o;
  o.console = Captured([&] { ok = Mesh_ReadSolution(mesh, s); });
  TokenBlock_SetLiteral(was);
  o.mesh = ok ? MeshBits(mesh) : "none";
  o.gridAt = -1;
  o.solAt = ftell(s);
  Mesh_Free(mesh);
  fclose(s);
  return o;
}

TEST(MeshReadBlocks, SolutionVariantsReadAsOnTheLiteralPath) {
  tFiles f = latticeFiles();
  for (const tOddText &v : Test_OddTexts(f.sol)) {
    expectSamePaths(f.grid, &v.text, "sol, " + v.name);
    tOutcome literal = solutionWith(true, f.grid, v.text), fast = solutionWith(false, f.grid, v.text);
    EXPECT_EQ(fast.console, literal.console) << "series sol, " << v.name;
    EXPECT_TRUE(fast.mesh == literal.mesh) << "series sol, " << v.name;
    EXPECT_EQ(fast.solAt, literal.solAt) << "series sol, " << v.name;
  }
}

TEST(MeshReadBlocks, SmallAndBrokenFilesReadAsOnTheLiteralPath) {
  const std::string sol = TwoTetSol();
  const std::string grids[] = {
      TwoTetGrid(),
      "",
      "0\n",
      "5\n2\n6\n0 0 0\n1 0 0\n",
      "5\n2\n6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n1 2 3 9\n2 3 4 5\n",
      "-5\n2\n6\n",
      "5\n2\n99999999\n0 0 0\n",
  };
  for (const std::string &grid : grids) {
    expectSamePaths(grid, nullptr, "grid '" + grid + "'");
    expectSamePaths(grid, &sol, "grid '" + grid + "' with sol");
  }
}

}  // namespace
