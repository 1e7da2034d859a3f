// A run from part files (see mpiprivate.h and partfile.h). The start-up:
// 1. the first process reads the configuration (its messages, no mesh) and
//    checks the result paths against the inputs, as one process does;
// 2. it reads the manifest and checks the process count, then the inputs
//    of now against the manifest's: the files' checksums are shared out,
//    every process hashing a share of their blocks;
// 3. every process reads its own part file and checks its size and
//    checksum; the first process names the first that failed;
// 4. each builds its local run (the settings' scalars and the manifest's
//    viscous skip verdict from the first), the whole run's time and target
//    set as the one-process set-up sets them;
// 5. the outputs of the start-up (convergence file, time-0 snapshot) and
//    the run loop, as in one process.
// Every refusal ends every process with the first process's message and
// code, before any result file is touched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "console.h"
#include "exitcodes.h"
#include "filehash.h"
#include "inputguard.h"
#include "inputfile.h"
#include "mpiprivate.h"
#include "partcase.h"
#include "partfile.h"
#include "phasetime.h"
#include "runloop.h"
#include "saves.h"
#include "startup.h"

static const size_t kMessage = 512;

static std::string shareText(const tMpiRun *m, std::string text) {
  uint64_t n = text.size();
  MPI_Bcast(&n, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  text.resize(n);
  if (n) MPI_Bcast(&text[0], (int)n, MPI_CHAR, 0, MPI_COMM_WORLD);
  (void)m;
  return text;
}

static int shared(int code) {
  MPI_Bcast(&code, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return code;
}

static int refuse(const std::string &folder, const std::string &why) {
  Console_FreshLine();
  Console_Printf("Error: The part files in '%s' cannot be used: %s\n", folder.c_str(), why.c_str());
  return FLOWRUN_MESH;
}

// ---------------------------------------------------------------------------
// The checksums of the inputs, every process hashing a share of the blocks.

// Collective: the size and hash of path (the first process's), 0 on every
// process when a process cannot read it.
static int hashShared(tMpiRun *m, const std::string &path, uint64_t *size, uint64_t *hash) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  int ok = fd >= 0 && fstat(fd, &st) == 0;
  uint64_t n = ok ? (uint64_t)st.st_size : 0, sum = 0, mine = 0;
  MPI_Bcast(&n, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  for (uint64_t b = (uint64_t)m->rank; ok && b < FileHash_Blocks(n); b += (uint64_t)m->size) {
    uint64_t term;
    ok = FileHash_Term(fd, n, b, &term);
    mine += term;
  }
  if (fd >= 0) close(fd);
  int all = ok;
  MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  MPI_Allreduce(&mine, &sum, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
  *size = n;
  *hash = FileHash_Finish(sum, n);
  return all;
}

// The first process's hash callback: the path to every process, then the
// shared hash.
static int hashFirst(void *context, const char *path, uint64_t *size, uint64_t *hash) {
  tMpiRun *m = (tMpiRun *)context;
  shareText(m, path);
  return hashShared(m, path, size, hash);
}

// The other processes hash what the first names, until it names none.
static void hashServe(tMpiRun *m) {
  for (std::string path; !(path = shareText(m, "")).empty();) {
    uint64_t size, hash;
    hashShared(m, path, &size, &hash);
  }
}

// ---------------------------------------------------------------------------
// The manifest against the case.

static std::string splitAgain(const tRunCommand *command, int processes) {
  return "run 'flowrun " + std::string(command->configPath) + " -split " +
         std::to_string(processes) + "' again";
}

static int readManifest(const tRunCommand *command, int processes, const std::string &folder,
                        tPartManifest *manifest) {
  std::string path = PartFile_ManifestPath(folder), text;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return refuse(folder, "it has no manifest (the split did not end, or the folder is no "
                          "split's): run flowrun with -split again");
  char block[65536];
  for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
  fclose(f);
  std::string why;
  if (!PartFile_ParseManifest(text, manifest, &why))
    return refuse(folder, "its manifest: " + why + ": " + splitAgain(command, processes));
  return 0;
}

static int compareInputs(tMpiRun *m, const tRunCommand *command, const std::string &folder,
                         const tPartManifest &manifest) {
  std::vector<tPartInput> now;
  const char *unread = nullptr;
  int ok = PartCase_Inputs(&m->settings, hashFirst, m, &now, &unread);
  shareText(m, "");  // the others stop hashing
  if (!ok) return Saves_FileError("read", unread);
  const tPartInput *was;
  int k = PartFile_FirstChange(manifest, now, &was);
  if (k < 0) return 0;
  std::string again = splitAgain(command, m->size);
  if (k < (int)now.size() && !now[k].path.empty() && was && was->key == now[k].key)
    return refuse(folder, "they were made from another '" + now[k].path + "' (its contents or "
                          "its name changed since the split): " + again);
  std::string then = was ? was->key + " " + was->value : "nothing";
  std::string here = k < (int)now.size() ? now[k].key + " " + now[k].value : "nothing";
  return refuse(folder, "they were made for another configuration (the split noted '" + then +
                            "' where it now says '" + here + "'): " + again);
}

// The first process's checks of the manifest; its code on every process.
static int checkManifest(tMpiRun *m, const tRunCommand *command, const std::string &folder,
                         tPartManifest *manifest) {
  int code = m->rank == 0 ? readManifest(command, m->size, folder, manifest) : 0;
  if (!code && m->rank == 0 && manifest->processes != m->size)
    code = refuse(folder, "they were made for " + std::to_string(manifest->processes) +
                              " processes, not " + std::to_string(m->size) + ": " +
                              splitAgain(command, m->size));
  if ((code = shared(code))) return code;
  if (m->rank == 0) code = compareInputs(m, command, folder, *manifest);
  else hashServe(m);
  return shared(code);
}

// ---------------------------------------------------------------------------
// Every process's own part.

static std::string readPart(tMpiRun *m, const std::string &path, uint64_t size, uint64_t hash) {
  std::string why = PartFile_Read(path, size, hash, &m->part);
  if (why.empty() && (m->part.rank != m->rank || m->part.parts != m->size))
    why = "'" + path + "' holds part " + std::to_string(m->part.rank) + " of " +
          std::to_string(m->part.parts);
  return why;
}

// Every process reads its part; the first failure's text is printed by the
// first process.
static int readParts(tMpiRun *m, const std::string &folder, const tPartManifest &manifest) {
  uint64_t mine[2] = {0, 0};
  std::vector<uint64_t> list;
  for (int r = 0; m->rank == 0 && r < m->size; r++)
    list.push_back(manifest.partSize[r]), list.push_back(manifest.partHash[r]);
  MPI_Scatter(list.data(), 2, MPI_UINT64_T, mine, 2, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  std::string why = readPart(m, PartFile_PartPath(folder, m->rank), mine[0], mine[1]);
  int failed = why.empty() ? INT_MAX : m->rank, first = INT_MAX;
  MPI_Allreduce(&failed, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
  if (first == INT_MAX) return 0;
  char text[kMessage] = {0};
  snprintf(text, sizeof text, "%s", why.c_str());
  if (first != 0 && m->rank == first) MPI_Send(text, (int)kMessage, MPI_CHAR, 0, 10, MPI_COMM_WORLD);
  if (first != 0 && m->rank == 0)
    MPI_Recv(text, (int)kMessage, MPI_CHAR, first, 10, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return m->rank == 0 ? shared(refuse(folder, text)) : shared(0);
}

// ---------------------------------------------------------------------------
// The local run.

// The Medit numbers of the own points and of the corners of the elements
// the part writes (points count from 1 in ascending rank: the point list
// runs in descending rank, so a point's number is the count less its
// place), kept before the part's points go.
static void numberPoints(tMpiRun *m) {
  const tPart &p = m->part;
  uint64_t n = p.totals.points;
  for (const tPartPoint &q : p.points)
    if (q.owned) m->pointNumber.push_back((uint32_t)(n - q.global));
  for (const tPartElemOut &e : p.elemOut)
    for (int i = 0; i < 4; i++)
      m->elemNumbers.push_back((uint32_t)(n - p.points[p.elems[e.elem].corner[i]].global));
}

static int buildRun(tMpiRun *m, const tPartManifest &manifest) {
  uint64_t peaks[2] = {manifest.peak, manifest.peakMedit};
  MPI_Bcast(peaks, 2, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  numberPoints(m);
  // The split's verdict on the whole run: every part skips where one
  // process would (the run's Medit files aside, as there).
  m->skip = manifest.skip;
  MpiRun_ShareSkip(m);
  int code = MpiRun_Agree(m, MpiRun_BuildLocal(m));
  if (code) return code;
  tRun *run = &m->local;
  run->wholeSkip = &m->skip;
  const tRunSettings *s = run->settings;
  // As the one-process set-up: the part's are the split's.
  run->solver->time = s->startTime;
  run->solver->target = Config_Given(s->timeStop) ? s->timeStop : 1e20;
  run->solver->cfl = s->cfl;
  run->poolPeak = peaks[0];
  m->peakMedit = peaks[1];
  MpiSave_Attach(m);
  return 0;
}

// The configuration on the first process, as one process reads it; its
// code on every process.
static int readSettings(tMpiRun *m, const tRunCommand *command, const std::string &folder) {
  tRunSettings *s = nullptr;
  int code = Settings_Read(command, &s, nullptr);
  if (!code) code = InputGuard_Check(s);
  if (s && s->dmshStream) InputFile_Close(s->dmshStream);
  if (!code && s->forcesOn) {
    // Its sums need the cells next to the force faces of every part on one
    // process, which a run from part files never gathers.
    Console_Printf("Error: A run from part files writes no force history yet: remove the "
                   "forces from the case, or run without the part files (the parts are then "
                   "sent from the first process)\n");
    code = FLOWRUN_CONFIG;
  }
  if (!code) {
    m->settings = *s;
    m->settings.dmshStream = nullptr;
    Console_Printf("Part files: %s\n", folder.c_str());
  }
  return code;
}

int MpiParts_Run(tMpiRun *m, const tRunCommand *command, const std::string &given) {
  if (m->rank == 0 && command->phasesOn) PhaseTime_Enable();
  PhaseTime_Begin("start-up");
  std::string folder = shareText(m, given);
  int code = shared(m->rank == 0 ? readSettings(m, command, folder) : 0);
  tPartManifest manifest;
  PhaseTime_Begin("parts: manifest");
  if (!code) code = checkManifest(m, command, folder, &manifest);
  PhaseTime_End("parts: manifest");
  PhaseTime_Begin("parts: read");
  if (!code) code = readParts(m, folder, manifest);
  PhaseTime_End("parts: read");
  if (!code) MpiRun_ShareSettings(m);
  PhaseTime_Begin("parts: local run");
  if (!code) code = buildRun(m, manifest);
  PhaseTime_End("parts: local run");
  if (!code && m->rank == 0) Saves_RemoveStale(&m->settings);
  if (!code) code = Startup_Outputs(&m->local);
  PhaseTime_End("start-up");
  if (code) return code;
  // Without -j one thread each: mpirun gives every process its own core.
  int threads = command->threads ? Command_Threads(command, m->local.solver->nElems) : 1;
  return RunLoop_Run(&m->local, threads);
}
