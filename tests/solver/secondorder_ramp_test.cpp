// The Mach 2 ramp of the user guide (examples/ramp/ramp.geo, meshed by
// gmsh, read through gmshimport), inviscid, marched by the library alone
// (ec, the sound physics' time step) to a steady state in either order: the
// oblique shock's 10-90% width normal to it in second order at most half of
// first order's, and the plateau behind it within 0.2% of p2/p1 = 1.7066.
//
// The width is the area of the cells whose pressure lies between 10% and
// 90% of the jump, over the length of shock they lie along: the mean width
// of the transition normal to the shock, whatever the cells' shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "console.h"
#include "flowsetup.h"
#include "gmshgrid.h"
#include "linrecon.h"
#include "solvertest.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kRatio = 1.7066;                 // p2/p1 at Mach 2, 10 degrees
const double kShock = 39.31 * kPi / 180;      // its shock angle
const double kRamp = 10 * kPi / 180;
const double kCell = 0.05;                    // the guide's cell size
const double kEndTime = 1.5;                  // the flow has passed the ramp twice

struct tRamp {
  bool ok = false;
  double width = 0, plateau = 0;
  int behind = 0, steps = 0;
  uint64_t fallbacks = 0;
};

tMesh *RampMesh(const std::string &dir) {
  return Test_GmshMesh(dir, Test_SourcePath("examples/ramp/ramp.geo"),
                       {"-setnumber", "lc", std::to_string(kCell), "-format", "msh22"});
}

// Distance of x, y behind the shock line from the ramp's foot (negative
// upstream) and along it.
double Behind(double x, double y) { return x * std::sin(kShock) - y * std::cos(kShock); }
double Along(double x, double y) { return x * std::cos(kShock) + y * std::sin(kShock); }

tRamp March(int order) {
  tRamp r;
  std::string dir = Test_TempDir("secondorder-ramp");
  tMesh *m = RampMesh(dir);
  std::filesystem::remove_all(dir);
  if (!m) return r;
  tBoundSide *sides = Test_RampFlow(m);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.85, Solver_StepEulerCauchy); });
  if (!s || (order == 2 && !LinRecon_Attach(s))) return r;
  Solver_UseFaceSumScale(s);
  s->target = kEndTime;
  Capture([&] {
    while (std::fabs(s->time - s->target) >= 1e-20 && r.steps < 20000) {
      Solver_Step(s);
      r.steps++;
    }
  });
  double transition = 0, p = 0;
  for (uint32_t k = 0; k < s->nElems; k++) {
    double c[3];
    Centroid(s->elems[k].elem, c);
    double level = (PressureOf(s->elems[k].state, 1.4) - 1) / (kRatio - 1);
    double along = Along(c[0], c[1]), behind = Behind(c[0], c[1]);
    // The shock from 0.3 to 0.9 along it (clear of the foot and the outlet).
    if (along > 0.3 && along < 0.9 && std::fabs(behind) < 0.3 && level > 0.1 && level < 0.9)
      transition += 1 / s->elems[k].invVol;
    // The plateau: clear of the ramp and of the shock by two cells.
    if (c[0] > 0.4 && c[0] < 0.9 && c[1] > c[0] * std::tan(kRamp) + 2 * kCell &&
        behind > 2 * kCell) {
      p += level * (kRatio - 1) + 1;
      r.behind++;
    }
  }
  r.width = transition / kCell / 0.6;  // the slab is one cell (kCell) thick
  r.plateau = r.behind ? p / r.behind : 0;
  r.fallbacks = LinRecon_Fallbacks(s);
  r.ok = true;
  Mesh_Free(m);
  return r;
}

}  // namespace

TEST(SecondOrderRamp, ShockIsAtMostHalfAsWideAndThePlateauKeepsItsPressure) {
  tRamp first = March(1), second = March(2);
  ASSERT_TRUE(first.ok && second.ok) << "gmsh, gmshimport or the solver failed";
  for (const tRamp *r : {&first, &second})
    Console_Printf("Ramp, order %d, %d steps to t %g: shock width %.4g (%.3g cells of %g), "
                   "plateau %.5f over %d cells (%.3f%% off 1.7066), %llu fallbacks\n",
                   r == &first ? 1 : 2, r->steps, kEndTime, r->width, r->width / kCell, kCell,
                   r->plateau, r->behind, 100 * (r->plateau / kRatio - 1),
                   (unsigned long long)r->fallbacks);
  RecordProperty("width_order1", std::to_string(first.width));
  RecordProperty("width_order2", std::to_string(second.width));
  RecordProperty("plateau_order2", std::to_string(second.plateau));
  ASSERT_GT(second.behind, 30);
  EXPECT_LE(second.width, 0.5 * first.width);
  EXPECT_NEAR(second.plateau, kRatio, 0.002 * kRatio);
}
