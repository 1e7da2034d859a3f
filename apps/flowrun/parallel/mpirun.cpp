// flowrun under mpirun (see mpirun.h). Every collective call stands at a
// point that every process reaches in the same order: the start-up's
// verdict, the parts, then per step the loop's and the solver's links.
#include "mpirun.h"
#include "mpiprivate.h"

#include <fcntl.h>
#include <mpi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "blowup.h"
#include "coupledstep.h"
#include "console.h"
#include "exitcodes.h"
#include "linrecon.h"
#include "memory.h"
#include "part.h"
#include "partfile.h"
#include "partition.h"
#include "phasetime.h"
#include "physics.h"
#include "runloop.h"
#include "saves.h"
#include "startup.h"

enum { kTagSize = 1, kTagPart = 2, kTagHalo = 3 };
static const size_t kChunk = (size_t)1 << 30;  // bytes per message of a part


// ---------------------------------------------------------------------------
// The links of the loop and the step.

double MpiRun_Largest(void *context, double value) {
  (void)context;
  double out = value;
  MPI_Allreduce(&value, &out, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
  return out;
}

int MpiRun_Agree(void *context, int value) {
  (void)context;
  int out = value;
  MPI_Allreduce(&value, &out, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  return out;
}

// Non-blocking sends and receives with every neighbour part, then the
// received states into the halo cells.
void MpiRun_Exchange(void *context) {
  PhaseTime_Begin("halo exchange");
  tMpiRun *m = (tMpiRun *)context;
  const tPart &p = m->part;
  tSolverElem *elems = m->local.solver->elems;
  m->requests.clear();
  for (int q = 0; q < m->size; q++) {
    int n = 5 * (int)(p.recvFrom[q + 1] - p.recvFrom[q]);
    if (!n) continue;
    m->requests.emplace_back();
    MPI_Irecv(&m->recvBuf[5 * (size_t)p.recvFrom[q]], n, MPI_DOUBLE, q, kTagHalo, MPI_COMM_WORLD,
              &m->requests.back());
  }
  for (size_t k = 0; k < p.send.size(); k++)
    memcpy(&m->sendBuf[5 * k], elems[p.send[k]].state, 5 * sizeof(double));
  for (int q = 0; q < m->size; q++) {
    int n = 5 * (int)(p.sendFrom[q + 1] - p.sendFrom[q]);
    if (!n) continue;
    m->requests.emplace_back();
    MPI_Isend(&m->sendBuf[5 * (size_t)p.sendFrom[q]], n, MPI_DOUBLE, q, kTagHalo, MPI_COMM_WORLD,
              &m->requests.back());
  }
  MPI_Waitall((int)m->requests.size(), m->requests.data(), MPI_STATUSES_IGNORE);
  for (size_t k = 0; k < p.recv.size(); k++)
    memcpy(elems[p.recv[k]].state, &m->recvBuf[5 * k], 5 * sizeof(double));
  PhaseTime_End("halo exchange");
}

// Five values per own record of every process into rank 0's whole run, in
// the ranks' own orders; put takes them there.
template <typename tGet, typename tPut>
static void gatherFives(tMpiRun *m, const std::vector<uint32_t> &own,
                        const std::vector<std::vector<uint32_t>> &ofRank, tGet get, tPut put) {
  std::vector<double> mine(5 * own.size());
  for (size_t k = 0; k < own.size(); k++) memcpy(&mine[5 * k], get(own[k]), 5 * sizeof(double));
  std::vector<int> counts(m->size, 0), at(m->size, 0);
  size_t total = 0;
  if (m->rank == 0)
    for (int r = 0; r < m->size; r++) {
      counts[r] = 5 * (int)ofRank[r].size();
      at[r] = (int)total;
      total += counts[r];
    }
  m->gather.resize(total);
  MPI_Gatherv(mine.data(), (int)mine.size(), MPI_DOUBLE, m->gather.data(), counts.data(),
              at.data(), MPI_DOUBLE, 0, MPI_COMM_WORLD);
  if (m->rank != 0) return;
  for (int r = 0; r < m->size; r++)
    for (size_t k = 0; k < ofRank[r].size(); k++) put(ofRank[r][k], &m->gather[at[r] + 5 * k]);
}

// The states of the own cells in mine (local) into rank 0's whole run
// (ofRank: every rank's, global).
static void gatherCells(tMpiRun *m, const std::vector<uint32_t> &mine,
                        const std::vector<std::vector<uint32_t>> &ofRank) {
  const tSolver *s = m->local.solver;
  tSolver *whole = m->whole ? m->whole->solver : nullptr;
  gatherFives(
      m, mine, ofRank, [s](uint32_t k) { return (const double *)s->elems[k].state; },
      [whole](uint32_t g, const double *v) {
        memcpy(whole->elems[g].state, v, 5 * sizeof(double));
      });
}

static void gatherStates(tMpiRun *m) { gatherCells(m, m->ownCells, m->cellsOf); }

static void gatherPoints(tMpiRun *m) {
  gatherFives(
      m, m->ownPoints, m->pointsOf,
      [m](uint32_t k) { return (const double *)m->localPoints[k]->q; },
      [m](uint32_t g, const double *v) { memcpy(m->wholePoints[g]->q, v, 5 * sizeof(double)); });
}

static int blowup(void *context, int64_t bad, int32_t step) {
  tMpiRun *m = (tMpiRun *)context;
  int64_t mine = bad >= 0 ? (int64_t)m->part.cellGlobal[bad] : INT64_MAX, first = mine;
  MPI_Allreduce(&mine, &first, 1, MPI_INT64_T, MPI_MIN, MPI_COMM_WORLD);
  if (first == INT64_MAX) return 0;
  gatherStates(m);
  uint64_t fallbacks = LinRecon_Fallbacks(m->local.solver), all = 0;
  MPI_Reduce(&fallbacks, &all, 1, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
  if (m->whole) {
    m->whole->solver->time = m->local.solver->time;
    Blowup_Report(m->whole->solver, first, step, m->whole->settings->outPath, m->whole->visc);
    // The whole run's statistics, as one process writes them after a blow-up.
    tRunProgress progress = Run_Progress(&m->local);
    Run_SetProgress(m->whole, &progress);
    LinRecon_SetFallbacks(m->whole->solver, all);
    Saves_BlownUp(m->whole);
  }
  return 1;
}

// The whole run's save on rank 0 with every own state gathered; its code
// and the snapshot target it moved on reach every process.
static int save(void *context, tRun *run) {
  tMpiRun *m = (tMpiRun *)context;
  gatherStates(m);
  if (run->settings->meditOn) gatherPoints(m);
  uint64_t fallbacks = LinRecon_Fallbacks(run->solver), all = 0;
  MPI_Reduce(&fallbacks, &all, 1, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
  if (m->whole) LinRecon_SetFallbacks(m->whole->solver, all);
  double verdict[2] = {0, run->solver->target};
  if (m->whole) {
    tRun *w = m->whole;
    tRunProgress progress = Run_Progress(run);
    Run_SetProgress(w, &progress);
    verdict[0] = Saves_Save(w);
    verdict[1] = w->solver->target;
  }
  MPI_Bcast(verdict, 2, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  run->solver->target = verdict[1];
  if (verdict[0] == 0) run->lastSaveClock = Run_Clock();
  return (int)verdict[0];
}

// The force history's line on rank 0, with the states of the cells next to
// its faces; its code on every process.
static int history(void *context, tRun *run) {
  tMpiRun *m = (tMpiRun *)context;
  gatherCells(m, m->historyMine, m->historyOf);
  int code = 0;
  if (m->whole) {
    m->whole->iterations = run->iterations;
    m->whole->solver->time = run->solver->time;
    code = History_Write(m->whole);
  }
  MPI_Bcast(&code, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return code;
}

// Which own cells the history takes from each process: the history's cells
// (rank 0's, sent to all) among the own ones, ascending on both sides.
static void planHistory(tMpiRun *m) {
  if (!m->local.settings->forcesOn) return;
  const tHistory *h = m->whole ? m->whole->history : nullptr;
  std::vector<uint32_t> cells;
  if (h) cells.assign(h->cells, h->cells + h->nCells);
  uint64_t n = cells.size();
  MPI_Bcast(&n, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  cells.resize(n);
  MPI_Bcast(cells.data(), (int)n, MPI_UINT32_T, 0, MPI_COMM_WORLD);
  auto wanted = [&cells](uint32_t g) { return std::binary_search(cells.begin(), cells.end(), g); };
  for (uint32_t k : m->ownCells)
    if (wanted(m->part.cellGlobal[k])) m->historyMine.push_back(k);
  if (m->rank != 0) return;
  m->historyOf.resize(m->size);
  for (int r = 0; r < m->size; r++)
    for (uint32_t g : m->cellsOf[r])
      if (wanted(g)) m->historyOf[r].push_back(g);
}

// ---------------------------------------------------------------------------
// Start-up: the whole run on rank 0, the parts to every process.

static void sendBytes(const std::vector<char> &bytes, int to) {
  uint64_t n = bytes.size();
  MPI_Send(&n, 1, MPI_UINT64_T, to, kTagSize, MPI_COMM_WORLD);
  for (size_t at = 0; at < n; at += kChunk) {
    size_t k = n - at < kChunk ? n - at : kChunk;
    MPI_Send(bytes.data() + at, (int)k, MPI_BYTE, to, kTagPart, MPI_COMM_WORLD);
  }
}

static std::vector<char> receiveBytes(void) {
  uint64_t n = 0;
  MPI_Recv(&n, 1, MPI_UINT64_T, 0, kTagSize, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  std::vector<char> bytes(n);
  for (size_t at = 0; at < n; at += kChunk) {
    size_t k = n - at < kChunk ? n - at : kChunk;
    MPI_Recv(bytes.data() + at, (int)k, MPI_BYTE, 0, kTagPart, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  }
  return bytes;
}

static void keepOwn(tMpiRun *m, const tPart &p, int r) {
  for (size_t k = 0; k < p.cellGlobal.size(); k++)
    if (p.cellOwned[k]) m->cellsOf[r].push_back(p.cellGlobal[k]);
  for (const tPartPoint &q : p.points)
    if (q.owned) m->pointsOf[r].push_back(q.global);
}

// Rank 0: partition, then part by part keep what the gathers need and
// send it (its own part last: it stays).
static void shareOut(tMpiRun *m) {
  tRun *w = m->whole;
  PhaseTime_Begin("partition");
  std::vector<int32_t> owner = Partition_Cells(w->solver, w->dual, m->size);
  Partition_Empty(&owner, m->size, Partition_EmptyPart());
  PhaseTime_End("partition");
  PhaseTime_Begin("parts");
  tPartPlan *plan = Part_Plan(w->solver, w->dual, owner, m->size, 1, w->visc);
  if (!plan) {
    Console_Error("MpiRun_Main", "a dual element has a corner that is no point of the dual "
                  "mesh: the parts cannot be built");
    MPI_Abort(MPI_COMM_WORLD, FLOWRUN_SETUP);
  }
  m->cellsOf.resize(m->size);
  m->pointsOf.resize(m->size);
  for (const tDualPoint *p = w->dual->points; p; p = p->next)
    m->wholePoints.push_back((tDualPoint *)p);
  for (int r = 1; r < m->size; r++) {
    tPart part = Part_Build(plan, r);
    keepOwn(m, part, r);
    sendBytes(Part_Pack(part), r);
  }
  m->part = Part_Build(plan, 0);
  keepOwn(m, m->part, 0);
  Part_FreePlan(plan);
  PhaseTime_End("parts");
}

// With -p: what the halo costs, per exchange over all processes (to
// standard error, after the phases).
void MpiRun_ReportHalo(const tMpiRun *m) {
  const tPart &p = m->part;
  double mine[4] = {(double)m->ownCells.size(), (double)p.recv.size(), 0, 0};
  for (int q = 0; q < m->size; q++) mine[2] += p.recvFrom[q + 1] > p.recvFrom[q];
  mine[3] = (double)p.cellGlobal.size();
  std::vector<double> all(4 * (size_t)m->size);
  MPI_Gather(mine, 4, MPI_DOUBLE, all.data(), 4, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  if (m->rank != 0) return;
  double own = 0, halo = 0, messages = 0, largest = 0;
  for (int r = 0; r < m->size; r++) {
    own += all[4 * r], halo += all[4 * r + 1], messages += all[4 * r + 2];
    if (all[4 * r + 3] > largest) largest = all[4 * r + 3];
  }
  fprintf(stderr,
          "Halo: %d processes, %.0f cells, %.0f halo cells (%.1f%%) and %.0f messages per "
          "exchange (%.0f bytes), largest part %.0f cells with its halo\n",
          m->size, own, halo, own > 0 ? 100.0 * halo / own : 0.0, messages, 40.0 * halo, largest);
}

// The settings' scalars to every process (rank 0 keeps its whole run's).
void MpiRun_ShareSettings(tMpiRun *m) {
  tSettingsWire wire = {};
  if (m->rank == 0) wire = Settings_Wire(m->whole ? m->whole->settings : &m->settings);
  MPI_Bcast(&wire, (int)sizeof wire, MPI_BYTE, 0, MPI_COMM_WORLD);
  if (m->rank != 0) Settings_FromWire(&wire, &m->settings);
}

// The whole run's skip verdict to every process (coupledstep.h): each part
// skips the viscous step exactly where one process would.
void MpiRun_ShareSkip(tMpiRun *m) {
  double v[2] = {(double)m->skip.possible, m->skip.minDualV};
  MPI_Bcast(v, 2, MPI_DOUBLE, 0, MPI_COMM_WORLD);
  m->skip.possible = v[0] != 0.0;
  m->skip.minDualV = v[1];
}

template <typename T>
static void release(std::vector<T> *list) {
  std::vector<T>().swap(*list);
}

// What the local run holds now; the exchange lists and the cell numbers
// stay.
static void releaseBuilt(tPart *p) {
  release(&p->cellData);
  release(&p->faces);
  release(&p->points);
  release(&p->elems);
  release(&p->avgs);
  release(&p->avgIndex);
  release(&p->cellCorners);
  release(&p->held);
}

// The part as this process's run: local solver, dual mesh and links.
int MpiRun_BuildLocal(tMpiRun *m) {
  tRun *run = &m->local;
  memset(run, 0, sizeof *run);
  run->settings = m->whole ? m->whole->settings : &m->settings;
  run->mesh = m->whole ? m->whole->mesh : nullptr;
  run->solver = Part_Solver(m->part, Config_IntegratorStep(run->settings->integrator));
  run->dual = run->solver ? Part_Dual(m->part) : nullptr;
  if (!run->dual) return FLOWRUN_SETUP;
  run->sides = run->solver->sides;
  const tRunSettings *s = run->settings;
  // The physics as the one-process start-up attaches it, with the whole
  // run's estimates and held directions (second order: the wide halo holds
  // every neighbour's neighbour, so each own face sees the whole run's
  // gradients and limits).
  tPhysicsChoice choice = Config_Physics(&s->options, s->rmi, s->heatCond);
  tViscGiven given = Part_Given(m->part);
  const char *failed;
  run->visc = Physics_Attach(run->solver, run->dual, &choice, PHYSICS_STEPS, &given, nullptr,
                             &failed);
  if (!run->visc) return FLOWRUN_SETUP;
  run->conv = m->whole ? m->whole->conv : nullptr;
  for (tDualPoint *p = run->dual->points; p; p = p->next) m->localPoints.push_back(p);
  m->ownMask.assign(m->part.cellGlobal.size(), 0);
  for (uint32_t k = 0; k < m->part.cellGlobal.size(); k++)
    if (m->part.cellOwned[k]) m->ownCells.push_back(k), m->ownMask[k] = 1;
  LinRecon_CountOnly(run->solver, m->ownMask.data());  // only own cells count their fallbacks
  run->solver->counted = m->ownMask.data();             // and their residuals
  for (uint32_t k = 0; k < m->part.points.size(); k++)
    if (m->part.points[k].owned) m->ownPoints.push_back(k);
  releaseBuilt(&m->part);
  m->sendBuf.resize(5 * m->part.send.size());
  m->recvBuf.resize(5 * m->part.recv.size());
  m->runLink = {m, MpiRun_Exchange, MpiRun_Agree, blowup, save, history};
  m->solverLink = {m, MpiRun_Largest, MpiRun_Exchange};
  run->link = &m->runLink;
  run->solver->link = &m->solverLink;
  return 0;
}

// Rank 0's start-up and its verdict for all.
static int startUp(tMpiRun *m, const tRunCommand *command) {
  int code = 0;
  if (m->rank == 0) code = Startup_Run(command, &m->whole);
  // The whole run's pool ends its growth with the start-up (the loop takes
  // nothing from it): what one process reports, before the parts add theirs.
  if (m->whole) m->whole->poolPeak = Memory_PeakBytes();
  MPI_Bcast(&code, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return code;
}

static int runParts(tMpiRun *m, const tRunCommand *command) {
  if (m->rank == 0) {
    const tRun *w = m->whole;
    m->skip = CoupledStep_SkipVerdict(w->solver, w->visc, !w->settings->meditOn);
    shareOut(m);
  } else {
    std::vector<char> bytes = receiveBytes();
    if (!Part_Unpack(bytes.data(), bytes.size(), &m->part))
      MPI_Abort(MPI_COMM_WORLD, FLOWRUN_SETUP);
  }
  MpiRun_ShareSettings(m);
  MpiRun_ShareSkip(m);
  int code = MpiRun_Agree(m, MpiRun_BuildLocal(m));
  if (code) return code;
  planHistory(m);
  m->local.wholeSkip = &m->skip;
  // Without -j one thread each: mpirun gives every process its own core.
  int threads = command->threads ? Command_Threads(command, m->local.solver->nElems) : 1;
  return RunLoop_Run(&m->local, threads);
}

// Standard output is the first process's alone.
static void quietOthers(int rank) {
  if (rank == 0) return;
  int fd = open("/dev/null", O_WRONLY);
  if (fd >= 0) dup2(fd, STDOUT_FILENO);
}

// 1 when the configuration has a folder of part files (the first process
// looks, in *folder).
static int partFiles(const tMpiRun *m, const tRunCommand *command, std::string *folder) {
  struct stat st;
  int found = 0;
  if (m->rank == 0) {
    *folder = PartFile_Folder(command->configPath);
    found = stat(folder->c_str(), &st) == 0;
  }
  MPI_Bcast(&found, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return found;
}

int MpiRun_Main(int *argc, char ***argv, const tRunCommand *command) {
  MPI_Init(argc, argv);
  tMpiRun *m = new tMpiRun();
  MPI_Comm_rank(MPI_COMM_WORLD, &m->rank);
  MPI_Comm_size(MPI_COMM_WORLD, &m->size);
  quietOthers(m->rank);
  std::string folder;
  int code;
  if (partFiles(m, command, &folder)) {
    code = MpiParts_Run(m, command, folder);
  } else {
    code = startUp(m, command);
    if (!code) code = runParts(m, command);
  }
  Console_Flush();
  int phases = m->rank == 0 && PhaseTime_Enabled();
  MPI_Bcast(&phases, 1, MPI_INT, 0, MPI_COMM_WORLD);
  if (m->rank == 0) PhaseTime_Report(stderr);
  // After a stop too: every process ended its loop with the same save.
  if (phases && (!code || code == FLOWRUN_STOPPED)) MpiRun_ReportHalo(m);
  MPI_Finalize();
  return code;
}
