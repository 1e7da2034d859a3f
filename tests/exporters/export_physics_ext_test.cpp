// The exporters' boundary values come from the physics as flowrun's
// start-up attaches it: for a viscous, heat-conducting run of the sound
// physics, the outlet and symmetry points (whose velocity and energy the
// boundary sweeps move under the run's coefficients) hold the values of
// flowrun's own boundary pass for the same state, bit for bit. Attached
// with coefficients 0 instead, they would not: the sweeps would not run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "export_load.h"
#include "../flowrun/flowcase.h"
#include "physics.h"
#include "viscstep.h"

namespace {

// A 6 x 4 x 3 channel: inlet x min, outlet x max, symmetry at z (side 4),
// walls at y; a state that varies in every cell.
tCaseMesh SymmetryChannel(const std::string &dir) {
  tLatticeBox box = {6, 4, 3, 0.0, 1.25, 0.0, 0.75, 0.0, 0.5, 1, 2, 3};
  auto init = [](const tXyz &c) {
    return tPrim{1 + 0.2 * std::sin(3 * c[0] + c[1]), 0.3 + 0.1 * std::sin(7 * c[1]),
                 0.2 * std::cos(3 * c[0]) * c[2], -0.15 * std::sin(c[0] + 2 * c[1]),
                 1 + 0.1 * std::cos(2 * c[0] * c[2])};
  };
  auto mark = [](tMesh *mesh) {
    for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
      double z = t->vertex[0]->z;
      if ((z == 0.0 || z == 0.5) && t->vertex[1]->z == z && t->vertex[2]->z == z) t->side = 4;
    }
  };
  return Case_MakeMesh(box, dir, "channel", 1.4, init, mark);
}

// The states of the points of outlet and symmetry records, in record order.
std::vector<double> FreeRows(const tExport &e, int *count) {
  std::vector<double> q;
  *count = 0;
  for (const tAvgInfo *r = e.dual->avgInfos; r; r = r->next) {
    if (!r->point || r->bcSide < 1 || r->bcSide > e.solver->maxSide) continue;
    uint8_t kind = e.solver->sides[r->bcSide - 1].kind;
    if (kind != SIDE_OUTLET && kind != SIDE_SYMMETRY) continue;
    q.insert(q.end(), r->point->q, r->point->q + 5);
    (*count)++;
  }
  return q;
}

// The boundary pass of a step attached with choice, on e's state.
std::vector<double> PassOf(const tExport &e, const tPhysicsChoice &choice, int *count) {
  const char *failed;
  tViscStep *visc = Physics_Attach(e.solver, e.dual, &choice, PHYSICS_STEPS, nullptr, nullptr, &failed);
  EXPECT_NE(visc, nullptr);
  std::vector<double> out;
  if (!visc) return out;
  ViscStep_ToDual(visc);
  ViscStep_SetBoundaryPoints(visc);
  out = FreeRows(e, count);
  ViscStep_Free(visc);
  return out;
}

}  // namespace

TEST(ExportPhysics, BoundaryValuesAreThoseOfFlowrunsAttachment) {
  tCaseDir dir("export-physics");
  tCaseMesh m = SymmetryChannel(dir.path);
  ASSERT_FALSE(m.dmsh.empty());
  tCaseConfig c = Case_Config(m, true);
  c.out = m.sol;  // the exporters read the state of entry 8
  c.rmi = "0.02";
  c.heatCond = "0.05";
  c.time = "1";
  c.integrator = "ec";
  c.sides = {"1 inlet fixed 1 0.3 0 0 1", "2 outlet physical 1 0 0 0 1", "4 symmetry"};
  c.options = {"physics sound"};
  std::string path = dir.path + "/run.ini";
  Test_WriteFile(path, c.text());
  tExport e;
  int code = -1;
  struct tArgs {
    const std::string *path;
    tExport *e;
    int *code;
  } args{&path, &e, &code};
  Test_CaptureStdout(
      [](void *a) {
        tArgs *t = (tArgs *)a;
        *t->code = Export_Load(fopen(t->path->c_str(), "rb"), t->e);
      },
      &args);
  ASSERT_EQ(code, EXPORT_OK);
  int exported = 0, flowrun = 0, bare = 0;
  std::vector<double> got = FreeRows(e, &exported);
  ASSERT_GT(exported, 10);
  tPhysicsChoice choice = {PHYSICS_SOUND, 1, 0.02, 0.05, Scheme_Defaults(), PHYSICS_EXPLICIT, {}};
  std::vector<double> want = PassOf(e, choice, &flowrun);
  ASSERT_EQ(flowrun, exported);
  ASSERT_EQ(want.size(), got.size());
  EXPECT_EQ(memcmp(want.data(), got.data(), got.size() * sizeof(double)), 0);
  // The coefficients matter: without them the sweeps leave the means.
  tPhysicsChoice none = {PHYSICS_SOUND, 1, 0.0, 0.0, Scheme_Defaults(), PHYSICS_EXPLICIT, {}};
  std::vector<double> means = PassOf(e, none, &bare);
  ASSERT_EQ(means.size(), got.size());
  size_t moved = 0;
  for (size_t k = 0; k < got.size(); k++) moved += means[k] != got[k];
  EXPECT_GT(moved, got.size() / 10);
}
