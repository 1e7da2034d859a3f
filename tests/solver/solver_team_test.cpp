// The threaded residual and step against the serial ones and against the
// face loop as first written: the same bits for every team size (first
// and second order in space), on a
// lattice (few cut faces) and on the same lattice with its tetrahedra in
// random order (almost every interior face cut), with fixed and physical
// inlets and outlets, walls, and supersonic states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "linrecon.h"
#include "solvertest.h"
#include "team.h"
#include "workers.h"

namespace {

const int kTeamSizes[] = {1, 2, 3, 5, 8, 16};

// The box lattice of n points a side with its tetrahedra added in random
// order, so that storage ranks (and the solver's element order) have no
// locality at all.
tMesh *ShuffledBox(int n, uint64_t seed) {
  tMesh *box = Box(n, 1.4);
  tMesh *m = Mesh_Create();
  std::vector<tPoint *> points;
  std::vector<tVolElem *> tets;
  for (tVolElem *e = box->firstVol; e; e = e->next) tets.push_back(e);
  std::shuffle(tets.begin(), tets.end(), std::mt19937_64(seed));
  std::vector<std::pair<const tPoint *, tPoint *>> copies;
  auto copyOf = [&](const tPoint *p) {
    for (auto &c : copies)
      if (c.first == p) return c.second;
    tPoint *q = Mesh_AddPoint(m, p->x, p->y, p->z);
    copies.push_back({p, q});
    return q;
  };
  for (tVolElem *e : tets)
    Mesh_AddVolElem(m, copyOf(e->vertex[0]), copyOf(e->vertex[1]), copyOf(e->vertex[2]),
                    copyOf(e->vertex[3]), 1, 0, 0, 0, 1);
  for (tSurfElem *t = box->firstSurf; t; t = t->next)
    Mesh_AddSurfElem(m, copyOf(t->vertex[0]), copyOf(t->vertex[1]), copyOf(t->vertex[2]),
                     t->side);
  m->kappa = 1.4;
  Mesh_Free(box);
  return m;
}

struct tCase {
  const char *name;
  bool shuffled;
  int fixedInlet, fixedOutlet;
};

const tCase kCases[] = {{"lattice, physical sides", false, 0, 0},
                        {"lattice, fixed inlet", false, 1, 0},
                        {"shuffled, fixed outlet", true, 0, 1},
                        {"shuffled, physical sides", true, 0, 0}};

tSolver *Build(const tCase &c, tSolver_Integrator integrator, uint64_t seed) {
  tMesh *m = c.shuffled ? ShuffledBox(5, seed) : Box(6, 1.4);
  tBoundSide *sides = Sides_Create(m);
  Sides_SetInlet(sides, 1, 1.0, 1.5, 0.2, 0, 1.0, c.fixedInlet, 1.4);
  Sides_SetOutlet(sides, 2, 0.8, 0.5, 0, -0.3, 0.7, c.fixedOutlet, 1.4);
  tSolver *s = nullptr;
  Capture([&] { s = Solver_Create(m, sides, 0.85, integrator); });
  if (s) RandomStates(s, seed, 0.3);
  return s;
}

// The face loop as first written: one face at a time through the flux
// function, added to the owner and subtracted from the neighbour at once.
void LiteralResidual(tSolver *s) {
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    tSolverElem *o = &s->elems[f->owner];
    double F[5];
    if (f->side == 0) {
      s->flux(s, o->state, s->elems[f->neighbour].state, f->normal, F);
    } else {
      const tBoundSide *b = &s->sides[f->side - 1];
      if (b->kind == SIDE_INLET || b->kind == SIDE_OUTLET) {
        double g[5];
        const double *ghost = b->state;
        if (!b->fixed) {
          const double *q = o->state;
          double rho = q[0];
          double un = (f->normal[0] * q[1] + f->normal[1] * q[2] + f->normal[2] * q[3]) / rho;
          double m2 = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
          double c2 = (q[4] - 0.5 * m2 / rho) * s->kappaTerm / rho;
          const double *base = un > 0 ? q : b->state, *other = un > 0 ? b->state : q;
          for (int i = 0; i < 5; i++) g[i] = base[i];
          if (!(un * un >= c2)) {
            double mg = g[1] * g[1] + g[2] * g[2] + g[3] * g[3];
            double mo = other[1] * other[1] + other[2] * other[2] + other[3] * other[3];
            g[4] = (mg / g[0] - mo / other[0]) * 0.5 + other[4];
          }
          ghost = g;
        }
        s->flux(s, o->state, ghost, f->normal, F);
      } else {
        const double *q = o->state;
        double p = (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * (s->kappa - 1);
        F[0] = 0;
        for (int i = 0; i < 3; i++) F[i + 1] = p * f->normal[i];
        F[4] = 0;
      }
    }
    for (int i = 0; i < 5; i++) {
      F[i] = F[i] * f->area;
      o->resid[i] += F[i];
    }
    if (f->side == 0)
      for (int i = 0; i < 5; i++) s->elems[f->neighbour].resid[i] -= F[i];
  }
  for (uint32_t k = 0; k < s->nElems; k++)
    for (int i = 0; i < 5; i++) s->elems[k].resid[i] = s->elems[k].resid[i] * s->elems[k].invVol;
}

std::vector<tSolverElem> Elems(const tSolver *s) {
  return std::vector<tSolverElem>(s->elems, s->elems + s->nElems);
}

void Restore(tSolver *s, const std::vector<tSolverElem> &e) {
  memcpy(s->elems, e.data(), e.size() * sizeof(tSolverElem));
}

// Index of the first element whose record differs in any bit, or -1.
long FirstDifference(const tSolver *s, const std::vector<tSolverElem> &e) {
  for (uint32_t k = 0; k < s->nElems; k++)
    if (memcmp(&s->elems[k], &e[k], sizeof(tSolverElem)) != 0) return k;
  return -1;
}

uint32_t CutFaces(const tSolverTeam *t) { return t->cut[t->parts]; }

// steps serial steps of s from its state, then the same from the same
// state on a team of each size: elements (states, residuals, stage
// stores), time, dt, the norm and the console lines as in the serial run.
void ExpectSerialBits(tSolver *s, int steps, const std::vector<int> &sizes, const char *name) {
  std::vector<tSolverElem> start = Elems(s);
  double time0 = s->time;
  std::string serialOut = Capture([&] {
    for (int k = 0; k < steps; k++) Solver_Step(s);
  });
  std::vector<tSolverElem> expect = Elems(s);
  double time = s->time, dt = s->dt, lInf = s->lInf;
  for (int n : sizes) {
    tWorkers *w = Workers_Create(n);
    tSolverTeam *team = SolverTeam_Create(s, w);
    ASSERT_NE(team, nullptr);
    Restore(s, start);
    s->time = time0;
    std::string teamOut = Capture([&] {
      for (int k = 0; k < steps; k++) Solver_StepTeam(team);
    });
    EXPECT_EQ(FirstDifference(s, expect), -1) << name << ", " << n << " threads";
    EXPECT_EQ(teamOut, serialOut) << name << ", " << n << " threads";
    EXPECT_EQ(memcmp(&s->time, &time, sizeof time), 0) << name;
    EXPECT_EQ(memcmp(&s->dt, &dt, sizeof dt), 0) << name;
    EXPECT_EQ(memcmp(&s->lInf, &lInf, sizeof lInf), 0) << name;
    SolverTeam_Free(team);
    Workers_Free(w);
  }
}

}  // namespace

TEST(TeamTest, ResidualGivesTheLiteralBitsForEveryTeamSize) {
  for (const tCase &c : kCases) {
    tSolver *s = Build(c, Solver_StepEuler, 11);
    ASSERT_NE(s, nullptr) << c.name;
    std::vector<tSolverElem> start = Elems(s);
    LiteralResidual(s);
    std::vector<tSolverElem> expect = Elems(s);
    Restore(s, start);
    Solver_Residual(s);
    EXPECT_EQ(FirstDifference(s, expect), -1) << c.name << ", serial";
    for (int n : kTeamSizes) {
      tWorkers *w = Workers_Create(n);
      tSolverTeam *team = SolverTeam_Create(s, w);
      ASSERT_NE(team, nullptr);
      Restore(s, start);
      Solver_ResidualTeam(team);
      EXPECT_EQ(FirstDifference(s, expect), -1) << c.name << ", " << n << " parts";
      // The shuffled mesh leaves almost nothing local: most faces are cut.
      if (n >= 2 && c.shuffled) {
        EXPECT_GT(CutFaces(team), (uint32_t)s->nFaces / 4) << n;
      } else if (n >= 2) {
        EXPECT_LT(CutFaces(team), (uint32_t)s->nFaces / 2) << n;
      }
      SolverTeam_Free(team);
      Workers_Free(w);
    }
    Mesh_Free(s->mesh);
  }
}

// Several steps of each integrator: states, stage stores, dt, the norm and
// the console lines all as in the serial step.
TEST(TeamTest, StepsGiveTheSerialBitsForEveryIntegratorAndTeamSize) {
  const tSolver_Integrator integrators[] = {Solver_StepEuler, Solver_StepEulerCauchy,
                                            Solver_StepRK4};
  for (tSolver_Integrator integrator : integrators) {
    for (const tCase &c : {kCases[0], kCases[2]}) {
      tSolver *s = Build(c, integrator, 5);
      ASSERT_NE(s, nullptr);
      s->target = 0.05;
      ExpectSerialBits(s, 4, {2, 3, 8}, c.name);
      Mesh_Free(s->mesh);
    }
  }
}

// Second order: the reconstruction's passes per cell shared out too, the
// fallback count summed over the parts; the same bits, console lines and
// count as the serial steps (on the shuffled mesh almost every face state
// is written by another part than the one that reads it).
TEST(TeamTest, SecondOrderStepsGiveTheSerialBitsForEveryTeamSize) {
  const tSolver_Integrator integrators[] = {Solver_StepEulerCauchy, Solver_StepRK4};
  for (tSolver_Integrator integrator : integrators) {
    for (const tCase &c : {kCases[1], kCases[3]}) {
      tSolver *s = Build(c, integrator, 9);
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(LinRecon_Attach(s), 1);
      // A neighbour of cell 0 with negative pressure: fallbacks to count.
      int32_t bad = s->linear->gradient->nb[0][0] >= 0 ? s->linear->gradient->nb[0][0] : 1;
      Conserved({1, 0, 0, 0, -0.2}, 1.4, s->elems[bad].state);
      s->target = 0.02;
      std::vector<tSolverElem> start = Elems(s);
      Capture([&] { Solver_Step(s); });
      uint64_t serial = LinRecon_Fallbacks(s);
      EXPECT_GT(serial, 0u);
      Restore(s, start);
      s->time = 0;
      s->linear->fallbacks = 0;
      for (int n : {1, 2, 3, 8}) {
        tWorkers *w = Workers_Create(n);
        tSolverTeam *team = SolverTeam_Create(s, w);
        ASSERT_NE(team, nullptr);
        Restore(s, start);
        s->time = 0;
        s->linear->fallbacks = 0;
        Capture([&] { Solver_StepTeam(team); });
        EXPECT_EQ(LinRecon_Fallbacks(s), serial) << c.name << ", " << n << " threads";
        SolverTeam_Free(team);
        Workers_Free(w);
      }
      Conserved({1, 0, 0, 0, 1}, 1.4, start[bad].state);
      Restore(s, start);
      s->time = 0;
      ExpectSerialBits(s, 4, {2, 3, 8}, c.name);
      Mesh_Free(s->mesh);
    }
  }
}

// The reductions where the largest value sits in the last part, and where
// a NaN state (which the serial comparisons skip) lies in another part.
TEST(TeamTest, LargestValuesAreFoundInAnyPart) {
  tSolver *s = Build(kCases[0], Solver_StepEuler, 3);
  ASSERT_NE(s, nullptr);
  for (uint32_t k = 0; k < s->nElems; k++) Conserved({1, 0.1, 0, 0, 1}, 1.4, s->elems[k].state);
  Conserved({1, 3, 0, 0, 1}, 1.4, s->elems[s->nElems - 1].state);
  s->elems[1].state[4] = NAN;
  ExpectSerialBits(s, 1, {2, 7}, "largest last, NaN early");
  Mesh_Free(s->mesh);
}

// A face array out of owner order cannot be cut: no team, the error line
// names the face.
TEST(TeamTest, FacesOutOfOrderGiveNoTeam) {
  tSolver *s = Build(kCases[0], Solver_StepEuler, 1);
  ASSERT_NE(s, nullptr);
  tWorkers *w = Workers_Create(2);
  std::swap(s->faces[3], s->faces[s->nFaces - 1]);
  tSolverTeam *team = reinterpret_cast<tSolverTeam *>(1);
  std::string out = Capture([&] { team = SolverTeam_Create(s, w); });
  EXPECT_EQ(team, nullptr);
  char expect[128];
  snprintf(expect, sizeof expect, "Error (SolverTeam_Create): face 4 has owner %u: expected %u or more, as face 3\n",
           s->faces[4].owner, s->faces[3].owner);
  EXPECT_NE(out.find(expect), std::string::npos) << out;
  EXPECT_EQ(SolverTeam_Create(nullptr, w), nullptr);
  EXPECT_EQ(SolverTeam_Create(s, nullptr), nullptr);
  Workers_Free(w);
  Mesh_Free(s->mesh);
}
