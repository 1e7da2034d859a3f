// Shared fixtures of the coupling tests: small solver meshes with a
// hand-made tSolver (elements in ascending tetrahedron rank, as the solver
// numbers them), dual meshes from plain point and element tables, console
// capture, and the plain walks of the coupling written out literally as the
// oracle that the indexed DualMesh_Connect must agree with.
#ifndef TESTS_COUPLETEST_H
#define TESTS_COUPLETEST_H

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "couple.h"
#include "dualgen.h"
#include "dualmesh.h"
#include "geom.h"
#include "lattice.h"
#include "mesh.h"
#include "runprog.h"
#include "sides.h"
#include "solver.h"

typedef std::array<double, 3> tXyz;

// A tSolver over a mesh with zeroed metrics; sides has maxSide entries.
struct tTestSolver {
  tSolver solver;
  std::vector<tSolverElem> elems;
  std::vector<tBoundSide> sides;
};

static inline void MakeTestSolver(tTestSolver &ts, tMesh *mesh, uint32_t maxSide) {
  ts.elems.clear();
  for (tVolElem *e = mesh->lastVol; e; e = e->prev) {
    tSolverElem se = {};
    se.elem = e;
    ts.elems.push_back(se);
  }
  ts.sides.assign(maxSide ? maxSide : 1, tBoundSide{});
  for (tBoundSide &s : ts.sides) s.kind = SIDE_WALL;
  ts.solver = tSolver{};
  ts.solver.mesh = mesh;
  ts.solver.nElems = (uint32_t)ts.elems.size();
  ts.solver.maxSide = maxSide;
  ts.solver.sides = ts.sides.data();
  ts.solver.elems = ts.elems.data();
  ts.solver.kappa = mesh->kappa;
}

// Adds a tetrahedron whose four vertices all sit at c: its centroid is
// exactly c (4c * 0.25), which lets a test place centroids anywhere.
static inline tVolElem *AddPointTet(tMesh *mesh, const tXyz &c) {
  tPoint *p[4];
  for (int i = 0; i < 4; i++) p[i] = Mesh_AddPoint(mesh, c[0], c[1], c[2]);
  return Mesh_AddVolElem(mesh, p[0], p[1], p[2], p[3], 1, 0, 0, 0, 1);
}

static inline tXyz CentroidOf(const tVolElem *e) {
  const tPoint *const *v = e->vertex;
  return tXyz{(v[0]->x + v[1]->x + v[2]->x + v[3]->x) * 0.25,
              (v[0]->y + v[1]->y + v[2]->y + v[3]->y) * 0.25,
              (v[0]->z + v[1]->z + v[2]->z + v[3]->z) * 0.25};
}

// A dual mesh from tables: points in creation order (the last one ends up
// at the front of the list), elements as 0-based indices into points.
static inline tDualMesh *BuildDual(const std::vector<tXyz> &points,
                                   const std::vector<std::array<int, 4>> &elems,
                                   std::vector<tDualPoint *> *made = nullptr) {
  tDualMesh *dual = DualMesh_Create();
  std::vector<tDualPoint *> p;
  for (const tXyz &x : points) p.push_back(DualMesh_AddPoint(dual, x[0], x[1], x[2]));
  for (const std::array<int, 4> &e : elems) DualMesh_AddElem(dual, p[e[0]], p[e[1]], p[e[2]], p[e[3]]);
  if (made) *made = p;
  return dual;
}

static inline std::string Capture(const std::function<void()> &fn) {
  return Test_CaptureStdout([](void *arg) { (*(const std::function<void()> *)arg)(); },
                            (void *)&fn);
}

// The dual mesh TetGen makes of the solver's mesh (files <dir>/<stem>.*),
// read and coupled to the solver, quietly; none when TetGen or the reading
// fails.
// The dual mesh of the .dmsh file at path, read and coupled to the solver,
// quietly; none when the reading fails.
static inline tDualMesh *ReadCoupledDual(tSolver *solver, const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  tDualMesh *dual = nullptr;
  Capture([&] {
    dual = DualMesh_Read(f);
    if (dual) DualMesh_Connect(solver, solver->mesh, dual, SIDE_WALL);
  });
  fclose(f);
  return dual;
}

static inline tDualMesh *CoupledDual(tSolver *solver, const std::string &dir,
                                     const std::string &stem) {
  return ReadCoupledDual(solver, Test_MakeDualMesh(solver->mesh, dir, stem));
}

// The position of every point in its list (0 = front).
static inline std::vector<tDualPoint *> PointList(tDualMesh *dual) {
  std::vector<tDualPoint *> out;
  for (tDualPoint *p = dual->points; p; p = p->next) out.push_back(p);
  return out;
}

static inline std::vector<int32_t> AverageList(const tAvgInfo *info) {
  std::vector<int32_t> out;
  for (const tAvgIndex *a = info->averagepoints; a; a = a->next) out.push_back(a->index);
  return out;
}

// ---------------------------------------------------------------------------
// The plain walks, literally, with the same two rules for sides that cannot
// be coded (below 1, or beyond int32). Messages go to log.
namespace lit {

static inline int Has(int32_t s, int32_t code) {
  if (code >= 0) return 0;
  int64_t x = -(int64_t)code, p = 1;
  int n = 0;
  while (p * 10 <= x) p *= 10, n++;
  for (int k = n; k >= 1; k--, p /= 10) {
    int64_t d = x / p;
    x -= d * p;
    if (d == s) return 1;
  }
  return 0;
}

static inline std::vector<int> Digits(int32_t code) {
  std::vector<int> out;
  int64_t x = -(int64_t)code, p = 1;
  while (p * 10 <= x) p *= 10;
  for (; p >= 10; p /= 10) {
    out.push_back((int)(x / p));
    x %= p;
  }
  return out;
}

static inline int Shares(const tDualPoint *a, const tDualPoint *b) {
  if (a->solverElem >= 0 || b->solverElem >= 0) return 0;
  for (int da : Digits(a->solverElem))
    for (int db : Digits(b->solverElem))
      if (da == db) return 1;
  return 0;
}

static inline bool Equal(double a, double b) { return (a - b < 0 ? b - a : a - b) < 1e-6; }

static inline bool Coincide(const double *a, const double *b) {
  return Equal(a[0], b[0]) && Equal(a[1], b[1]) && Equal(a[2], b[2]);
}

// The first three centroids without a dual point have a line each, the
// fourth a line saying that more follow, the rest none.
static inline void LinkElems(tSolver *solver, tDualMesh *dual, std::string &log) {
  int missing = 0;
  for (uint32_t i = 0; i < solver->nElems; i++) {
    tXyz c = CentroidOf(solver->elems[i].elem);
    tDualPoint *p = dual->points;
    while (p && !Coincide(&p->x, c.data())) p = p->next;
    if (p) p->solverElem = (int32_t)i;
    else if (missing++ < 3) log += "chyba, v dualni siti jsem nenasel bod odpovidajici puvodni siti!!\n";
    else if (missing == 4)
      log += "(more centroids without a dual point follow: the count comes at the end)\n";
  }
}

static inline int AddSideCode(tDualPoint *p, tMesh *mesh, tDualMesh *dual, tSolver *solver,
                              uint8_t kind, std::string &log) {
  tAvgInfo *rec = nullptr;
  char text[512];
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next)
    for (int k = 0; k < 3; k++) {
      if (!Coincide(&t->vertex[k]->x, &p->x)) continue;
      int32_t s = t->side;
      if (s < 1) {
        snprintf(text, sizeof text, "Error (DualMesh_AddSideCode): Boundary triangle with side "
                 "number %d at point %g %g %g: side numbers start at 1, the triangle marks "
                 "nothing\n", s, p->x, p->y, p->z);
        log += text;
        continue;
      }
      if (!rec) {
        if (!dual) return 0;
        if ((int64_t)s * 10 > INT32_MAX) {
          snprintf(text, sizeof text, "Error (DualMesh_AddSideCode): Side %d does not fit into "
                   "the side code %d of point %g %g %g: side left out\n", s, p->solverElem,
                   p->x, p->y, p->z);
          log += text;
          continue;
        }
        rec = new tAvgInfo{p, nullptr, (uint32_t)s, 1, nullptr, dual->avgInfos};
        if (dual->avgInfos) dual->avgInfos->prev = rec;
        dual->avgInfos = rec;
        dual->nAvgInfos++;
        p->solverElem = -10 * s;
      } else if (!Has(s, p->solverElem)) {
        int64_t pow10 = 1;
        for (int j = 0; j < rec->nSides + 1; j++) pow10 *= 10;
        int64_t code = pow10 > INT32_MAX ? INT64_MIN : (int64_t)p->solverElem - (int64_t)s * pow10;
        if (code < INT32_MIN) {
          snprintf(text, sizeof text, "Error (DualMesh_AddSideCode): Side %d does not fit into "
                   "the side code %d of point %g %g %g: side left out\n", s, p->solverElem,
                   p->x, p->y, p->z);
          log += text;
          continue;
        }
        if (solver && (uint32_t)s <= solver->maxSide && solver->sides[s - 1].kind == kind)
          rec->bcSide = (uint32_t)s;
        rec->nSides++;
        p->solverElem = (int32_t)code;
      }
    }
  return rec != nullptr;
}

static const int kRows[12][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 3, 2, 1}, {1, 2, 3, 0},
                                 {1, 2, 0, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {2, 1, 0, 3},
                                 {2, 3, 1, 0}, {3, 2, 1, 0}, {3, 0, 1, 2}, {3, 0, 2, 1}};

static inline void FindAveragePoints(tAvgInfo *r, tDualMesh *dual, std::string &log) {
  for (tDualElem *e = dual->elems; e; e = e->next) {
    tDualPoint **c = e->corner;
    for (const int *t : kRows) {
      if (c[t[0]] == r->point && Shares(c[t[1]], c[t[0]]) && Shares(c[t[2]], c[t[0]]) &&
          Shares(c[t[2]], c[t[1]]) && c[t[3]]->solverElem >= 0) {
        r->averagepoints = new tAvgIndex{c[t[3]]->solverElem, r->averagepoints};
        break;
      }
    }
  }
  if (!r->averagepoints) {
    char text[256];
    snprintf(text, sizeof text, "Error-can't find averagepoints for point %g %g %g\n",
             r->point->x, r->point->y, r->point->z);
    log += text;
  }
}

static inline void Connect(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t kind,
                           std::string &log) {
  LinkElems(solver, dual, log);
  for (tDualPoint *p = dual->points; p; p = p->next)
    if (p->solverElem <= 0) AddSideCode(p, mesh, dual, solver, kind, log);
  for (tAvgInfo *r = dual->avgInfos; r; r = r->next) FindAveragePoints(r, dual, log);
  for (tDualElem *e = dual->elems; e; e = e->next) {
    double v = Geom_TetraVolume(&e->corner[0]->x, &e->corner[1]->x, &e->corner[2]->x,
                                &e->corner[3]->x);
    for (int i = 0; i < 4; i++) e->corner[i]->dualV += v;
  }
}

// Frees what the oracle made with new (before DualMesh_Free sees it).
static inline void Release(tDualMesh *dual) {
  for (tAvgInfo *r = dual->avgInfos, *next; r; r = next) {
    next = r->next;
    for (tAvgIndex *a = r->averagepoints, *an; a; a = an) {
      an = a->next;
      delete a;
    }
    delete r;
  }
  dual->avgInfos = nullptr;
  dual->nAvgInfos = 0;
}

}  // namespace lit

// The messages of the coupling in the order printed, without progress bars.
static inline std::string CouplingMessages(const std::string &out) {
  static const char *const starts[] = {"chyba, v dualni siti", "Error-can't find averagepoints",
                                       "Error (DualMesh_AddSideCode)", "(more centroids"};
  std::string messages;
  for (size_t at = 0; at < out.size(); at++)
    for (const char *s : starts)
      if (out.compare(at, strlen(s), s) == 0) {
        size_t end = out.find('\n', at);
        messages += out.substr(at, end - at + 1);
      }
  return messages;
}

// The same coupling result: links and codes, dual volumes, and the
// averaging records in list order with their points, sides and lists.
static inline void ExpectSameCoupling(tDualMesh *a, tDualMesh *b) {
  std::vector<tDualPoint *> pa = PointList(a), pb = PointList(b);
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t i = 0; i < pa.size(); i++) {
    EXPECT_EQ(pa[i]->solverElem, pb[i]->solverElem) << "point " << i;
    EXPECT_EQ(pa[i]->dualV, pb[i]->dualV) << "point " << i;
  }
  ASSERT_EQ(a->nAvgInfos, b->nAvgInfos);
  auto position = [](const std::vector<tDualPoint *> &list, const tDualPoint *p) {
    for (size_t i = 0; i < list.size(); i++)
      if (list[i] == p) return (long)i;
    return -1L;
  };
  const tAvgInfo *ra = a->avgInfos, *rb = b->avgInfos;
  for (int i = 0; ra && rb; ra = ra->next, rb = rb->next, i++) {
    EXPECT_EQ(position(pa, ra->point), position(pb, rb->point)) << "record " << i;
    EXPECT_EQ(ra->bcSide, rb->bcSide) << "record " << i;
    EXPECT_EQ(ra->nSides, rb->nSides) << "record " << i;
    EXPECT_EQ(AverageList(ra), AverageList(rb)) << "record " << i;
  }
  EXPECT_TRUE(!ra && !rb);
}

// A 5 x 4 x 4 box lattice (spacing 0.5, so TetGen makes no flat slivers)
// with a fixed inlet (side 1), a physical outlet (side 2) and walls, its
// solver and the dual mesh TetGen makes of it (read() reads it).
struct tLatticeCase {
  tMesh *mesh = nullptr;
  tBoundSide *sides = nullptr;
  tSolver *solver = nullptr;
  std::string dmsh;

  tLatticeCase() {
    tLatticeBox box = {5, 4, 4, 0.0, 2.0, 0.0, 1.5, -0.5, 1.0, 1, 2, 3};
    mesh = Lattice_Build(&box);
    sides = Sides_Create(mesh);
    Sides_SetInlet(sides, 1, 1.0, 0.3, 0.0, 0.0, 1.0, 1, 1.4);
    Sides_SetOutlet(sides, 2, 1.0, 0.0, 0.0, 0.0, 0.9, 0, 1.4);
    Mesh_SetInitialState(mesh, 1.0, 0.2, 0.0, 0.0, 1.0, 1.4);
    Capture([&] { solver = Solver_Create(mesh, sides, 0.85, nullptr); });
    dmsh = Test_MakeDualMesh(mesh, Test_TempDir("lattice"), "box");
  }
  ~tLatticeCase() { Mesh_Free(mesh); }
  tDualMesh *read() const {
    FILE *f = fopen(dmsh.c_str(), "rb");
    tDualMesh *dual = nullptr;
    Capture([&] { dual = f ? DualMesh_Read(f) : nullptr; });
    if (f) fclose(f);
    return dual;
  }
};

#endif
