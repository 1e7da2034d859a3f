// plateprobe: its Blasius solution against the published values, and the
// program on a lattice whose cells hold Blasius's layer exactly (the skin
// friction and the profile it finds are Blasius's to the fit's accuracy,
// the edge velocity U), and on the same layer at 1.03 U (what it finds is
// relative to the edge), with its refusals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "blasius.h"
#include "lattice.h"
#include "mesh.h"
#include "runprog.h"

namespace {

// Howarth's f''(0) = 0.33206 and f'(5) = 0.99155, as tabulated in White,
// Viscous Fluid Flow (3rd ed., table 4-1); the layer's 99% height 4.91.
TEST(Blasius, MatchesThePublishedSolution) {
  tBlasius b;
  Blasius_Solve(&b);
  EXPECT_NEAR(b.wallShear, 0.33206, 2e-5);
  EXPECT_NEAR(Blasius_Velocity(&b, 5.0), 0.99155, 2e-5);
  EXPECT_NEAR(Blasius_Velocity(&b, 4.91), 0.99, 1e-3);
  EXPECT_NEAR(Blasius_Velocity(&b, 1.0), 0.32979, 2e-5);
  EXPECT_EQ(Blasius_Velocity(&b, -1.0), 0.0);
  EXPECT_EQ(Blasius_Velocity(&b, 50.0), 1.0);
  EXPECT_NEAR(Blasius_Friction(&b, 1e4), 0.00664, 2e-4 * 0.00664);
}

const double kU = 0.3, kMu = 1.5e-5;  // rho 1: Re_x = 20000 x

// A lattice over x 0.05..0.3, y 0..0.03, z 0..0.01 whose cells hold u =
// faster U f'(eta) at their centroids (eta for that speed), as grid.grid
// and sol.sol in dir.
void WriteLayer(const std::string &dir, double faster = 1.0) {
  tLatticeBox box = {26, 31, 2, 0.05, 0.3, 0.0, 0.03, 0.0, 0.01, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
  tBlasius b;
  Blasius_Solve(&b);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    double x = 0, y = 0;
    for (int k = 0; k < 4; k++) x += 0.25 * e->vertex[k]->x, y += 0.25 * e->vertex[k]->y;
    double U = faster * kU;
    e->v1 = U * Blasius_Velocity(&b, y * std::sqrt(U / (kMu * x)));
  }
  FILE *g = fopen((dir + "/grid.grid").c_str(), "wb"), *s = fopen((dir + "/sol.sol").c_str(), "wb");
  ASSERT_TRUE(g && s);
  Mesh_Write(mesh, g, s);
  fclose(g);
  fclose(s);
  Mesh_Free(mesh);
}

// The rows of a friction file: x, Re_x, cf, blasius, ratio, U_e / U.
std::vector<std::array<double, 6>> FrictionRows(const std::string &text) {
  std::vector<std::array<double, 6>> rows;
  for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();
       at = text.find('\n', at + 1)) {
    std::array<double, 6> r;
    if (sscanf(text.c_str() + at + 1, "%lf %lf %lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3], &r[4],
               &r[5]) == 6)
      rows.push_back(r);
  }
  return rows;
}

tRunResult Probe(const std::string &dir, const std::vector<std::string> &args) {
  return Test_Run(Test_Program("plateprobe"), args, dir, "", 60);
}

TEST(Plateprobe, FindsBlasiussFrictionAndProfileInBlasiussLayer) {
  std::string dir = Test_TempDir("plateprobe");
  WriteLayer(dir);
  tRunResult f = Probe(dir, {"friction", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.1",
                             "0.28", "6", "cf.dat"});
  ASSERT_EQ(f.status, 0) << f.out;
  std::string cf = Test_ReadFile(dir + "/cf.dat");
  ASSERT_EQ(cf.rfind("# x Re_x cf blasius ratio U_e/U\n", 0), 0u) << cf;
  std::vector<std::array<double, 6>> rows = FrictionRows(cf);
  for (const std::array<double, 6> &r : rows) {
    EXPECT_NEAR(r[5], 1.0, 5e-5);  // the layer's edge at U
    EXPECT_NEAR(r[1], 20000 * r[0], 5e-5 * r[1]);
    // The lattice's lowest centroids lie at eta 0.3 to 0.7: the fit's form
    // holds to some 1% there.
    EXPECT_NEAR(r[4], 1.0, 0.015) << "x " << r[0];
  }
  EXPECT_EQ(rows.size(), 6u);
  EXPECT_NE(f.out.find("Skin friction over Blasius's: "), std::string::npos) << f.out;
  tRunResult p = Probe(dir, {"profile", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.2", "u.dat"});
  ASSERT_EQ(p.status, 0) << p.out;
  EXPECT_NE(p.out.find("Velocity profile at x = 0.2 (Re_x 4000, U_e/U 1.0000)"), std::string::npos)
      << p.out;
  double worst = -1;
  ASSERT_EQ(sscanf(p.out.substr(p.out.find("Blasius's ")).c_str(), "Blasius's %lf", &worst), 1);
  // The cells lie within 2% of the station: their own x's eta, exact.
  EXPECT_LT(worst, 1e-6);
  std::filesystem::remove_all(dir);
}

// The layer of a stream 3% faster than the U the probe is told: the edge
// velocity it finds is 1.03 U, the friction and profile Blasius's for it.
TEST(Plateprobe, MeasuresAgainstTheLayersEdgeVelocity) {
  std::string dir = Test_TempDir("plateprobe-edge");
  WriteLayer(dir, 1.03);
  tRunResult f = Probe(dir, {"friction", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.1",
                             "0.28", "3", "cf.dat"});
  ASSERT_EQ(f.status, 0) << f.out;
  std::vector<std::array<double, 6>> rows = FrictionRows(Test_ReadFile(dir + "/cf.dat"));
  EXPECT_EQ(rows.size(), 3u);
  for (const std::array<double, 6> &r : rows) {
    EXPECT_NEAR(r[5], 1.03, 5e-5);
    EXPECT_NEAR(r[1], 1.03 * 20000 * r[0], 5e-5 * r[1]);
    EXPECT_NEAR(r[4], 1.0, 0.015) << "x " << r[0];
  }
  tRunResult p = Probe(dir, {"profile", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.2", "u.dat"});
  ASSERT_EQ(p.status, 0) << p.out;
  EXPECT_NE(p.out.find("U_e/U 1.0300"), std::string::npos) << p.out;
  std::filesystem::remove_all(dir);
}

TEST(Plateprobe, RefusesWhatItCannotDo) {
  std::string dir = Test_TempDir("plateprobe-errors");
  WriteLayer(dir);
  struct {
    std::vector<std::string> args;
    int status;
    const char *says;
  } const rows[] = {
      {{}, 1, "Syntax: plateprobe friction"},
      {{"friction", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.1", "0.28", "6"}, 1, "Syntax"},
      {{"profile", "grid.grid", "sol.sol", "0.3", "1", "-1", "0.2", "u.dat"}, 1,
       "Error: mu must be above 0, got '-1'"},
      {{"friction", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.2", "0.1", "6", "cf.dat"}, 1,
       "Error: need x0 < x1"},
      {{"profile", "absent.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.2", "u.dat"}, 2,
       "Error: Can't open file 'absent.grid'"},
      {{"profile", "sol.sol", "grid.grid", "0.3", "1", "1.5e-5", "0.2", "u.dat"}, 3,
       "Error: Can't read the mesh and solution"},
      {{"profile", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.5", "u.dat"}, 4,
       "Error: no cell above the plate within 2% of x = 0.5"},
      {{"friction", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.2", "0.4", "4", "cf.dat"}, 4,
       "Error: no cell above the plate between x = 0.3 and 0.35"},
      {{"profile", "grid.grid", "sol.sol", "0.3", "1", "1.5e-5", "0.2", "no/such/u.dat"}, 2,
       "Error: Can't create file 'no/such/u.dat'"},
  };
  for (const auto &row : rows) {
    tRunResult r = Probe(dir, row.args);
    EXPECT_EQ(r.status, row.status) << row.says << "\n" << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
  }
  EXPECT_FALSE(Test_FileExists(dir + "/cf.dat"));
  std::filesystem::remove_all(dir);
}

}  // namespace
