// A 12^3 cube through the chain (boxgrid, seedout, TetGen, tetimport,
// dualtrim, flowrun): its spacing 1/12 is no binary fraction, so TetGen
// puts flat tetrahedra between coplanar centroids, which tetimport and
// dualtrim count. With rmi 1e-3 the legacy run blew up at step 3 before the
// mend; now it runs (30 steps: the legacy time step itself grows rounding
// noise from step 70 on), and the sound physics runs 500 steps (50 under the
// sanitizers) without a blow-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "flowcase.h"
#include "geom.h"
#include "lattice.h"

namespace {

#if FLOWCHAIN_SANITIZE
const int kSoundSteps = 50;
#else
const int kSoundSteps = 500;
#endif

// The count that the programs' console line gives, or -1.
long FlatCount(const std::string &out) {
  const std::string label = "Flat tetrahedra (left out of the viscous step): ";
  size_t at = out.find(label);
  return at == std::string::npos ? -1 : strtol(out.c_str() + at + label.size(), nullptr, 10);
}

class FlatChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new tCaseDir("flowrun-flat");
    const std::string &d = dir->path;
    auto run = [&](const std::string &program, const std::vector<std::string> &args) {
      return Test_Run(program == "tetgen" ? "/usr/bin/tetgen" : Test_Program(program), args, d,
                      "\n", 300);
    };
    ok = run("boxgrid", {"cube.grid", "13", "13", "-box", "0", "1", "0", "1", "0", "1"}).status ==
             0 &&
         run("seedout", {"cube.grid", "cube.node", "-n"}).status == 1 &&
         run("tetgen", {"-Q", "cube.node"}).status == 0;
    tRunResult imported = run("tetimport", {"cube.1.node", "cube.1.ele", "cube.raw.dmsh", "-n"});
    tRunResult trimmed = run("dualtrim", {"cube.grid", "cube.raw.dmsh", "cube.dmsh", "x", "-n"});
    ok = ok && imported.status == 1 && trimmed.status == 1;
    importCount = FlatCount(imported.out);
    trimCount = FlatCount(trimmed.out);
  }
  static void TearDownTestSuite() { delete dir; }
  // flowrun on the cube, gas at rest, rmi 1e-3, stopping half a step after
  // the given steps (every tetrahedron of the lattice has the same shape,
  // so the inviscid step is the same everywhere and for every step).
  tRunResult flow(int steps, bool sound) {
    tLatticeBox box = {13, 13, 13, 0, 1, 0, 1, 0, 1, 1, 2, 3};
    tMesh *mesh = Lattice_Build(&box);
    double scale = 0;
    for (tVolElem *e = mesh->firstVol; e; e = e->next) {
      const double *v[4] = {&e->vertex[0]->x, &e->vertex[1]->x, &e->vertex[2]->x, &e->vertex[3]->x};
      double V = Geom_TetraVolume(v[0], v[1], v[2], v[3]), sum = 0, largest = 0;
      for (int l = 0; l < 4; l++) {
        const int *c = Mesh_FaceSlots[l];
        double a = Geom_TriangleArea(v[c[0]], v[c[1]], v[c[2]]);
        sum += a, largest = std::max(largest, a);
      }
      scale = std::max(scale, sound ? sum / (2 * V) : largest / V);
    }
    Mesh_Free(mesh);
    double dt = 0.85 / (std::sqrt(1.4) * scale);
    tCaseConfig c;
    c.grid = "cube.grid";
    c.dmsh = "cube.dmsh";
    c.init = "1 1 0 0 0 1 1.4";
    c.rmi = "0.001";
    c.time = std::to_string((steps + 0.5) * dt);
    if (sound) c.options = {"physics sound"};
    return Case_Run(dir->path, c, {}, 600);
  }
  static tCaseDir *dir;
  static bool ok;
  static long importCount, trimCount;
};

tCaseDir *FlatChain::dir = nullptr;
bool FlatChain::ok = false;
long FlatChain::importCount = -1, FlatChain::trimCount = -1;

TEST_F(FlatChain, TetimportAndDualtrimCountTheFlatTetrahedra) {
  ASSERT_TRUE(ok);
  printf("12^3 cube: %ld flat dual tetrahedra\n", importCount);
  EXPECT_GT(importCount, 10000);
  EXPECT_EQ(trimCount, importCount);  // none of them is an outer one
}

TEST_F(FlatChain, ViscousRunsOnItDoNotBlowUp) {
  ASSERT_TRUE(ok);
  for (bool sound : {false, true}) {
    // The legacy time step is unstable inside 3-D lattices: here the gas at
    // rest blows up near step 69 even without viscosity. Flat elements made
    // it blow up at step 2, so 30 steps show the mend.
    int steps = sound ? kSoundSteps : 30;
    tRunResult r = flow(steps, sound);
    SCOPED_TRACE(sound ? "sound" : "legacy");
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_EQ(Case_Lines(Test_ReadFile(dir->path + "/conv.txt")).size(), (size_t)steps + 1);
    std::vector<tPrim> end = Case_ReadSol(dir->path + "/res.sol");
    ASSERT_EQ(end.size(), 12u * 12 * 12 * 6);
    double worst = 0;
    for (const tPrim &w : end)
      worst = std::max({worst, std::fabs(w[0] - 1), std::fabs(w[1]), std::fabs(w[4] - 1)});
    printf("%s physics, %d steps with rmi 1e-3: largest departure from rest %.3g\n",
           sound ? "Sound" : "Legacy", steps, worst);
    EXPECT_LT(worst, 1e-6);
  }
}

}  // namespace
