// The exporters' modules on hand-made dual meshes: Export_Smooth against
// the plain two-pass average written out below (also after elements were
// removed, and for points with more than 80 elements), and the Tecplot
// writer's numbering, lines and Mach guard. The module sources are compiled
// into this test, which links the extended build of the library.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "export_program.h"
#include "export_smooth.h"
#include "tecplot.h"
#include "couple.h"
#include "geom.h"
#include "runprog.h"
#include "viscstep.h"

namespace {

typedef std::array<double, 5> tQ;

template <class F>
std::string Quiet(F &&f) {
  typedef std::remove_reference_t<F> tF;
  return Test_CaptureStdout([](void *arg) { (*static_cast<tF *>(arg))(); }, &f);
}

// A dual mesh under construction, with its points in creation order.
struct tHandMesh {
  tDualMesh *dual = DualMesh_Create();
  std::vector<tDualPoint *> pts;

  tDualPoint *add(double x, double y, double z, const tQ &q) {
    tDualPoint *p = DualMesh_AddPoint(dual, x, y, z);
    for (int j = 0; j < 5; j++) p->q[j] = q[j];
    pts.push_back(p);
    return p;
  }
  tDualElem *elem(int a, int b, int c, int d) {
    return DualMesh_AddElem(dual, pts[a], pts[b], pts[c], pts[d]);
  }
  ~tHandMesh() { DualMesh_Free(dual); }
};

// The plain smoothing: element means of the corners, then per point the
// volume-weighted sum over its elements still in the mesh, divided by dualV,
// or by the remaining volume when some of its elements are gone; no element
// left: zero state; divisor 0: unchanged.
std::vector<tQ> PlainSmooth(tDualMesh *dual) {
  std::set<const tDualElem *> live;
  for (tDualElem *e = dual->elems; e; e = e->next) live.insert(e);
  std::vector<std::pair<const tDualElem *, tQ>> means;
  for (tDualElem *e = dual->elems; e; e = e->next) {
    tQ m;
    for (int j = 0; j < 5; j++) {
      double s = 0.0;
      for (int k = 0; k < 4; k++) s += e->corner[k]->q[j];
      m[j] = 0.25 * s;
    }
    means.push_back({e, m});
  }
  auto meanOf = [&](const tDualElem *e) {
    for (const auto &m : means)
      if (m.first == e) return m.second;
    return tQ{};
  };
  std::vector<tQ> out;
  for (tDualPoint *p = dual->points; p; p = p->next) {
    tQ q{0, 0, 0, 0, 0};
    double volume = 0.0;
    uint32_t used = 0;
    for (uint32_t i = 0; i < p->VolBallNum; i++) {
      const tDualElem *e = DualPoint_BallElem(p, i);
      if (!live.count(e)) continue;
      tQ m = meanOf(e);
      for (int j = 0; j < 5; j++) q[j] += m[j] * e->volume;
      volume += e->volume;
      used++;
    }
    if (used > 0) {
      double divisor = used == p->VolBallNum ? p->dualV : volume;
      for (int j = 0; j < 5; j++) q[j] = divisor == 0.0 ? p->q[j] : q[j] / divisor;
    }
    out.push_back(q);
  }
  return out;
}

std::vector<tQ> StatesOf(tDualMesh *dual) {
  std::vector<tQ> out;
  for (tDualPoint *p = dual->points; p; p = p->next)
    out.push_back({p->q[0], p->q[1], p->q[2], p->q[3], p->q[4]});
  return out;
}

// Export_Smooth with no averaging records: the boundary pass changes
// nothing, so the smoothed values can be seen.
std::string Smooth(tDualMesh *dual) {
  tSolver solver;
  memset(&solver, 0, sizeof solver);
  tExport state = {};
  state.solver = &solver;
  state.dual = dual;
  state.visc = ViscStep_Legacy(dual, &solver, 0.0, 0.0);
  std::string out = Quiet([&] { Export_Smooth(&state); });
  ViscStep_Free(state.visc);
  return out;
}

// n points jittered around a lattice with random states, and m random
// tetrahedra among them (flat ones skipped).
void RandomMesh(tHandMesh &h, std::mt19937 &rng, int side, int m) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < side * side * side; i++)
    h.add(i % side + 0.3 * u(rng), (i / side) % side + 0.3 * u(rng), i / (side * side) + 0.3 * u(rng),
          {0.5 + u(rng), u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5, 2.0 + u(rng)});
  std::uniform_int_distribution<int> pick(0, side * side * side - 1);
  for (int made = 0; made < m;) {
    int a = pick(rng), b = pick(rng), c = pick(rng), d = pick(rng);
    if (a == b || a == c || a == d || b == c || b == d || c == d) continue;
    if (Geom_TetraVolume(&h.pts[a]->x, &h.pts[b]->x, &h.pts[c]->x, &h.pts[d]->x) < 1e-3) continue;
    h.elem(a, b, c, d);
    made++;
  }
  Quiet([&] { DualMesh_CountVolumes(h.dual); });
}

TEST(ExportSmooth, MatchesThePlainAverageOnRandomMeshes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; round++) {
    tHandMesh h;
    RandomMesh(h, rng, 3, 10 + round * 5);
    std::vector<tQ> expected = PlainSmooth(h.dual);
    std::string out = Smooth(h.dual);
    EXPECT_EQ(StatesOf(h.dual), expected) << "round " << round;
    EXPECT_EQ(out.find("Averaging values from points to elements: Done.\n"
                       "Averaging values from elements back to points:"),
              0u)
        << out;
  }
}

// Removed elements stay named in their corners' lists (and their records
// go back to the pool): they must neither be read nor counted.
TEST(ExportSmooth, UsesOnlyElementsStillInTheMesh) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; round++) {
    tHandMesh h;
    RandomMesh(h, rng, 3, 40);
    std::vector<tDualElem *> elems;
    for (tDualElem *e = h.dual->elems; e; e = e->next) elems.push_back(e);
    // Remove the front, the back and some in between.
    std::vector<tDualElem *> gone{elems.front(), elems.back()};
    for (size_t i = 1 + round % 3; i + 1 < elems.size(); i += 4 + round % 5) gone.push_back(elems[i]);
    for (tDualElem *e : gone) DualMesh_RemoveElem(h.dual, e);
    std::vector<tQ> expected = PlainSmooth(h.dual);
    Smooth(h.dual);
    EXPECT_EQ(StatesOf(h.dual), expected) << "round " << round;
  }
}

// A point with more elements than its inline list holds, some removed.
TEST(ExportSmooth, PointsWithMoreThan80Elements) {
  tHandMesh h;
  h.add(0, 0, 0, {1, 0, 0, 0, 2});
  const int n = 150;
  for (int i = 0; i < n + 2; i++) {
    double a = 2 * M_PI * i / n;
    h.add(cos(a), sin(a), (i % 2) ? 1.0 : -1.0, {1.0 + 0.01 * i, 0.1 * i, 0, 0, 3.0 + 0.02 * i});
  }
  Quiet([&] {
    for (int i = 0; i < n; i++) h.elem(0, i + 1, i + 2, i + 3);
    DualMesh_CountVolumes(h.dual);
  });
  ASSERT_EQ(h.pts[0]->VolBallNum, (uint32_t)n);
  int k = 0;
  for (tDualElem *e = h.dual->elems, *next; e; e = next, k++) {
    next = e->next;
    if (k % 7 == 3 || k == 140) DualMesh_RemoveElem(h.dual, e);
  }
  std::vector<tQ> expected = PlainSmooth(h.dual);
  Smooth(h.dual);
  EXPECT_EQ(StatesOf(h.dual), expected);
}

TEST(ExportSmooth, UniformStateStaysUniform) {
  std::mt19937 rng(3);
  tHandMesh h;
  RandomMesh(h, rng, 4, 120);
  for (tDualPoint *p : h.pts) {
    double q[5] = {1.3, 0.2, -0.1, 0.05, 2.9};
    memcpy(p->q, q, sizeof q);
  }
  Smooth(h.dual);
  for (tDualPoint *p : h.pts) {
    if (p->VolBallNum == 0) continue;
    EXPECT_NEAR(p->q[0], 1.3, 1e-14);
    EXPECT_NEAR(p->q[1], 0.2, 1e-14);
    EXPECT_NEAR(p->q[4], 2.9, 1e-14);
  }
}

// A point in no element (never used, or all its elements removed) gets the
// zero state and the message; a point whose elements have no volume keeps
// its values, with a message.
TEST(ExportSmooth, PointsWithoutElementsOrVolume) {
  tHandMesh h;
  h.add(0, 0, 0, {1, 1, 1, 1, 5});
  h.add(1, 0, 0, {2, 1, 1, 1, 5});
  h.add(0, 1, 0, {3, 1, 1, 1, 5});
  h.add(0, 0, 1, {4, 1, 1, 1, 5});
  h.add(7, 8, 9, {5, 1, 1, 1, 5});       // used by nothing
  h.add(1, 1, 0, {6, 1, 1, 1, 5});       // flat element 0 1 2 5 (z = 0)
  h.add(2, 2, 2, {7, 1, 1, 1, 5});       // in one element, removed below
  h.elem(0, 1, 2, 3);
  h.elem(0, 1, 2, 5);
  tDualElem *gone = h.elem(1, 2, 3, 6);
  Quiet([&] { DualMesh_CountVolumes(h.dual); });
  DualMesh_RemoveElem(h.dual, gone);
  std::string out = Smooth(h.dual);
  EXPECT_NE(out.find("Chyba, bod 7 8 9 neni v zadnem tetrahedronu!\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Chyba, bod 2 2 2 neni v zadnem tetrahedronu!\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error, point 1 1 0: its elements have volume 0; it keeps its unsmoothed values\n"),
            std::string::npos)
      << out;
  for (int j = 0; j < 5; j++) EXPECT_EQ(h.pts[4]->q[j], 0.0);
  for (int j = 0; j < 5; j++) EXPECT_EQ(h.pts[6]->q[j], 0.0);
  EXPECT_EQ(h.pts[5]->q[0], 6.0);
  // Point 0 is in the real element and the flat one: the mean of element
  // 0 1 2 3 alone (density 2.5).
  EXPECT_DOUBLE_EQ(h.pts[0]->q[0], 2.5);
}

TEST(ExportSmooth, NothingWithoutMeshOrSolver) {
  tHandMesh h;
  h.add(0, 0, 0, {1, 2, 3, 4, 5});
  tExport none = {};
  EXPECT_EQ(Quiet([&] { Export_Smooth(&none); }), "");
  tExport noSolver = {};
  noSolver.dual = h.dual;
  EXPECT_EQ(Quiet([&] { Export_Smooth(&noSolver); }), "");
  EXPECT_EQ(h.pts[0]->q[0], 1.0);
}

// ---------------------------------------------------------------------------
// Tecplot writer.

std::string Line(double x, double y, double z, double mach, double rho, double p) {
  char text[128];
  snprintf(text, sizeof text, "%15g%15g%15g%15g%15g%15g\n", x, y, z, mach, rho, p);
  return text;
}

std::string WriteToText(const std::function<void(FILE *)> &write, std::string *console) {
  FILE *f = tmpfile();
  std::string out = Quiet([&] { write(f); });
  if (console) *console = out;
  fflush(f);
  rewind(f);
  std::string text;
  for (int c; (c = fgetc(f)) != EOF;) text += (char)c;
  fclose(f);
  return text;
}

std::string Guard(const char *values) {
  return std::string("Error, normv2*dpo->q[0]/(kappa*Press)<0\n ,\nnormv,kappa,dpo->q[0],Press: ") +
         values + "; setting Mach=0.\n";
}

struct tPointCase {
  const char *name;
  tQ q;
  double mach, press;   // expected columns
  std::string message;  // expected console text
};

TEST(TecplotWritePoint, MachPressureAndTheGuard) {
  const double nan = std::nan("");
  const std::vector<tPointCase> cases = {
      {"at rest", {1.2, 0, 0, 0, 2.5}, 0.0, 1.0, ""},
      {"moving", {1, 3, 4, 0, 15}, 5 / sqrt(1.4), 1.0, ""},
      {"negative pressure", {1, 3, 4, 0, 10}, 0.0, -1.0, Guard("5.000000 1.400000 1.000000 -1.000000")},
      {"zero pressure at rest", {1, 0, 0, 0, 0}, 0.0, 0.0, Guard("0.000000 1.400000 1.000000 0.000000")},
      {"zero pressure moving", {2, 1, 0, 0, 1}, 0.0, 0.0, Guard("1.000000 1.400000 2.000000 0.000000")},
      {"negative pressure at rest", {1, 0, 0, 0, -1}, 0.0, -0.4, ""},
      {"undefined density", {nan, 1, 0, 0, 1}, 0.0, nan, Guard("1.000000 1.400000 nan nan")},
  };
  for (const tPointCase &c : cases) {
    tHandMesh h;
    tDualPoint *p = h.add(0.5, -2, 1e-7, c.q);
    std::string console;
    std::string text = WriteToText(
        [&](FILE *f) {
          Tecplot_WritePoint(p, f, 1.4);
          Tecplot_WritePoint(p, f, 1.4);  // written once
        },
        &console);
    EXPECT_EQ(text, Line(0.5, -2, 1e-7, c.mach, c.q[0], c.press)) << c.name;
    EXPECT_EQ(console, c.message) << c.name;
    EXPECT_EQ(p->outDone, 1) << c.name;
  }
}

TEST(TecplotWritePoint, UsesTheGivenKappa) {
  tHandMesh h;
  tDualPoint *p = h.add(1, 2, 3, {2, 0.5, 0, 0, 4});
  // p = (4 - 0.25) * (kappa - 1), Mach^2 = 0.25 * 2 / (kappa * p).
  std::string text = WriteToText([&](FILE *f) { Tecplot_WritePoint(p, f, 1.67); }, nullptr);
  double press = 3.75 * 0.67;
  EXPECT_EQ(text, Line(1, 2, 3, sqrt(0.5 / (1.67 * press)), 2, press));
}

// Five points, element A = (0 1 2 3) made first and B = (1 2 3 4) second,
// point 5 in no element: the walk meets B first.
TEST(TecplotWrite, NumbersPointsInFirstMeetingOrder) {
  tHandMesh h;
  for (int i = 0; i < 6; i++) h.add(i, i * i, -i, {1.0 + i, 0, 0, 0, 2.5});
  h.elem(3, 0, 2, 1);
  h.elem(4, 2, 1, 3);
  std::string console;
  std::string text = WriteToText([&](FILE *f) { Tecplot_Write(h.dual, f, 1.4); }, &console);
  std::string expected = "Variables = \"x\",\"y\",\"z\",\"mach\",\"density\",\"press\"\n"
                         "ZONE N=5,E=2, F=FEPOINT, ET=TETRAHEDRON\n";
  for (int i : {1, 2, 3, 4, 0}) expected += Line(i, i * i, -i, 0, 1.0 + i, 1.0);
  expected += "1 2 3 4\n5 1 2 3\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(console, "Points info outputed.\n");
  EXPECT_EQ(h.pts[5]->outNum, 0);
  EXPECT_EQ(h.pts[5]->outDone, 0);
}

TEST(TecplotWrite, EmptyAndTrimmedMeshes) {
  tHandMesh h;
  for (int i = 0; i < 5; i++) h.add(i, 0, i % 2, {1, 0, 0, 0, 2.5});
  std::string header = "Variables = \"x\",\"y\",\"z\",\"mach\",\"density\",\"press\"\n";
  EXPECT_EQ(WriteToText([&](FILE *f) { Tecplot_Write(h.dual, f, 1.4); }, nullptr),
            header + "ZONE N=0,E=0, F=FEPOINT, ET=TETRAHEDRON\n");

  tHandMesh t;
  for (int i = 0; i < 5; i++) t.add(i, 1, 2, {1, 0, 0, 0, 2.5});
  t.elem(0, 1, 2, 3);
  DualMesh_RemoveElem(t.dual, t.elem(1, 2, 3, 4));
  std::string text = WriteToText([&](FILE *f) { Tecplot_Write(t.dual, f, 1.4); }, nullptr);
  EXPECT_EQ(text.substr(header.size(), text.find('\n', header.size()) + 1 - header.size()),
            "ZONE N=4,E=1, F=FEPOINT, ET=TETRAHEDRON\n");
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "1 2 3 4\n");
}

TEST(ExportCloseOutput, AFailedWriteIsAnError) {
  tOutFile *full = OutFile_Open("/dev/full");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  for (int i = 0; i < 10000; i++) fprintf(full->file, "%15g\n", 1.0 * i);
  int ok = 1;
  std::string out = Quiet([&] { ok = Export_CloseOutput(full, "/dev/full"); });
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(out, "Error: Can't write file '/dev/full'\n");

  std::string path = Test_TempDir("tecclose") + "/a.plt";
  tOutFile *good = OutFile_Open(path.c_str());
  ASSERT_NE(good, nullptr);
  fputs("x\n", good->file);
  out = Quiet([&] { ok = Export_CloseOutput(good, path.c_str()); });
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(Test_ReadFile(path), "x\n");
}

}  // namespace
