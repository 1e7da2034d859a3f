// The split of a case into part files (see split.h).
#include "split.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <future>

#include "console.h"
#include "coupledstep.h"
#include "exitcodes.h"
#include "filehash.h"
#include "medit.h"
#include "memory.h"
#include "outfile.h"
#include "partcase.h"
#include "partfile.h"
#include "partition.h"
#include "phasetime.h"
#include "progress.h"
#include "startup.h"

namespace {

struct tSplit {
  const tRunCommand *command;
  tRun *run;
  int parts, threads;
  std::string folder;
  tPartManifest manifest;
  std::vector<uint8_t> kept;  // per dual element: the .mesh's kept faces (for the plan)
  uint64_t haloCells;
  uint32_t fewest, most;      // own cells of a part
};

}  // namespace

static int fileError(const char *verb, const std::string &path) {
  Console_FreshLine();
  Console_Printf("Error: Can't %s file '%s'\n", verb, path.c_str());
  return FLOWRUN_FILE;
}

static int hashHere(void *, const char *path, uint64_t *size, uint64_t *hash) {
  return FileHash_File(path, size, hash);
}

static int noMemory(const char *what) {
  Console_FreshLine();
  Console_Printf("Error: Not enough memory for %s\n", what);
  return FLOWRUN_SETUP;
}

// The pool's peaks of one process's run: where its start-up ends, and with
// the tables of the first Medit set.
static int notePeaks(tSplit *s) {
  s->manifest.peak = Memory_PeakBytes();
  if (!Medit_TakeWriterTables(s->run->dual)) return noMemory("the tables of the Medit set");
  s->manifest.peakMedit = Memory_PeakBytes();
  return 0;
}

// Which faces the .mesh keeps: from the plan on the split's threads, or by
// the writer's own walk where an element has a repeated corner.
static int keptFaces(tSplit *s, const tPartPlan *plan) {
  PhaseTime_Begin("medit triangles");
  int ok = Part_KeptFaces(plan, s->threads, &s->kept);
  if (!ok) {
    tDualMesh *dual = s->run->dual;
    s->kept.assign(dual->nElems > 0 ? (size_t)dual->nElems : 0, 0);
    ok = Medit_KeptFaces(dual, s->kept.data()) || dual->nElems == 0;
  }
  PhaseTime_End("medit triangles");
  return ok ? 0 : noMemory("the triangles of the Medit set");
}

// The folder, without the manifest of an earlier split and the part files
// it listed beyond this one's.
static int prepareFolder(tSplit *s) {
  const std::string &f = s->folder;
  struct stat st;
  if (mkdir(f.c_str(), 0777) != 0 && !(errno == EEXIST && stat(f.c_str(), &st) == 0 &&
                                       S_ISDIR(st.st_mode))) {
    Console_FreshLine();
    Console_Printf("Error: Can't create the folder '%s' for the part files\n", f.c_str());
    return FLOWRUN_FILE;
  }
  std::string manifest = PartFile_ManifestPath(f);
  if (unlink(manifest.c_str()) != 0 && errno != ENOENT) return fileError("replace", manifest);
  OutFile_RemoveStale(manifest.c_str());
  for (int r = s->parts; unlink(PartFile_PartPath(f, r).c_str()) == 0; r++) {
  }
  return 0;
}

static int writeFile(const std::string &path, const char *data, size_t n) {
  tOutFile *f = OutFile_Open(path.c_str());
  if (!f) return fileError("create", path);
  if (n) fwrite(data, 1, n, f->file);
  int status = OutFile_Close(f);
  return status ? fileError(OutFile_Verb(status), path) : 0;
}

static void countCells(tSplit *s, int rank, uint32_t own, uint32_t local) {
  s->haloCells += local - own;
  if (rank == 0 || own < s->fewest) s->fewest = own;
  if (rank == 0 || own > s->most) s->most = own;
}

static uint32_t ownCells(const tPart &part) {
  uint32_t own = 0;
  for (uint8_t o : part.cellOwned) own += o;
  return own;
}

namespace {

struct tBuilt {
  std::vector<char> bytes;  // the part file
  uint32_t own, local;      // its own cells, and with the halo
  tPartTotals totals;
};

}  // namespace

static tBuilt build(const tPartPlan *plan, int r) {
  tPart part = Part_Build(plan, r);
  tBuilt b{PartFile_Bytes(part), ownCells(part), (uint32_t)part.cellOwned.size(), part.totals};
  return b;
}

// The parts built ahead on threads while the first ones are written, in
// order: at most a quarter of the parts (and one per thread) in memory at
// once besides the one being written.
static int writeParts(tSplit *s, const tPartPlan *plan) {
  Progress_Start("Writing part files", (uint32_t)s->parts);
  int most = s->parts / 4 < s->threads ? s->parts / 4 : s->threads;
  if (most < 1) most = 1;
  std::deque<std::future<tBuilt>> ahead;
  int next = 0, code = 0;
  auto launch = [&] { ahead.push_back(std::async(std::launch::async, build, plan, next++)); };
  while (next < s->parts && (int)ahead.size() < most) launch();
  for (int r = 0; r < s->parts; r++) {
    tBuilt b = ahead.front().get();
    ahead.pop_front();
    if (next < s->parts && !code) launch();
    if (code) continue;
    if (r == 0) s->manifest.totals = b.totals;
    countCells(s, r, b.own, b.local);
    s->manifest.partSize.push_back(b.bytes.size());
    s->manifest.partHash.push_back(FileHash_Bytes(b.bytes.data(), b.bytes.size()));
    code = writeFile(PartFile_PartPath(s->folder, r), b.bytes.data(), b.bytes.size());
    Progress_Update((uint32_t)(r + 1));
  }
  Progress_Finish();
  return code;
}

static int planAndWrite(tSplit *s) {
  tRun *run = s->run;
  PhaseTime_Begin("partition");
  std::vector<int32_t> owner = Partition_Cells(run->solver, run->dual, s->parts);
  Partition_Empty(&owner, s->parts, Partition_EmptyPart());
  PhaseTime_End("partition");
  PhaseTime_Begin("parts");
  tPartPlan *plan = Part_Plan(run->solver, run->dual, owner, s->parts, 1, run->visc);
  std::vector<int32_t>().swap(owner);
  if (!plan) {
    Console_FreshLine();
    Console_Printf("Error: A dual element has a corner that is no point of the dual mesh: the "
                   "parts cannot be built\n");
    PhaseTime_End("parts");
    return FLOWRUN_SETUP;
  }
  PhaseTime_End("parts");
  int code = keptFaces(s, plan);
  if (code) {
    Part_FreePlan(plan);
    return code;
  }
  Part_PlanOutputs(plan, s->kept);
  std::vector<uint8_t>().swap(s->kept);
  PhaseTime_Begin("part files");
  code = writeParts(s, plan);
  Part_FreePlan(plan);
  PhaseTime_End("part files");
  if (code) return code;
  std::string text = PartFile_ManifestText(s->manifest);
  return writeFile(PartFile_ManifestPath(s->folder), text.data(), text.size());
}

// The case and process count, and the skip's verdict on the whole run as
// one process finds it where its loop starts (a split writes no Medit
// files; a run that does refuses the skip itself).
static void fillManifest(tSplit *s) {
  s->manifest.caseName = s->command->configPath;
  s->manifest.processes = s->parts;
  s->manifest.skip = CoupledStep_SkipVerdict(s->run->solver, s->run->visc, 1);
}

int Split_Main(const tRunCommand *command) {
  tSplit s;
  s.command = command;
  s.parts = command->split;
  s.haloCells = 0;
  s.fewest = s.most = 0;
  int code = Startup_RunInputs(command, &s.run);
  if (!code) code = notePeaks(&s);
  const char *unread = nullptr;
  PhaseTime_Begin("checksums");
  if (!code && !PartCase_Inputs(s.run->settings, hashHere, nullptr, &s.manifest.inputs, &unread))
    code = fileError("read", unread);
  PhaseTime_End("checksums");
  if (code) {
    Console_Flush();
    return code;
  }
  fillManifest(&s);
  s.folder = PartFile_Folder(command->configPath);
  s.threads = Command_Threads(command, s.run->solver->nElems);
  if (s.threads > s.parts) s.threads = s.parts;
  Console_Printf("Writing the part files of %d processes into '%s'\n", s.parts, s.folder.c_str());
  code = prepareFolder(&s);
  if (!code) code = planAndWrite(&s);
  if (!code)
    Console_Printf("Part files written: %d parts of %u cells (%u to %u own cells each), %llu "
                   "halo cells in all\n",
                   s.parts, s.run->solver->nElems, s.fewest, s.most,
                   (unsigned long long)s.haloCells);
  Console_Flush();
  return code;
}
