// The parts of a run over processes, in one process: for METIS partitions,
// contiguous ranges, a random scatter of the cells, a part without cells and
// a deeper halo, the unchanged kernels on each part's local solver and dual
// mesh give every own cell the bits of the whole run's flux balance and
// viscous step (and every own dual point its values), the exchange lists of
// every pair of parts match, and a part survives its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "couple.h"
#include "dualgen.h"
#include "lattice.h"
#include "part.h"
#include "partition.h"
#include "partplain.h"
#include "linrecon.h"
#include "medit.h"
#include "runprog.h"
#include "viscstep.h"

namespace {

// A lambda without captures converts to the plain function pointer that Test_CaptureStdout takes,
// so fn travels through the void pointer instead and is called from there. It only has to live
// until the call returns, which lets callers pass a temporary lambda. Most callers drop the
// returned text and use this just to keep the console quiet.
std::string Capture(const std::function<void()> &fn) {
  return Test_CaptureStdout([](void *arg) { (*(const std::function<void()> *)arg)(); },
                            (void *)&fn);
}

// A 6 x 3 x 3 channel (inlet x min, outlet x max, walls) with a state that
// varies in every cell, and its TetGen dual mesh, coupled.
struct tWhole {
  tMesh *mesh = nullptr;
  tBoundSide *sides = nullptr;
  tSolver *solver = nullptr;
  tDualMesh *dual = nullptr;
  std::string dir = Test_TempDir("flowrun-part");

  tWhole() {
    // 7 x 3 x 3 nodes make 6 x 2 x 2 blocks of six tetrahedra, 144 cells. The spacing is 0.25 in
    // every direction, a binary fraction.
    tLatticeBox box = {7, 3, 3, 0.0, 1.5, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
    mesh = Lattice_Build(&box);
    mesh->kappa = 1.4;
    sides = Sides_Create(mesh);
    Sides_SetInlet(sides, 1, 1.0, 0.3, 0.0, 0.0, 1.0, 0, 1.4);
    Sides_SetOutlet(sides, 2, 0.5, 0.0, 0.0, 0.0, 0.4, 1, 1.4);
    Capture([&] { solver = Solver_Create(mesh, sides, 0.85, Solver_StepEuler); });
    std::string path = Test_MakeDualMesh(mesh, dir, "whole");
    FILE *f = fopen(path.c_str(), "rb");
    Capture([&] { dual = f ? DualMesh_Read(f) : nullptr; });
    if (f) fclose(f);
    // Either pointer may still be null here, and coupling needs both. The tests assert on them
    // before they use the case.
    if (!solver || !dual) return;
    Capture([&] { DualMesh_Connect(solver, mesh, dual, SIDE_WALL); });
    for (uint32_t k = 0; k < solver->nElems; k++) {
      // 37 leaves 4 modulo 11, so s runs through 0, 0.4, 0.8, 0.1 and so on, and cells with
      // consecutive numbers never share a state. As s stays within 0 and 1, q[0] lies between 1.0
      // and 1.3 and q[4] between 2.5 and 3.5.
      double *q = solver->elems[k].state, s = 0.1 * (double)((k * 37) % 11);
      q[0] = 1.0 + 0.3 * s;
      q[1] = 0.2 - 0.1 * s, q[2] = 0.05 * s, q[3] = -0.03 * s;
      q[4] = 2.5 + s;
    }
  }
  ~tWhole() { Mesh_Free(mesh); }
};

struct tPartCase {
  const char *name;
  // Returns one entry per cell of the whole solver: the rank of the part that owns it.
  std::function<std::vector<int32_t>(const tWhole &)> owner;
  // depth is the number of face layers of halo cells around the owned ones.
  int parts, depth;
};

std::vector<int32_t> Scattered(uint32_t cells, int parts) {
  // The fixed seed gives the same scatter on every run, so a failure can be repeated.
  std::mt19937 random(17);
  std::vector<int32_t> owner(cells);
  for (int32_t &o : owner) o = (int32_t)(random() % parts);
  return owner;
}

const tPartCase kCases[] = {
    {"METIS, 2 parts", [](const tWhole &w) { return Partition_Cells(w.solver, w.dual, 2); }, 2, 1},
    {"METIS, 4 parts", [](const tWhole &w) { return Partition_Cells(w.solver, w.dual, 4); }, 4, 1},
    {"ranges, 3 parts", [](const tWhole &w) { return Partition_Ranges(w.solver->nElems, 3); }, 3,
     1},
    {"scattered cells, 5 parts", [](const tWhole &w) { return Scattered(w.solver->nElems, 5); },
     5, 1},
    {"METIS, 3 parts, the middle one empty",
     [](const tWhole &w) {
       std::vector<int32_t> owner = Partition_Cells(w.solver, w.dual, 3);
       // Rank 1 loses its cells to the other parts but still exists, so its exchange lists and
       // kernels are checked with nothing owned.
       Partition_Empty(&owner, 3, 1);
       return owner;
     },
     3, 1},
    {"scattered cells, 3 parts, two face layers of halo",
     [](const tWhole &w) { return Scattered(w.solver->nElems, 3); }, 3, 2},
};

// One legacy viscous step of the record flowrun holds, with its transfers.
void LegacyStep(tDualMesh *dual, tSolver *s) {
  tViscStep *visc = ViscStep_Legacy(dual, s, 0.05, 0.08);
  ASSERT_NE(visc, nullptr);
  ViscStep_ToDual(visc);
  ViscStep_Step(visc, 0.01);
  ViscStep_ToSolver(visc);
  ViscStep_Free(visc);
}

// The whole run's flux balance and viscous step (states after it), and the
// dual points' values after it; the states are put back.
struct tReference {
  // Five doubles per entry: resid and states start at 5 * global cell number, points at 5 *
  // position in the whole dual mesh's list.
  std::vector<double> resid, states, points;
};

tReference Reference(const tWhole &w) {
  tReference ref;
  tSolver *s = w.solver;
  std::vector<double> start;
  for (uint32_t k = 0; k < s->nElems; k++) {
    for (double &r : s->elems[k].resid) r = 0.0;
    start.insert(start.end(), s->elems[k].state, s->elems[k].state + 5);
  }
  Solver_Residual(s);
  for (uint32_t k = 0; k < s->nElems; k++)
    ref.resid.insert(ref.resid.end(), s->elems[k].resid, s->elems[k].resid + 5);
  Capture([&] { LegacyStep(w.dual, s); });
  for (uint32_t k = 0; k < s->nElems; k++) {
    ref.states.insert(ref.states.end(), s->elems[k].state, s->elems[k].state + 5);
    memcpy(s->elems[k].state, &start[5 * k], 5 * sizeof(double));
  }
  for (const tDualPoint *p = w.dual->points; p; p = p->next)
    ref.points.insert(ref.points.end(), p->q, p->q + 5);
  return ref;
}

// Stricter than comparing with ==: 0.0 and -0.0 differ here, and there is no tolerance for
// rounding.
bool SameBits(const double *a, const double *b) { return memcmp(a, b, 5 * sizeof(double)) == 0; }

// The kernels on one part against the reference, own cells and points.
void ExpectPartComputesTheWhole(const tPart &part, const tReference &ref, const char *name) {
  tSolver *s = nullptr;
  tDualMesh *dual = nullptr;
  Capture([&] {
    s = Part_Solver(part, Solver_StepEuler);
    dual = s ? Part_Dual(part) : nullptr;
  });
  ASSERT_TRUE(s && dual) << name;
  Solver_Residual(s);
  for (uint32_t k = 0; k < s->nElems; k++) {
    if (!part.cellOwned[k]) continue;
    EXPECT_TRUE(SameBits(s->elems[k].resid, &ref.resid[5 * part.cellGlobal[k]]))
        << name << ", part " << part.rank << ": flux balance of cell " << part.cellGlobal[k];
  }
  Capture([&] { LegacyStep(dual, s); });
  for (uint32_t k = 0; k < s->nElems; k++) {
    if (!part.cellOwned[k]) continue;
    EXPECT_TRUE(SameBits(s->elems[k].state, &ref.states[5 * part.cellGlobal[k]]))
        << name << ", part " << part.rank << ": viscous step of cell " << part.cellGlobal[k];
  }
  size_t k = 0;
  for (const tDualPoint *p = dual->points; p; p = p->next, k++) {
    if (!part.points[k].owned) continue;
    EXPECT_TRUE(SameBits(p->q, &ref.points[5 * part.points[k].global]))
        << name << ", part " << part.rank << ": dual point " << part.points[k].global;
  }
}

// The global cells of a list of local indices.
std::vector<uint32_t> Globals(const tPart &p, const std::vector<uint32_t> &list, uint32_t from,
                              uint32_t to) {
  // Two parts number the same cell differently, so lists can be compared only after translation to
  // global numbers. The range excludes to.
  std::vector<uint32_t> out;
  for (uint32_t k = from; k < to; k++) out.push_back(p.cellGlobal[list[k]]);
  return out;
}

void ExpectListsMatch(const std::vector<tPart> &parts, const std::vector<int32_t> &owner,
                      const char *name) {
  uint32_t owned = 0;
  for (const tPart &p : parts) {
    uint32_t halo = 0;
    for (size_t k = 0; k < p.cellGlobal.size(); k++) {
      // Checked for each local cell; with the sum at the end this shows that no cell is left
      // without an owner or counted twice.
      EXPECT_EQ(p.cellOwned[k] != 0, owner[p.cellGlobal[k]] == p.rank) << name;
      owned += p.cellOwned[k];
      halo += !p.cellOwned[k];
    }
    EXPECT_EQ(p.recv.size(), halo) << name << ": every halo cell received once";
    for (const tPart &q : parts) {
      if (q.rank == p.rank) continue;
      // The entries for rank r lie from recvFrom[r] up to, but not including, recvFrom[r + 1];
      // sendFrom works alike. The vectors must agree in order too: what part 0 receives from part
      // 2 has to be exactly what part 2 lists for part 0.
      EXPECT_EQ(Globals(p, p.recv, p.recvFrom[q.rank], p.recvFrom[q.rank + 1]),
                Globals(q, q.send, q.sendFrom[p.rank], q.sendFrom[p.rank + 1]))
          << name << ": " << q.rank << " to " << p.rank;
    }
  }
  EXPECT_EQ(owned, parts.empty() ? 0u : (uint32_t)owner.size()) << name;
}

}  // namespace

TEST(FlowrunParts, EveryPartComputesTheWholeRunsBitsForItsCells) {
  tWhole w;
  ASSERT_TRUE(w.solver && w.dual) << "no coupled case";
  tReference ref = Reference(w);
  // One reference serves all cases, since it depends on neither the partition nor the halo depth.
  for (const tPartCase &c : kCases) {
    std::vector<int32_t> owner = c.owner(w);
    ASSERT_EQ(owner.size(), w.solver->nElems) << c.name;
    std::vector<tPart> parts = Part_BuildAll(w.solver, w.dual, owner, c.parts, c.depth);
    ASSERT_EQ(parts.size(), (size_t)c.parts) << c.name;
    ExpectListsMatch(parts, owner, c.name);
    for (const tPart &p : parts) ExpectPartComputesTheWhole(p, ref, c.name);
  }
}

// The build from each part outward against the scans of the whole run per
// part (partplain.h): the same bytes for every partition, halo depth and
// the reach of either physics' viscous step.
TEST(FlowrunParts, BuildFromThePartsOutwardMatchesTheScans) {
  tWhole w;
  ASSERT_TRUE(w.solver && w.dual);
  tViscStep *legacy = nullptr, *sound = nullptr;
  Capture([&] {
    legacy = ViscStep_Legacy(w.dual, w.solver, 0.05, 0.08);
    sound = ViscStep_Sound(w.dual, w.solver, 0.05, 0.08, nullptr, 1, nullptr);
  });
  ASSERT_TRUE(legacy && sound);
  ASSERT_GT(ViscStep_HaloHops(sound), 0) << "the sound step no longer reaches further";
  const tViscStep *steps[] = {nullptr, legacy, sound};
  for (const tPartCase &c : kCases)
    for (const tViscStep *visc : steps) {
      std::vector<int32_t> owner = c.owner(w);
      std::vector<tPart> fast = Part_BuildAll(w.solver, w.dual, owner, c.parts, c.depth, visc);
      std::vector<tPart> plain =
          partplain::BuildAll(w.solver, w.dual, owner, c.parts, c.depth, visc);
      ASSERT_EQ(fast.size(), plain.size()) << c.name;
      for (size_t r = 0; r < fast.size(); r++)
        EXPECT_TRUE(Part_Pack(fast[r]) == Part_Pack(plain[r]))
            << c.name << ", step " << (visc ? ViscStep_Name(visc) : "none") << ", part " << r;
    }
  ViscStep_Free(legacy);
  ViscStep_Free(sound);
}

// The kept faces of the .mesh found on threads from a plan against the
// writer's own walk; every element is written by one part, at its place.
TEST(FlowrunParts, KeptFacesAreTheWritersAndEveryElementIsWrittenOnce) {
  tWhole w;
  ASSERT_TRUE(w.solver && w.dual);
  std::vector<uint8_t> plain(w.dual->nElems);
  Capture([&] { ASSERT_EQ(Medit_KeptFaces(w.dual, plain.data()), 1); });
  size_t kept = 0;
  for (uint8_t k : plain) kept += __builtin_popcount(k);
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, 4 * plain.size()) << "no doubled triangle to drop";
  for (int parts : {1, 3}) {
    tPartPlan *plan = Part_Plan(w.solver, w.dual, Partition_Cells(w.solver, w.dual, parts), parts, 1);
    ASSERT_NE(plan, nullptr);
    for (int threads : {1, 4}) {
      std::vector<uint8_t> fast;
      ASSERT_TRUE(Part_KeptFaces(plan, threads, &fast));
      EXPECT_EQ(fast, plain) << parts << " parts, " << threads << " threads";
    }
    Part_PlanOutputs(plan, plain);
    std::vector<int> writers(plain.size(), 0);
    for (int r = 0; r < parts; r++) {
      tPart part = Part_Build(plan, r);
      EXPECT_EQ(part.totals.kept, kept);
      for (const tPartElemOut &e : part.elemOut) {
        ASSERT_LT(e.at, writers.size());
        writers[e.at]++;
        EXPECT_EQ(e.kept, plain[e.at]);
        uint64_t after = 0;
        for (size_t k = e.at + 1; k < plain.size(); k++) after += __builtin_popcount(plain[k]);
        EXPECT_EQ(e.firstKept, after) << "element " << e.at;
      }
    }
    EXPECT_EQ(writers, std::vector<int>(plain.size(), 1)) << parts << " parts";
    Part_FreePlan(plan);
  }
}

TEST(FlowrunParts, PartitionsCoverTheCellsAndBalanceThem) {
  tWhole w;
  ASSERT_TRUE(w.solver && w.dual);
  uint32_t n = w.solver->nElems;
  for (int parts : {1, 2, 3, 4, 7}) {
    std::vector<int32_t> owner = Partition_Cells(w.solver, w.dual, parts);
    ASSERT_EQ(owner.size(), n);
    std::vector<uint32_t> count(parts, 0);
    for (int32_t o : owner) {
      ASSERT_TRUE(o >= 0 && o < parts) << o;
      count[o]++;
    }
    // Integer division gives a loose bound, half of an even share: with 144 cells, 7 parts need
    // more than 144 / 7 / 2 = 10 cells each.
    for (uint32_t c : count) EXPECT_GT(c, n / parts / 2) << parts << " parts";
  }
  // More parts than cells: some are left without any.
  std::vector<int32_t> ranges = Partition_Ranges(3, 5);
  // Cells 0, 1 and 2 go to parts 0, 1 and 3; parts 2 and 4 stay empty.
  EXPECT_EQ(ranges, (std::vector<int32_t>{0, 1, 3}));
  std::vector<int32_t> owner = Partition_Ranges(6, 3);
  Partition_Empty(&owner, 3, 2);
  // The ranges were 0, 0, 1, 1, 2, 2; emptying part 2 hands its two cells to part 0.
  EXPECT_EQ(owner, (std::vector<int32_t>{0, 0, 1, 1, 0, 0}));
}

TEST(FlowrunParts, PartSurvivesItsBytesAndRefusesCutOnes) {
  tWhole w;
  ASSERT_TRUE(w.solver && w.dual);
  std::vector<tPart> parts =
      Part_BuildAll(w.solver, w.dual, Partition_Cells(w.solver, w.dual, 2), 2, 1);
  ASSERT_EQ(parts.size(), 2u);
  std::vector<char> bytes = Part_Pack(parts[1]);
  tPart back;
  ASSERT_TRUE(Part_Unpack(bytes.data(), bytes.size(), &back));
  // Packing the copy again compares everything that the bytes carry, without a comparison for each
  // field.
  EXPECT_EQ(Part_Pack(back), bytes);
  EXPECT_EQ(back.cellGlobal, parts[1].cellGlobal);
  // Nothing at all, a few bytes, half, and a single byte short: the last shows that even the
  // smallest loss is noticed.
  for (size_t cut : {(size_t)0, (size_t)3, bytes.size() / 2, bytes.size() - 1}) {
    tPart bad;
    std::string out = Capture([&] { EXPECT_FALSE(Part_Unpack(bytes.data(), cut, &bad)) << cut; });
    std::string expected = "Error (Part_Unpack): " + std::to_string(cut) + " bytes are not";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
  }
  std::vector<char> longer = bytes;
  // One surplus byte must be refused as well, so the length has to fit exactly in both directions.
  longer.push_back(0);
  tPart bad;
  Capture([&] { EXPECT_FALSE(Part_Unpack(longer.data(), longer.size(), &bad)); });
}

// What travels to another process is bytes that mean the same there: no
// address of the process that built them. With second order attached and a
// link set (the whole run's solver holds both), no part's bytes hold any of
// the whole run's pointers.
TEST(FlowrunParts, PartBytesHoldNoPointerOfTheWholeRun) {
  tWhole w;
  ASSERT_TRUE(w.solver && w.dual);
  ASSERT_EQ(LinRecon_Attach(w.solver), 1);
  tSolverLink link = {&w, nullptr, nullptr};
  w.solver->link = &link;
  const tSolver *s = w.solver;
  const void *pointers[] = {s->mesh,  s->sides,          s->elems,     s->faces,
                            s->linear, s->link,          (void *)s->flux, (void *)s->integrate,
                            w.dual,   w.dual->points,    w.dual->elems, w.dual->avgInfos};
  std::vector<tPart> parts =
      Part_BuildAll(w.solver, w.dual, Partition_Cells(w.solver, w.dual, 3), 3, 1);
  ASSERT_EQ(parts.size(), 3u);
  for (const tPart &part : parts) {
    std::vector<char> bytes = Part_Pack(part);
    for (const void *pointer : pointers) {
      ASSERT_NE(pointer, nullptr);
      for (size_t at = 0; at + sizeof pointer <= bytes.size(); at++)
        ASSERT_NE(memcmp(&bytes[at], &pointer, sizeof pointer), 0)
            << "part " << part.rank << " holds the pointer " << pointer << " at byte " << at;
    }
  }
  w.solver->link = nullptr;
}
