// The viscous steps on flat tables shared out to a team against the literal
// list walk: every bit of every point (values and sums) and every message
// the same on adversarial dual meshes (random corners, points with hundreds
// of elements, flat elements, repeated corners, densities to floor) for 1,
// 2, 3 and 8 threads, with the element sums four wide and two wide
// (viscbatch.h); the sharing out itself (every corner in exactly one
// part, list order kept); the sound step's element loop and the table
// transfers on a team giving the serial bits.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "console.h"
#include "coupletest.h"
#include "soundrun.h"
#include "viscbatch.h"
#include "viscflat.h"
#include "viscous.h"
#include "workers.h"

namespace {

struct tRandomCase {
  const char *name;
  unsigned seed;
  int points, elems;
  int hubs;        // points that are a corner of some 300 extra elements each
  int flats;       // elements over four coplanar points
  int repeats;     // elements with a repeated corner
  bool floorOne;   // a linked corner with density -0.5 (the list walk floors it)
};

// A dual mesh made from a case, the same every time for the same case, with
// a solver whose elements the linked points refer to.
struct tRandomDual {
  tMesh *mesh = Mesh_Create();
  tTestSolver ts;
  tDualMesh *dual = nullptr;
  std::vector<tDualPoint *> p;

  explicit tRandomDual(const tRandomCase &c) {
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<tXyz> xyz;
    for (int i = 0; i < c.points; i++) xyz.push_back({u(rng), u(rng), u(rng)});
    for (int i = 0; i < 4 * c.flats; i++) xyz.push_back({u(rng), u(rng), 0.5});
    std::vector<std::array<int, 4>> tets;
    auto distinct = [&](int first) {
      std::array<int, 4> t{first, 0, 0, 0};
      for (int k = 1; k < 4; k++) {
        bool again;
        do {
          t[k] = (int)(rng() % c.points);
          again = false;
          for (int j = 0; j < k; j++) again |= t[j] == t[k];
        } while (again);
      }
      return t;
    };
    for (int m = 0; m < c.elems; m++) tets.push_back(distinct((int)(rng() % c.points)));
    for (int h = 0; h < c.hubs; h++)
      for (int m = 0; m < 300; m++) tets.push_back(distinct(h * 7 % c.points));
    for (int f = 0; f < c.flats; f++) {
      int b = c.points + 4 * f;
      tets.push_back({b, b + 1, b + 2, b + 3});
      tets.insert(tets.begin() + (long)(rng() % tets.size()), {b, b + 1, (int)(rng() % c.points), b + 3});
    }
    for (int r = 0; r < c.repeats; r++) {
      std::array<int, 4> t = distinct((int)(rng() % c.points));
      t[2] = t[0];
      tets.insert(tets.begin() + (long)(rng() % tets.size()), t);
    }
    std::shuffle(tets.begin(), tets.end(), rng);
    dual = BuildDual(xyz, tets, &p);
    Capture([&] { DualMesh_CountVolumes(dual); });
    int linked = 0;
    for (size_t i = 0; i < p.size(); i++) {
      tDualPoint *q = p[i];
      q->solverElem = i % 5 == 0 ? -1 : i % 5 == 1 ? -20 : q->dualV > 0.0 ? linked++ : -1;
      q->muExtra = i % 7 == 0 ? 0.05 * u(rng) : 0.0;
      q->q[0] = 0.5 + u(rng);
      for (int a = 1; a <= 3; a++) q->q[a] = u(rng) - 0.5;
      q->q[4] = 3.0 + u(rng);
    }
    if (c.floorOne)
      for (tDualPoint *q : p)
        if (q->solverElem >= 0) {
          q->q[0] = -0.5;
          break;
        }
    for (int t = 0; t < linked; t++) AddPointTet(mesh, {t * 1.0, 0, 0});
    MakeTestSolver(ts, mesh, 3);
  }
  ~tRandomDual() {
    DualMesh_Free(dual);
    Mesh_Free(mesh);
  }
};

// Every bit of every point, in list order.
std::vector<double> PointBits(const tDualMesh *dual) {
  std::vector<double> bits;
  for (const tDualPoint *p = dual->points; p; p = p->next) {
    bits.insert(bits.end(), p->q, p->q + 5);
    bits.insert(bits.end(), p->viscAcc, p->viscAcc + 4);
  }
  return bits;
}

bool SameBits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

const tRandomCase kCases[] = {
    {"random corners", 1, 400, 2400, 0, 0, 0, false},
    {"points with 300 elements and more", 2, 300, 1500, 4, 0, 0, false},
    {"flat elements and repeated corners", 3, 300, 1800, 1, 12, 12, false},
    {"a density to floor", 4, 250, 1500, 0, 3, 3, true},
    {"few points, many elements each", 5, 12, 400, 2, 2, 2, false},
};

}  // namespace

TEST(ViscousTables, GiveTheListWalksBitsAndMessagesForEveryTeam) {
  for (int plain : {0, 1})
  for (const tRandomCase &c : kCases) {
    for (int threads : {1, 2, 3, 8}) {
      int was = ViscBatch_SetPlain(plain);
      tRandomDual list(c), flat(c);
      tWorkers *workers = threads > 1 ? Workers_Create(threads) : nullptr;
      tViscousTables *tables = Viscous_CreateTables(flat.dual, Workers_Parts(workers));
      ASSERT_NE(tables, nullptr) << c.name;
      EXPECT_EQ(tables->flat->parts, threads > 1 ? 2 * threads : 0) << c.name;
      for (int step = 0; step < 3; step++) {
        std::string a = Capture([&] { Viscous_Step(list.dual, &list.ts.solver, 0.02, 0.03, 0.01); });
        std::string b = Capture([&] {
          Viscous_StepTables(tables, flat.dual, &flat.ts.solver, 0.02, 0.03, 0.01, workers);
        });
        EXPECT_EQ(a, b) << c.name << ", " << threads << " threads, step " << step << ", plain " << plain;
        EXPECT_TRUE(SameBits(PointBits(list.dual), PointBits(flat.dual)))
            << c.name << ", " << threads << " threads, step " << step << ", plain " << plain;
        if (c.floorOne && step == 0) {
          EXPECT_NE(a.find("is less than 0"), std::string::npos);
        }
      }
      // The step moved the points (the comparison is not of untouched values).
      tRandomDual fresh(c);
      EXPECT_FALSE(SameBits(PointBits(fresh.dual), PointBits(flat.dual))) << c.name;
      Viscous_FreeTables(tables);
      Workers_Free(workers);
      ViscBatch_SetPlain(was);
    }
  }
}

TEST(ViscousTables, ALinkedPointWithoutVolumeLeavesTheStepToTheListWalk) {
  tRandomDual d(kCases[0]);
  tDualPoint *lonely = DualMesh_AddPoint(d.dual, 5, 5, 5);
  lonely->solverElem = 0;
  EXPECT_EQ(Viscous_CreateTables(d.dual, 4), nullptr);
  lonely->solverElem = -1;
  tViscousTables *t = Viscous_CreateTables(d.dual, 4);
  EXPECT_NE(t, nullptr);
  Viscous_FreeTables(t);
}

// Tables that memory cannot hold leave the step to the list walk with the
// same results: a warning says so, never an error line (the run goes on
// and succeeds). Each limit of the address space, just above what the
// process holds, is tried in a child of its own.
TEST(ViscousTables, NoMemoryForThemIsAWarningNotAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
  tRandomDual d({"large", 6, 20000, 60000, 0, 0, 0, false});
  std::string seen;
  for (long margin = 0; margin <= 16 << 20; margin += 512 << 10) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      std::string text = Capture([&] {
        long pages = 0;
        FILE *statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(3);
        fclose(statm);
        rlim_t size = (rlim_t)(pages * sysconf(_SC_PAGESIZE) + margin);
        struct rlimit limit = {size, size};
        setrlimit(RLIMIT_AS, &limit);
        tViscousTables *t = Viscous_CreateTables(d.dual, 4);
        Console_Printf(t ? "tables\n" : "none\n");
        Console_Flush();
      });
      ssize_t unused = write(out[1], text.data(), text.size());
      (void)unused;
      _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    close(out[0]);
    waitpid(child, nullptr, 0);
    SCOPED_TRACE(margin);
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    if (text == "none\n") ADD_FAILURE() << "no tables and no word of why";
    if (text.find("Warning (Viscous_CreateTables): no memory for the tables of 20000 points: the "
                  "viscous step walks the element list instead (the same results, more slowly)\n"
                  "none\n") != std::string::npos)
      seen += "w";
    if (text == "tables\n") seen += "t";
  }
  EXPECT_NE(seen.find('w'), std::string::npos) << "no limit refused the tables";
  EXPECT_NE(seen.find('t'), std::string::npos) << "no limit let them be made";
}

// Each corner of each element is walked by exactly one part, the one whose
// range holds its rank, and each part walks its elements in list order.
TEST(ViscFlat, EveryCornerBelongsToExactlyOnePartInListOrder) {
  for (const tRandomCase &c : kCases) {
    tRandomDual d(c);
    tViscFlat *flat = ViscFlat_Create(d.dual);
    ASSERT_NE(flat, nullptr);
    uint32_t n = 0;
    for (const tDualElem *e = d.dual->elems; e; e = e->next) n += e->volume > 0.0;
    ASSERT_EQ(flat->nElems, n) << c.name;
    for (int parts : {1, 2, 5, 16, 64}) {
      ASSERT_TRUE(ViscFlat_Share(flat, parts));
      std::vector<int> seen(4 * (size_t)flat->nElems, 0);
      for (int t = 0; t < ViscFlat_Parts(flat); t++) {
        int64_t last = -1;
        ViscFlat_Walk(flat, t, [&](uint32_t m, uint32_t lo, uint32_t hi) {
          EXPECT_GT((int64_t)m, last) << c.name << ", part " << t;
          last = m;
          int inRange = 0;
          for (int i = 0; i < 4; i++)
            if (flat->corner[m][i] >= lo && flat->corner[m][i] < hi) seen[4 * m + i]++, inRange++;
          EXPECT_GT(inRange, 0) << c.name << ": element " << m << " walked by part " << t;
        });
      }
      for (size_t k = 0; k < seen.size(); k++)
        ASSERT_EQ(seen[k], 1) << c.name << ", " << parts << " parts: corner " << k % 4
                              << " of element " << k / 4;
    }
    ViscFlat_Free(flat);
  }
}

namespace {

// A 7 x 4 x 3 lattice box with an inlet (x min), an outlet (x max), walls
// (y faces) and symmetry z faces, a non-uniform state, the sound tables.
struct tSoundTeamCase : tSoundRun {
  explicit tSoundTeamCase(double mu, double lam)
      : tSoundRun(Box(), {SIDE_INLET, SIDE_OUTLET, SIDE_WALL, SIDE_SYMMETRY}, Solver_StepEuler,
                  mu, lam) {}
  static tMesh *Box() {
    tLatticeBox box = {7, 4, 3, 0.0, 1.2, 0.0, 0.5, 0.0, 0.25, 1, 2, 3};
    tMesh *mesh = Lattice_Build(&box);
    for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
      double z = t->vertex[0]->z;
      if ((z == 0.0 || z == 0.25) && t->vertex[1]->z == z && t->vertex[2]->z == z) t->side = 4;
    }
    Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
    for (tVolElem *e = mesh->firstVol; e; e = e->next) {
      tXyz c = CentroidOf(e);
      e->rho = 1 + 0.2 * std::sin(3 * c[0] + c[1]);
      e->v1 = 0.3 + 0.1 * std::sin(7 * c[1]);
      e->v2 = 0.2 * std::cos(3 * c[0]) * c[2];
      e->v3 = -0.15 * std::sin(c[0] + 2 * c[1]);
      e->p = 1 + 0.1 * std::cos(2 * c[0] * c[2]);
    }
    return mesh;
  }
};

}  // namespace

TEST(SoundTeam, StepsOnATeamGiveTheSerialBits) {
  for (double lam : {0.0, 0.03}) {
    tSoundTeamCase serial(0.02, lam);
    ASSERT_TRUE(serial.ready());
    ASSERT_TRUE(DualMesh_LinksUnique(serial.dual, serial.solver));
    std::vector<std::array<double, 5>> before = serial.states();
    for (int i = 0; i < 6; i++) serial.step();
    ASSERT_NE(serial.states(), before);
    for (int threads : {2, 3, 8}) {
      tSoundTeamCase team(0.02, lam);
      ASSERT_TRUE(team.ready());
      team.steps(6, threads);
      std::vector<std::array<double, 5>> a = serial.states(), b = team.states();
      ASSERT_EQ(a.size(), b.size());
      EXPECT_EQ(memcmp(a.data(), b.data(), a.size() * sizeof a[0]), 0)
          << threads << " threads, heat.cond " << lam;
    }
  }
}

TEST(TableTransfers, RefuseTiedLinksAndMatchTheListTransfers) {
  tSoundTeamCase c(0.02, 0.0);
  ASSERT_TRUE(c.ready());
  EXPECT_TRUE(DualMesh_LinksUnique(c.dual, c.solver));
  EXPECT_FALSE(DualMesh_LinksUnique(nullptr, c.solver));
  tDualPoint *extra = DualMesh_AddPoint(c.dual, 0.1, 0.1, 0.1);
  extra->solverElem = 0;
  EXPECT_FALSE(DualMesh_LinksUnique(c.dual, c.solver));
  extra->solverElem = -1;
  EXPECT_TRUE(DualMesh_LinksUnique(c.dual, c.solver));
  tWorkers *workers = Workers_Create(3);
  for (uint32_t k = 0; k < c.solver->nElems; k++) c.solver->elems[k].state[1] += 0.125 * k;
  DualMesh_FromSolver(c.dual, c.solver);
  std::vector<double> list = PointBits(c.dual);
  for (tDualPoint *p = c.dual->points; p; p = p->next)
    if (p->solverElem >= 0) p->q[1] = -7.0;
  DualMesh_FromSolverTable(c.sound->cellPoint, c.solver->nElems, c.solver, workers);
  EXPECT_TRUE(SameBits(list, PointBits(c.dual)));
  for (tDualPoint *p = c.dual->points; p; p = p->next) p->q[2] += 0.5;
  std::vector<std::array<double, 5>> before = c.states();
  DualMesh_ToSolver(c.dual, c.solver);
  std::vector<std::array<double, 5>> byList = c.states();
  ASSERT_NE(byList, before);
  for (uint32_t k = 0; k < c.solver->nElems; k++)
    memcpy(c.solver->elems[k].state, before[k].data(), sizeof before[k]);
  DualMesh_ToSolverTable(c.sound->cellPoint, c.solver->nElems, c.solver, workers);
  EXPECT_EQ(c.states(), byList);
  Workers_Free(workers);
}

TEST(SoundTeam, TheTimeLimitsEstimateOnATeamGivesTheSerialBits) {
  tSoundTeamCase c(0.02, 0.03);
  ASSERT_TRUE(c.ready());
  ASSERT_GT(c.sound->rateMomentum, 0.0);
  ASSERT_GT(c.sound->rateHeat, 0.0);
  for (int threads : {2, 3, 8}) {
    tWorkers *workers = Workers_Create(threads);
    tViscousSound *team = ViscousSound_CreateWith(c.dual, c.solver, 0.02, 0.03, workers);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->workers, nullptr);
    EXPECT_EQ(memcmp(&team->rateMomentum, &c.sound->rateMomentum, sizeof(double)), 0) << threads;
    EXPECT_EQ(memcmp(&team->rateHeat, &c.sound->rateHeat, sizeof(double)), 0) << threads;
    EXPECT_EQ(memcmp(&team->relax, &c.sound->relax, sizeof(double)), 0) << threads;
    ViscousSound_Free(team);
    Workers_Free(workers);
  }
}

// The legacy step with its transfers fused in against the transfers and
// the list walk, on the box with every side kind (the boundary points'
// records), for 1 and 3 threads: the cells' states, the points' values and
// sums and the console bit for bit; also with a record's point linked to a
// cell (the boundary pass overwrites what the cell gave it) and with a
// density to floor (the list walk takes over inside the fused step).
TEST(ViscousTables, TheFusedTransfersGiveTheBitsOfTheTransfersAroundTheStep) {
  enum { kPlain, kLinkedRecord, kFloor };
  for (int variant : {kPlain, kLinkedRecord, kFloor}) {
    for (int threads : {1, 3}) {
      tSoundTeamCase list(0.02, 0.03), fused(0.02, 0.03);
      ASSERT_TRUE(list.ready() && fused.ready());
      for (tSoundTeamCase *c : {&list, &fused}) {
        if (variant == kLinkedRecord) {
          tAvgInfo *r = c->dual->avgInfos;
          while (r && !r->point) r = r->next;
          ASSERT_NE(r, nullptr);
          for (tDualPoint *p = c->dual->points; p; p = p->next)
            if (p->solverElem == 5) p->solverElem = -1;  // the cell's own point lets it go
          r->point->solverElem = 5;
        }
        if (variant == kFloor) c->solver->elems[7].state[0] = -0.25;
      }
      ASSERT_TRUE(DualMesh_LinksUnique(fused.dual, fused.solver));
      tWorkers *workers = threads > 1 ? Workers_Create(threads) : nullptr;
      tViscousTables *tables = Viscous_CreateTables(fused.dual, Workers_Count(workers));
      ASSERT_NE(tables, nullptr);
      std::string what = "variant " + std::to_string(variant) + ", " + std::to_string(threads) +
                         " threads";
      for (int step = 0; step < 3; step++) {
        std::string a = Capture([&] {
          DualMesh_FromSolver(list.dual, list.solver);
          Viscous_Step(list.dual, list.solver, 0.02, 0.03, 0.01);
          DualMesh_ToSolver(list.dual, list.solver);
        });
        std::string b = Capture([&] {
          Viscous_StepCoupled(tables, fused.dual, fused.solver, 0.02, 0.03, 0.01, workers);
        });
        EXPECT_EQ(a, b) << what << ", step " << step;
        if (variant == kFloor && step == 0) {
          EXPECT_NE(a.find("is less than 0"), std::string::npos);
        }
        EXPECT_TRUE(SameBits(PointBits(list.dual), PointBits(fused.dual))) << what << ", step " << step;
        std::vector<std::array<double, 5>> x = list.states(), y = fused.states();
        EXPECT_EQ(memcmp(x.data(), y.data(), x.size() * sizeof x[0]), 0) << what << ", step " << step;
      }
      tSoundTeamCase fresh(0.02, 0.03);
      ASSERT_TRUE(fresh.ready());
      EXPECT_NE(fresh.states(), fused.states()) << what;
      Viscous_FreeTables(tables);
      Workers_Free(workers);
    }
  }
}
