// Binary companion of a .dmsh (see dmshbin.h): written from the records the
// text writer kept, checked whole against its text before a dual mesh is
// built from it, then built as the text reader builds one.
//
// The check and the build each read the corner numbers once, a block of
// FILEHASH_BLOCK bytes (whole elements) at a time, so a companion that
// changes between them cannot put an index out of range unseen: the build
// checks the range again and stops with an error line. With a team, the
// text's hash is summed over its blocks by the team and the elements'
// shapes are measured by it a batch at a time, as the text reader's team
// does; alone, each element is measured as it is made.
#include "dmshbin.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "dmshpipe.h"
#include "dmshread.h"
#include "filehash.h"
#include "memory.h"
#include "outfile.h"
#include "phasetime.h"
#include "progress.h"

namespace {

struct tHeader {
  char magic[8];
  uint32_t version, headerBytes;
  uint64_t order;
  int32_t n, m;
  uint64_t textSize;
  int64_t mtimeSec, mtimeNsec;
  uint64_t textHash, coordHash, numberHash;
  uint32_t flags, zero;
};
static_assert(sizeof(tHeader) == 88, "the companion's header is 88 bytes");

}  // namespace

static const char kMagic[8] = {'D', 'M', 'S', 'H', 'B', 'I', 'N', '\n'};
static const uint32_t kVersion = 1;
static const uint64_t kOrder = 0x0102030405060708ULL;
static const uint64_t kBlock = FILEHASH_BLOCK;  // bytes of numbers read at a time
enum { BIN_SHAPES = 32768 };                    // elements a team measures at a time

int DmshRecords_Reserve(tDmshRecords *r, int32_t n, int32_t m) {
  DmshRecords_Free(r);
  if (n < 0 || m < 0) return 0;
  r->coords = (double *)malloc(3 * (size_t)n * sizeof(double) + 1);
  r->numbers = (int32_t *)malloc(4 * (size_t)m * sizeof(int32_t) + 1);
  if (!r->coords || !r->numbers) {
    DmshRecords_Free(r);
    return 0;
  }
  r->n = n;
  r->m = m;
  return 1;
}

void DmshRecords_Free(tDmshRecords *r) {
  free(r->coords);
  free(r->numbers);
  *r = tDmshRecords{};
}

// The hash of size bytes at data, as FileHash hashes a file of them.
static uint64_t hashBytes(const void *data, uint64_t size) {
  const unsigned char *p = (const unsigned char *)data;
  uint64_t sum = 0;
  for (uint64_t b = 0; b < FileHash_Blocks(size); b++) {
    uint64_t at = b * kBlock;
    sum += FileHash_BlockTerm(p + at, size - at < kBlock ? size - at : kBlock, b);
  }
  return FileHash_Finish(sum, size);
}

// Reads n bytes at offset of fd whole into data; 0 otherwise.
static int readAt(int fd, void *data, uint64_t n, uint64_t offset) {
  unsigned char *p = (unsigned char *)data;
  for (uint64_t done = 0; done < n;) {
    ssize_t got = pread(fd, p + done, n - done, (off_t)(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 0;
    done += (uint64_t)got;
  }
  return 1;
}

namespace {

struct tTextHash {
  int fd;
  uint64_t size;
  uint64_t sum[WORKERS_MAX_PARTS];
  int failed[WORKERS_MAX_PARTS];
};

}  // namespace

// The terms of a share of the file's blocks, read into a block of its own
// that is mapped for the part and unmapped after it (so that nothing stays
// on the heap of the team's threads).
static void hashPart(void *context, int part, int parts) {
  tTextHash *t = (tTextHash *)context;
  uint64_t blocks = FileHash_Blocks(t->size), sum = 0;
  if ((uint64_t)part >= blocks) return;
  size_t bytes = t->size < kBlock ? (size_t)t->size : (size_t)kBlock;
  void *buffer = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED) {
    t->failed[part] = 1;
    return;
  }
  for (uint64_t b = (uint64_t)part; b < blocks && !t->failed[part]; b += (uint64_t)parts) {
    uint64_t at = b * kBlock, n = t->size - at < kBlock ? t->size - at : kBlock;
    if (readAt(t->fd, buffer, n, at)) sum += FileHash_BlockTerm(buffer, n, b);
    else t->failed[part] = 1;
  }
  munmap(buffer, bytes);
  t->sum[part] = sum;
}

// The hash of the file open at fd (size bytes), its blocks shared by the
// team; 0 when it cannot be read whole.
static int hashFile(int fd, uint64_t size, tWorkers *workers, uint64_t *hash) {
  tTextHash *t = (tTextHash *)calloc(1, sizeof(tTextHash));
  if (!t) return 0;
  t->fd = fd;
  t->size = size;
  int parts = Workers_Count(workers);  // one block in memory per thread
  Workers_Run(workers, parts, hashPart, t);
  uint64_t sum = 0;
  int ok = 1;
  for (int p = 0; p < parts; p++) {
    sum += t->sum[p];
    ok = ok && !t->failed[p];
  }
  free(t);
  *hash = FileHash_Finish(sum, size);
  return ok;
}

static int writeAll(FILE *file, const void *data, size_t n) {
  return n == 0 || fwrite(data, 1, n, file) == n;
}

// 1 when every number of count lies in 1..n.
static int inRange(const int32_t *numbers, uint64_t count, int32_t n) {
  int32_t bad = 0;
  for (uint64_t i = 0; i < count; i++) bad |= (numbers[i] < 1) | (numbers[i] > n);
  return !bad;
}

// ---------------------------------------------------------------------------
// Writing.

int DmshBin_Write(const char *path, const tDmshRecords *r) {
  if (!path || !r || r->n < 1 || r->m < 0 || !inRange(r->numbers, 4 * (uint64_t)r->m, r->n))
    return 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat before, after;
  tHeader h = {};
  int ok = fstat(fd, &before) == 0 && S_ISREG(before.st_mode) &&
           hashFile(fd, (uint64_t)before.st_size, nullptr, &h.textHash) && fstat(fd, &after) == 0 &&
           after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
  close(fd);
  if (!ok) return 0;
  memcpy(h.magic, kMagic, sizeof h.magic);
  h.version = kVersion;
  h.headerBytes = sizeof(tHeader);
  h.order = kOrder;
  h.n = r->n;
  h.m = r->m;
  h.textSize = (uint64_t)before.st_size;
  h.mtimeSec = (int64_t)before.st_mtim.tv_sec;
  h.mtimeNsec = (int64_t)before.st_mtim.tv_nsec;
  uint64_t coordBytes = 24 * (uint64_t)r->n, numberBytes = 16 * (uint64_t)r->m;
  h.coordHash = hashBytes(r->coords, coordBytes);
  h.numberHash = hashBytes(r->numbers, numberBytes);
  h.flags = r->flags & DMSHBIN_CUT;
  std::string name = std::string(path) + DMSHBIN_SUFFIX;
  tOutFile *out = OutFile_Open(name.c_str());
  if (!out) return 0;
  if (!writeAll(out->file, &h, sizeof h) || !writeAll(out->file, r->coords, coordBytes) ||
      !writeAll(out->file, r->numbers, numberBytes)) {
    OutFile_Discard(out);
    return 0;
  }
  return OutFile_Close(out) == OUTFILE_OK;
}

int DmshBin_WriteText(tDualMesh *mesh, FILE *file, tDmshRecords *kept) {
  if (mesh && DmshRecords_Reserve(kept, (int32_t)mesh->nPoints, mesh->nElems))
    return DualMesh_WriteKeeping(mesh, file, kept);
  return DualMesh_Write(mesh, file);
}

void DmshBin_Follow(const char *path, tDmshRecords *kept) {
  std::string name = std::string(path) + DMSHBIN_SUFFIX;
  if (!kept->coords || !DmshBin_Write(path, kept)) {
    struct stat st;  // a mesh without points has no companion, and needs no word
    if (kept->n > 0 && stat(path, &st) == 0 && S_ISREG(st.st_mode))
      Console_Printf("Warning: Can't write the binary companion '%s': flowrun reads the text\n",
                     name.c_str());
    unlink(name.c_str());
  }
  DmshRecords_Free(kept);
}

// ---------------------------------------------------------------------------
// The check.

namespace {

struct tCompanion {
  int fd;
  tHeader h;
  double *coords;  // 3 n, once checked
  int32_t *block;  // a block of numbers (kBlock bytes, or all of them)
};

}  // namespace

static const char *const kDamaged = "is cut or damaged";

// The header's own fields against what this build writes, and the file's
// size against its counts; the reason it fails, or none.
static const char *checkHeader(const tHeader *h, uint64_t size) {
  if (memcmp(h->magic, kMagic, sizeof kMagic) != 0) return "is not a dual mesh's binary companion";
  if (h->version != kVersion || h->headerBytes != sizeof(tHeader) || h->order != kOrder)
    return "was written by another version or on a machine of another byte order";
  if (h->n < 1 || h->m < 0 || size != sizeof(tHeader) + 24 * (uint64_t)h->n + 16 * (uint64_t)h->m)
    return kDamaged;
  return nullptr;
}

// The text open at text against the header: its start, size, time and hash.
static const char *checkText(FILE *text, const tHeader *h, const struct stat *bin,
                             tWorkers *workers) {
  struct stat st;
  int fd = fileno(text);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftell(text) != 0)
    return "belongs to a text read from a file's start";
  if (bin->st_mtim.tv_sec < st.st_mtim.tv_sec ||
      (bin->st_mtim.tv_sec == st.st_mtim.tv_sec && bin->st_mtim.tv_nsec < st.st_mtim.tv_nsec))
    return "is older than its text";
  if ((uint64_t)st.st_size != h->textSize || (int64_t)st.st_mtim.tv_sec != h->mtimeSec ||
      (int64_t)st.st_mtim.tv_nsec != h->mtimeNsec)
    return "does not match its text (another size or modification time)";
  uint64_t hash;
  if (!hashFile(fd, (uint64_t)st.st_size, workers, &hash) || hash != h->textHash)
    return "does not match its text (other contents)";
  return nullptr;
}

// The coordinates, read and held, and every block of numbers: hashes,
// finite coordinates, numbers in range.
static const char *checkRecords(tCompanion *c) {
  const tHeader *h = &c->h;
  uint64_t coordBytes = 24 * (uint64_t)h->n, numberBytes = 16 * (uint64_t)h->m;
  c->coords = (double *)malloc(coordBytes);
  c->block = (int32_t *)malloc(numberBytes < kBlock ? numberBytes + 1 : kBlock);
  if (!c->coords || !c->block) return "cannot be read (not enough memory)";
  if (!readAt(c->fd, c->coords, coordBytes, sizeof(tHeader)) ||
      hashBytes(c->coords, coordBytes) != h->coordHash)
    return kDamaged;
  int finite = 1;
  for (uint64_t i = 0; i < 3 * (uint64_t)h->n; i++) finite &= std::isfinite(c->coords[i]);
  if (!finite) return kDamaged;
  uint64_t sum = 0;
  for (uint64_t b = 0; b < FileHash_Blocks(numberBytes); b++) {
    uint64_t at = b * kBlock, n = numberBytes - at < kBlock ? numberBytes - at : kBlock;
    if (!readAt(c->fd, c->block, n, sizeof(tHeader) + coordBytes + at) ||
        !inRange(c->block, n / 4, h->n))
      return kDamaged;
    sum += FileHash_BlockTerm(c->block, n, b);
  }
  return FileHash_Finish(sum, numberBytes) != h->numberHash ? kDamaged : nullptr;
}

// Opens and checks the companion of the text; 1 with *c ready, or 0 after
// the warning line (none when there is no companion at all).
static int openCompanion(FILE *text, const std::string &name, tWorkers *workers, tCompanion *c) {
  c->fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (c->fd < 0 && errno == ENOENT) return 0;
  PhaseTime_Begin("check .dmsh.bin");
  struct stat st;
  const char *fault = nullptr;
  if (c->fd < 0) fault = "cannot be opened";
  else if (fstat(c->fd, &st) != 0 || !S_ISREG(st.st_mode)) fault = "is not a regular file";
  else if ((uint64_t)st.st_size < sizeof(tHeader) || !readAt(c->fd, &c->h, sizeof(tHeader), 0))
    fault = kDamaged;
  if (!fault) fault = checkHeader(&c->h, (uint64_t)st.st_size);
  if (!fault) fault = checkText(text, &c->h, &st, workers);
  if (!fault) fault = checkRecords(c);
  PhaseTime_End("check .dmsh.bin");
  if (!fault) return 1;
  Console_Warning("DualMesh_Read", "the binary companion '%s' %s: the text is read instead",
                  name.c_str(), fault);
  if (c->fd >= 0) close(c->fd);
  free(c->coords);
  free(c->block);
  return 0;
}

// ---------------------------------------------------------------------------
// The build.

namespace {

struct tBatch {
  const int32_t *numbers;  // 4 per element
  const double *coords;
  uint32_t count;
  tDmshShape *shapes;
};

}  // namespace

// The shape of elements k of the batch as the text reader's team measures
// them: numbers sorted, volume held.
static void measureOne(const int32_t *numbers, const double *coords, tDmshShape *s) {
  DmshShape_Measure(numbers, coords, s);
  const double *at[4];
  for (int i = 0; i < 4; i++) at[i] = &coords[3 * (size_t)(s->sorted[i] - 1)];
  s->volume = DualElem_HeldVolumeAt(at, s->volume);
}

static void measurePart(void *context, int part, int parts) {
  tBatch *b = (tBatch *)context;
  uint32_t lo, hi;
  Workers_Share(b->count, part, parts, &lo, &hi);
  for (uint32_t k = lo; k < hi; k++) measureOne(b->numbers + 4 * (size_t)k, b->coords, &b->shapes[k]);
}

static int addMeasured(tDualMesh *mesh, tDualPoint *const *table, const tDmshShape *s) {
  tDualPoint *corner[4];
  for (int i = 0; i < 4; i++) corner[i] = table[s->sorted[i] - 1];
  return DualMesh_AddElemMeasured(mesh, corner, s->volume, s->grad) != nullptr;
}

// The elems elements of one block of numbers, the first of them element
// first of the file; 0 when the pool refuses. With shapes (BIN_SHAPES),
// the team measures a batch of them before they are made.
static int addBlock(tDualMesh *mesh, tDualPoint *const *table, const tCompanion *c,
                    const int32_t *numbers, uint32_t elems, uint32_t first, tWorkers *workers,
                    tDmshShape *shapes) {
  uint32_t n = (uint32_t)c->h.n;
  tDmshShape one;
  for (uint32_t k = 0; k < elems;) {
    uint32_t count = !shapes ? 1 : elems - k < BIN_SHAPES ? elems - k : (uint32_t)BIN_SHAPES;
    tBatch b = {numbers + 4 * (size_t)k, c->coords, count, shapes ? shapes : &one};
    if (shapes) Workers_Run(workers, Workers_Parts(workers), measurePart, &b);
    else measureOne(b.numbers, c->coords, &one);
    for (uint32_t i = 0; i < count; i++) {
      if (!addMeasured(mesh, table, &b.shapes[i])) return 0;
      Progress_Update(n + first + k + i + 1);
    }
    k += count;
  }
  return 1;
}

static int addElems(tDualMesh *mesh, tDualPoint *const *table, const tCompanion *c,
                    tWorkers *workers) {
  uint64_t coordBytes = 24 * (uint64_t)c->h.n, numberBytes = 16 * (uint64_t)c->h.m;
  tDmshShape *shapes = nullptr;  // without them, each element is measured as it is made
  if (Workers_Count(workers) > 1) shapes = (tDmshShape *)malloc(BIN_SHAPES * sizeof(tDmshShape));
  int ok = 1;
  for (uint64_t b = 0; ok && b < FileHash_Blocks(numberBytes); b++) {
    uint64_t at = b * kBlock, n = numberBytes - at < kBlock ? numberBytes - at : kBlock;
    if (!readAt(c->fd, c->block, n, sizeof(tHeader) + coordBytes + at) ||
        !inRange(c->block, n / 4, c->h.n)) {
      Console_Error("DualMesh_Read", "The binary companion changed while it was read");
      ok = 0;
    } else {
      ok = addBlock(mesh, table, c, c->block, (uint32_t)(n / 16), (uint32_t)(at / 16), workers,
                    shapes);
    }
  }
  free(shapes);
  return ok;
}

// The dual mesh of a checked companion, as the text reader builds it.
static tDualMesh *build(const tCompanion *c, FILE *text, tWorkers *workers) {
  tDualMesh *mesh = DualMesh_Create();
  if (!mesh) return nullptr;
  int32_t n = c->h.n, m = c->h.m;
  DmshRead_Announce(n, m);
  int ok = 1;
  for (int32_t i = 0; i < n && ok; i++) {
    const double *p = c->coords + 3 * (size_t)i;
    ok = DualMesh_AddPoint(mesh, p[0], p[1], p[2]) != nullptr;
    if (ok) Progress_Update((uint32_t)i + 1);
  }
  tDualPoint **table = ok ? DualMesh_PointTable(mesh) : nullptr;
  ok = table && addElems(mesh, table, c, workers);
  Memory_Free(table);
  if (!ok) {
    DualMesh_Free(mesh);
    return nullptr;
  }
  Progress_Finish();
  DmshRead_WarnCut(text, n, m, (c->h.flags & DMSHBIN_CUT) != 0);
  return mesh;
}

tDualMesh *DmshBin_Read(FILE *text, const char *path, int threads, tWorkers *workers) {
  if (!text || !path) return DualMesh_ReadOn(text, threads, workers);
  tCompanion c = {};
  std::string name = std::string(path) + DMSHBIN_SUFFIX;
  if (!openCompanion(text, name, workers, &c)) return DualMesh_ReadOn(text, threads, workers);
  PhaseTime_Begin("read .dmsh");
  tDualMesh *mesh = build(&c, text, workers);
  PhaseTime_End("read .dmsh");
  close(c.fd);
  free(c.coords);
  free(c.block);
  return mesh;
}
