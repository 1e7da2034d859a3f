// The pool refusing memory along a real start-up: reading a .grid with its
// .sol, a .dmsh and TetGen's .node/.ele, building the side table and the
// solver, and coupling the dual mesh. For every k the k-th arena asked for
// is refused (alone, and together with every later one): each reader gives
// none after the pool's error line and keeps nothing; the set-up gives none;
// the coupling goes on, leaving out only what it could not allocate; the
// pool stays sound, and without a refusal every result equals the plain run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "couple.h"
#include "dualgen.h"
#include "dualmesh.h"
#include "lattice.h"
#include "mesh.h"
#include "refuse.h"
#include "sides.h"
#include "solver.h"
#include "token.h"
#include "viscous.h"
#include "physics.h"

namespace {

const char kNoMemory[] = "Error (Memory_Get): Not enough memory\n";

std::string Written(const std::function<void(FILE *)> &write) {
  char *text = nullptr;
  size_t n = 0;
  FILE *f = open_memstream(&text, &n);
  write(f);
  fclose(f);
  std::string s(text, n);
  free(text);
  return s;
}

FILE *Reading(const std::string &text) {
  return fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
}

// A 9 x 5 x 5 channel (768 tetrahedra) with a varied state, its dual mesh by
// TetGen, as file texts: several arenas for every pass.
struct tCase {
  std::string grid, sol, dmsh, node, ele;
};

const tCase &Case() {
  static tCase c;
  if (!c.grid.empty()) return c;
  tLatticeBox box = Lattice_Channel(9, 5);
  tMesh *mesh = Lattice_Build(&box);
  int i = 0;
  for (tVolElem *e = mesh->lastVol; e; e = e->prev, i++) {
    e->rho = 1 + 0.01 * (i % 7);
    e->v1 = 0.1 * (i % 3);
    e->p = 1 + 0.02 * (i % 5);
  }
  mesh->kappa = 1.4;
  c.grid = Written([&](FILE *f) { Mesh_Write(mesh, f, nullptr); });
  c.sol = Written([&](FILE *f) { Mesh_Write(mesh, nullptr, f); });
  std::string dir = Test_TempDir("exhaust");
  std::string dmsh;
  CaptureConsole([&] { dmsh = Test_MakeDualMesh(mesh, dir, "case"); });
  c.dmsh = Test_ReadFile(dmsh);
  c.node = Test_ReadFile(dir + "/case.1.node");
  c.ele = Test_ReadFile(dir + "/case.1.ele");
  std::filesystem::remove_all(dir);
  CaptureConsole([&] { Mesh_Free(mesh); });
  return c;
}

tMesh *ReadMesh(const tCase &c) {
  FILE *g = Reading(c.grid), *s = Reading(c.sol);
  tMesh *m = Mesh_Read(g, s);
  fclose(g);
  fclose(s);
  return m;
}

tDualMesh *ReadDual(const tCase &c) {
  FILE *f = Reading(c.dmsh);
  tDualMesh *d = DualMesh_Read(f);
  fclose(f);
  return d;
}

tDualMesh *ReadTetGen(const tCase &c) {
  FILE *n = Reading(c.node), *e = Reading(c.ele);
  tDualMesh *d = DualMesh_ReadTetGen(n, e);
  fclose(n);
  fclose(e);
  return d;
}

std::string MeshText(tMesh *m) {
  return Written([&](FILE *f) { Mesh_Write(m, f, nullptr); }) +
         Written([&](FILE *f) { Mesh_Write(m, nullptr, f); });
}

std::string DualText(tDualMesh *d) {
  return Written([&](FILE *f) { DualMesh_Write(d, f); });
}

// One reader of the case: reads it, gives the written form of what it read
// ("" for none) and frees it.
struct tReader {
  const char *name;
  std::function<std::string()> readAndFree;
};

const tReader kReaders[] = {
    {"Mesh_Read .grid + .sol",
     [] {
       tMesh *m = ReadMesh(Case());
       std::string text = m ? MeshText(m) : "";
       Mesh_Free(m);
       return text;
     }},
    {"DualMesh_Read",
     [] {
       tDualMesh *d = ReadDual(Case());
       std::string text = d ? DualText(d) : "";
       DualMesh_Free(d);
       return text;
     }},
    {"DualMesh_ReadTetGen",
     [] {
       tDualMesh *d = ReadTetGen(Case());
       std::string text = d ? DualText(d) : "";
       DualMesh_Free(d);
       return text;
     }},
};

TEST(Exhaustion, ReadersGiveNoneAndKeepNothingAtEveryRefusedArena) {
  CaptureConsole([] { Case(); });
  for (const tReader &reader : kReaders) {
    SCOPED_TRACE(reader.name);
    std::string plain;
    CaptureConsole([&] { plain = reader.readAndFree(); });
    ASSERT_NE(plain, "");
    for (bool fromThere : {false, true}) {
      int refusals = 0;
      for (int k = 0;; k++) {
        SCOPED_TRACE(testing::Message() << "arena " << k << (fromThere ? " on" : " alone"));
        ASSERT_LT(k, 200);
        size_t before = Memory_UsedBytes();
        std::string text;
        int refused;
        std::string out = CaptureConsole([&] {
          ArenaRefusal refusal(k, fromThere);
          text = reader.readAndFree();
          refused = refusal.refused();
        });
        EXPECT_EQ(Memory_Check(), 1);
        EXPECT_EQ(Memory_UsedBytes(), before);
        if (refused == 0) {  // the read needs fewer arenas: done
          EXPECT_EQ(text, plain);
          break;
        }
        refusals++;
        EXPECT_EQ(text, "");
        EXPECT_NE(out.find(kNoMemory), std::string::npos) << out;
        EXPECT_EQ(out.find("Error (Mesh_Read)"), std::string::npos) << out;
        EXPECT_EQ(out.find("Error (DualMesh_Read"), std::string::npos) << out;
      }
      EXPECT_GE(refusals, 3);
    }
  }
}

// Arrays of a solver, given back by hand (the programs keep theirs).
void FreeSolver(tSolver *s) {
  if (!s) return;
  Memory_Free(s->elems);
  Memory_Free(s->faces);
  Memory_Free(s);
}

// The solver's geometry, for comparing a set-up with the plain one.
std::string SolverText(const tSolver *s) {
  std::string text = std::to_string(s->nElems) + " " + std::to_string(s->nFaces) + "\n";
  for (int32_t f = 0; f < s->nFaces; f++) {
    const tFace &face = s->faces[f];
    char line[160];
    snprintf(line, sizeof line, "%u %d %d %.17g %.17g\n", face.owner, face.neighbour, face.side,
             face.area, face.normal[0]);
    text += line;
  }
  return text;
}

TEST(Exhaustion, SetUpGivesNoSolverAtEveryRefusedArena) {
  tMesh *mesh;
  CaptureConsole([&] { mesh = ReadMesh(Case()); });
  ASSERT_NE(mesh, nullptr);
  std::string plain;
  CaptureConsole([&] {
    tBoundSide *sides = Sides_Create(mesh);
    tSolver *s = Solver_Create(mesh, sides, 0.85, Solver_StepEuler);
    plain = SolverText(s);
    FreeSolver(s);
    Memory_Free(sides);
  });
  for (bool fromThere : {false, true}) {
    int refusals = 0;
    for (int k = 0;; k++) {
      SCOPED_TRACE(testing::Message() << "arena " << k << (fromThere ? " on" : " alone"));
      ASSERT_LT(k, 50);
      PoolDrain drain;  // every array of the set-up needs an arena of its own
      tBoundSide *sides = nullptr;
      tSolver *s = nullptr;
      int refused;
      std::string out = CaptureConsole([&] {
        ArenaRefusal refusal(k, fromThere);
        sides = Sides_Create(mesh);
        if (sides) s = Solver_Create(mesh, sides, 0.85, Solver_StepEuler);
        refused = refusal.refused();
      });
      EXPECT_EQ(Memory_Check(), 1);
      if (refused == 0) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(SolverText(s), plain);
        FreeSolver(s);
        Memory_Free(sides);
        break;
      }
      refusals++;
      EXPECT_EQ(s, nullptr);
      EXPECT_NE(out.find(kNoMemory), std::string::npos) << out;
      Memory_Free(sides);  // what a failed set-up took stays with it, as designed
    }
    EXPECT_GE(refusals, 3);
  }
  Mesh_Free(mesh);
}

// What the coupling made of each dual point, by file position.
struct tPointState {
  int32_t solverElem;
  bool hasRecord;
  uint32_t bcSide;
  int32_t nSides;
  std::vector<int32_t> averagepoints;
  double dualV;
};

std::vector<tPointState> Coupling(tDualMesh *d) {
  std::map<const tDualPoint *, const tAvgInfo *> records;
  for (const tAvgInfo *r = d->avgInfos; r; r = r->next) records[r->point] = r;
  std::vector<tPointState> states;
  for (const tDualPoint *p = d->points; p; p = p->next) {
    tPointState st = {p->solverElem, false, 0, 0, {}, p->dualV};
    auto at = records.find(p);
    if (at != records.end()) {
      st.hasRecord = true;
      st.bcSide = at->second->bcSide;
      st.nSides = at->second->nSides;
      for (const tAvgIndex *i = at->second->averagepoints; i; i = i->next)
        st.averagepoints.push_back(i->index);
    }
    states.push_back(st);
  }
  return states;
}

// Whether a appears in b in order (entries of b may be missing from a).
bool InOrderWithin(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
  size_t j = 0;
  for (int32_t x : a) {
    while (j < b.size() && b[j] != x) j++;
    if (j == b.size()) return false;
    j++;
  }
  return true;
}

// A coupling under refusal against the plain one: the centroid links and
// the dual volumes need no memory and are the same; a point either has its
// record as in the plain run, or has none and keeps its link; when every
// record was made, each averaging list is the plain one with entries left
// out at most.
void ExpectCouplingWithin(const std::vector<tPointState> &got,
                          const std::vector<tPointState> &plain,
                          const std::vector<tPointState> &linksOnly) {
  ASSERT_EQ(got.size(), plain.size());
  bool allRecords = true;
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].dualV, plain[i].dualV);
    EXPECT_LE(got[i].hasRecord, plain[i].hasRecord);
    if (got[i].hasRecord) {
      EXPECT_EQ(got[i].solverElem, plain[i].solverElem);
      EXPECT_EQ(got[i].nSides, plain[i].nSides);
      EXPECT_EQ(got[i].bcSide, plain[i].bcSide);
    } else {
      EXPECT_EQ(got[i].solverElem, linksOnly[i].solverElem);
      allRecords = allRecords && !plain[i].hasRecord;
    }
  }
  if (!allRecords) return;
  for (size_t i = 0; i < got.size(); i++)
    EXPECT_TRUE(InOrderWithin(got[i].averagepoints, plain[i].averagepoints)) << i;
}

TEST(Exhaustion, CouplingGoesOnWithWhatItCouldAllocate) {
  tMesh *mesh;
  tBoundSide *sides;
  tSolver *solver;
  CaptureConsole([&] {
    mesh = ReadMesh(Case());
    sides = Sides_Create(mesh);
    solver = Solver_Create(mesh, sides, 0.85, Solver_StepEuler);
  });
  ASSERT_NE(solver, nullptr);
  std::vector<tPointState> plain, linksOnly;
  CaptureConsole([&] {
    tDualMesh *d = ReadDual(Case());
    DualMesh_Connect(solver, mesh, d, SIDE_WALL);
    plain = Coupling(d);
    DualMesh_Free(d);
    d = ReadDual(Case());
    DualMesh_LinkElems(solver, d);
    DualMesh_CountVolumes(d);
    linksOnly = Coupling(d);
    DualMesh_Free(d);
  });
  int withRecords = 0;
  for (const tPointState &p : plain) withRecords += p.hasRecord;
  ASSERT_GT(withRecords, 100);
  for (bool fromThere : {false, true}) {
    int refusals = 0;
    for (int k = 0;; k++) {
      SCOPED_TRACE(testing::Message() << "arena " << k << (fromThere ? " on" : " alone"));
      ASSERT_LT(k, 100);
      tDualMesh *d;
      CaptureConsole([&] { d = ReadDual(Case()); });
      ASSERT_NE(d, nullptr);
      PoolDrain drain;
      int refused;
      std::string out = CaptureConsole([&] {
        ArenaRefusal refusal(k, fromThere);
        DualMesh_Connect(solver, mesh, d, SIDE_WALL);
        // The run goes on: one exchange and viscous step on what was coupled.
        DualMesh_FromSolver(d, solver);
        Viscous_Step(d, solver, 0.01, 0.01, 1e-4);
        DualMesh_ToSolver(d, solver);
        refused = refusal.refused();
      });
      EXPECT_EQ(Memory_Check(), 1);
      std::vector<tPointState> got = Coupling(d);
      drain.Release();
      CaptureConsole([&] { DualMesh_Free(d); });
      if (refused == 0) {
        ASSERT_EQ(got.size(), plain.size());
        for (size_t i = 0; i < got.size(); i++) {
          EXPECT_EQ(got[i].solverElem, plain[i].solverElem) << i;
          EXPECT_EQ(got[i].averagepoints, plain[i].averagepoints) << i;
        }
        break;
      }
      refusals++;
      EXPECT_NE(out.find(kNoMemory), std::string::npos);
      ExpectCouplingWithin(got, plain, linksOnly);
    }
    EXPECT_GE(refusals, 3);
  }
  FreeSolver(solver);
  Memory_Free(sides);
  Mesh_Free(mesh);
}

// The pool runs dry in the middle of the averaging records: it holds one
// free block of a given size and no arena is granted. The records made
// before stay, later points keep their links and get none, and the run
// goes on.
// The sound physics' tables (its reconstruction, rows, element lists and
// the estimate of its time limit) with the pool refusing at each arena: none
// after the error line, and nothing kept; without a refusal the same step as
// a plain set-up.
TEST(Exhaustion, SoundPhysicsSetUpGivesNoneAndKeepsNothingAtEveryRefusedArena) {
  tMesh *mesh;
  tBoundSide *sides;
  tSolver *solver;
  tDualMesh *d;
  CaptureConsole([&] {
    mesh = ReadMesh(Case());
    sides = Sides_Create(mesh);
    solver = Solver_Create(mesh, sides, 0.85, Solver_StepEuler);
    d = ReadDual(Case());
    DualMesh_Connect(solver, mesh, d, SIDE_WALL);
  });
  ASSERT_TRUE(solver && d);
  auto stepped = [&](tViscStep *visc) {
    std::vector<double> q;
    CaptureConsole([&] {
      ViscStep_ToDual(visc);
      ViscStep_Step(visc, 1e-3);
    });
    for (tDualPoint *p = d->points; p; p = p->next) q.insert(q.end(), p->q, p->q + 5);
    return q;
  };
  // The attachment flowrun's start-up makes.
  const tPhysicsChoice choice = {PHYSICS_SOUND, 1, 0.01, 0.02, Scheme_Defaults(), PHYSICS_EXPLICIT, {}};
  auto attach = [&]() {
    const char *failed;
    tViscStep *visc = Physics_Attach(solver, d, &choice, PHYSICS_STEPS, nullptr, nullptr, &failed);
    if (!visc) {
      EXPECT_STREQ(failed, "the viscous step of the sound physics");
    }
    return visc;
  };
  tViscStep *plainSound = attach();
  ASSERT_NE(plainSound, nullptr);
  std::vector<double> plain = stepped(plainSound);
  double plainLimit = ViscStep_TimeLimit(plainSound);
  ViscStep_Free(plainSound);
  for (bool fromThere : {false, true}) {
    int refusals = 0;
    for (int k = 0;; k++) {
      SCOPED_TRACE(testing::Message() << "arena " << k << (fromThere ? " on" : " alone"));
      ASSERT_LT(k, 60);
      PoolDrain drain;  // every table needs an arena of its own
      size_t used = Memory_UsedBytes();
      tViscStep *sound = nullptr;
      int refused;
      std::string out = CaptureConsole([&] {
        ArenaRefusal refusal(k, fromThere);
        sound = attach();
        refused = refusal.refused();
      });
      EXPECT_EQ(Memory_Check(), 1);
      if (refused == 0) {
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(ViscStep_TimeLimit(sound), plainLimit);
        EXPECT_EQ(stepped(sound), plain);
        ViscStep_Free(sound);
        break;
      }
      refusals++;
      EXPECT_EQ(sound, nullptr);
      EXPECT_EQ(Memory_UsedBytes(), used);
      EXPECT_NE(out.find(kNoMemory), std::string::npos) << out;
    }
    EXPECT_GE(refusals, 5);
  }
  CaptureConsole([&] { DualMesh_Free(d); });
  Mesh_Free(mesh);
}

TEST(Exhaustion, CouplingKeepsTheRecordsItCouldMake) {
  tMesh *mesh;
  tBoundSide *sides;
  tSolver *solver;
  std::vector<tPointState> plain, linksOnly;
  CaptureConsole([&] {
    mesh = ReadMesh(Case());
    sides = Sides_Create(mesh);
    solver = Solver_Create(mesh, sides, 0.85, Solver_StepEuler);
    tDualMesh *d = ReadDual(Case());
    DualMesh_Connect(solver, mesh, d, SIDE_WALL);
    plain = Coupling(d);
    DualMesh_Free(d);
    d = ReadDual(Case());
    DualMesh_LinkElems(solver, d);
    DualMesh_CountVolumes(d);
    linksOnly = Coupling(d);
    DualMesh_Free(d);
  });
  ASSERT_NE(solver, nullptr);
  size_t plainRecords = 0;
  for (const tPointState &p : plain) plainRecords += p.hasRecord;
  for (size_t room : {256, 1024, 4096}) {
    SCOPED_TRACE(room);
    tDualMesh *d;
    CaptureConsole([&] { d = ReadDual(Case()); });
    void *hole = Memory_Get(room);
    PoolDrain drain;
    Memory_Free(hole);  // now the only free block of the pool
    std::string out = CaptureConsole([&] {
      ArenaRefusal refusal(0, true);
      DualMesh_Connect(solver, mesh, d, SIDE_WALL);
      DualMesh_FromSolver(d, solver);
      Viscous_Step(d, solver, 0.01, 0.01, 1e-4);
      DualMesh_ToSolver(d, solver);
    });
    EXPECT_EQ(Memory_Check(), 1);
    std::vector<tPointState> got = Coupling(d);
    size_t records = 0;
    for (const tPointState &p : got) records += p.hasRecord;
    EXPECT_GT(records, 0u);
    EXPECT_LT(records, plainRecords);
    EXPECT_NE(out.find(kNoMemory), std::string::npos);
    ExpectCouplingWithin(got, plain, linksOnly);
    drain.Release();
    CaptureConsole([&] { DualMesh_Free(d); });
  }
  FreeSolver(solver);
  Memory_Free(sides);
  Mesh_Free(mesh);
}

TEST(Exhaustion, TokenStringGivesNoneAfterTheErrorLine) {
  PoolDrain drain;
  const std::string text = "path/of/a/file next";
  FILE *f = Reading(text);
  char *s = reinterpret_cast<char *>(1);
  std::string out = CaptureConsole([&] {
    ArenaRefusal refusal(0, true);
    s = Token_ReadString(f);
  });
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(out, kNoMemory);
  drain.Release();
  char *next = Token_ReadString(f);  // the refused token was consumed
  EXPECT_STREQ(next, "next");
  Memory_Free(next);
  fclose(f);
}

}  // namespace
