// The binary companion of a .dmsh (dmshbin.h) against the text reader, its
// oracle: a dual mesh written with DualMesh_WriteKeeping and its companion
// read back alone and with a team give the text reader's mesh in every
// field (points, ranks, states, elements in order with their corners,
// volumes and gradients), the same pool bytes and the same console; and
// every fault of a companion (stale, of another text, cut, damaged, an
// index out of range or a coordinate that is not finite behind valid
// hashes, another version or byte order, a text not read from its start)
// makes the text be read, with the warning line naming the companion and
// why. The mesh has full-precision coordinates (so the companion must hold
// what the text holds, not what was written) and some flat elements.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "dmshbin.h"
#include "dualmesh.h"
#include "dualtest.h"
#include "filehash.h"
#include "memory.h"
#include "valuebits.h"
#include "workers.h"

namespace {

const int32_t kPoints = 400, kElems = 2500;

// Every field of the mesh a read makes, list by list.
std::string fields(const tDualMesh *m) {
  std::string s = DualBits(m);
  for (const tDualPoint *p = m->points; p; p = p->next)
    s += std::to_string(p->rank) + "," + std::to_string(p->solverElem) + ValueBits(p->q, 5) +
         ValueBits(&p->muExtra, 1) + ValueBits(&p->dualV, 1) + ValueBits(p->viscAcc, 4);
  return s + "," + std::to_string(m->nAvgInfos) + "," + std::to_string(m->nextRank);
}

struct tRead {
  std::string console, mesh;
  size_t held;  // pool bytes the mesh holds
  long at;      // where the text stream stands after the read
};

class DmshBinTest : public ::testing::Test {
 protected:
  std::string dir, text, bin;

  void SetUp() override {
    dir = Test_TempDir("dmshbin");
    text = dir + "/mesh.dmsh";
    bin = text + DMSHBIN_SUFFIX;
    std::mt19937_64 rng(28);
    std::uniform_real_distribution<double> coord(-2.0, 3.0);
    tDualMesh *mesh = DualMesh_Create();
    std::vector<tDualPoint *> points;
    for (int i = 0; i < kPoints; i++)
      points.push_back(DualMesh_AddPoint(mesh, coord(rng), coord(rng), coord(rng)));
    for (int i = 0; i < 4; i++)  // corners coplanar but for rounding: a flat element
      points[i]->z = i < 3 ? 0.5 : 0.5000000001;
    DualMesh_AddElem(mesh, points[0], points[1], points[2], points[3]);
    std::uniform_int_distribution<int> pick(0, kPoints - 1);
    while (mesh->nElems < kElems) {
      int k[4] = {pick(rng), pick(rng), pick(rng), pick(rng)};
      if (k[0] == k[1] || k[0] == k[2] || k[0] == k[3] || k[1] == k[2] || k[1] == k[3] ||
          k[2] == k[3])
        continue;
      DualMesh_AddElem(mesh, points[k[0]], points[k[1]], points[k[2]], points[k[3]]);
    }
    tDmshRecords kept = {};
    ASSERT_TRUE(DmshRecords_Reserve(&kept, kPoints, kElems));
    FILE *f = fopen(text.c_str(), "wb");
    std::string written = Capture([&] { ASSERT_EQ(DualMesh_WriteKeeping(mesh, f, &kept), 1); });
    fclose(f);
    DualMesh_Free(mesh);
    ASSERT_EQ(DmshBin_Write(text.c_str(), &kept), 1);
    DmshRecords_Free(&kept);
  }
  void TearDown() override { RemoveDir(dir); }

  // Reads the text with the text reader (oracle) or through the companion
  // (alone or with a team), the text stream at offset.
  tRead read(bool companion, int threads = 1, long offset = 0) {
    FILE *f = fopen(text.c_str(), "rb");
    fseek(f, offset, SEEK_SET);
    tWorkers *workers = threads > 1 ? Workers_Create(threads) : nullptr;
    size_t before = Memory_UsedBytes();
    tDualMesh *mesh = nullptr;
    tRead r;
    r.console = Capture([&] {
      mesh = companion ? DmshBin_Read(f, text.c_str(), threads, workers)
                       : DualMesh_ReadOn(f, threads, workers);
    });
    r.held = Memory_UsedBytes() - before;
    r.mesh = mesh ? fields(mesh) : "none";
    r.at = ftell(f);
    DualMesh_Free(mesh);
    Workers_Free(workers);
    fclose(f);
    return r;
  }

  std::string companionBytes() { return Test_ReadFile(bin); }

  // Rewrites the companion (keeping its time no older than the text's).
  void putCompanion(const std::string &bytes) { Test_WriteFile(bin, bytes); }

  // The companion with its records' hashes made to fit its records again
  // (a fault the hashes cannot see).
  static void rehash(std::string *bytes) {
    int32_t n, m;
    memcpy(&n, bytes->data() + 24, 4);
    memcpy(&m, bytes->data() + 28, 4);
    auto hashOf = [](const char *p, uint64_t size) {
      uint64_t sum = 0;
      for (uint64_t b = 0; b < FileHash_Blocks(size); b++) {
        uint64_t at = b * FILEHASH_BLOCK;
        sum += FileHash_BlockTerm(p + at, std::min<uint64_t>(size - at, FILEHASH_BLOCK), b);
      }
      return FileHash_Finish(sum, size);
    };
    uint64_t coords = hashOf(bytes->data() + 88, 24 * (uint64_t)n);
    uint64_t numbers = hashOf(bytes->data() + 88 + 24 * (size_t)n, 16 * (uint64_t)m);
    memcpy(&(*bytes)[64], &coords, 8);
    memcpy(&(*bytes)[72], &numbers, 8);
  }
};

std::string warning(const std::string &bin, const std::string &why) {
  return "Warning (DualMesh_Read): the binary companion '" + bin + "' " + why +
         ": the text is read instead\n";
}

TEST_F(DmshBinTest, GivesTheTextReadersMeshAloneAndWithATeam) {
  tRead oracle = read(false);
  ASSERT_NE(oracle.mesh, "none");
  EXPECT_NE(oracle.at, 0) << "the text reader reads to the records' end";
  for (int threads : {1, 3}) {
    tRead r = read(true, threads);
    EXPECT_EQ(r.at, 0) << "read through the companion, the text stays at its start";
    EXPECT_EQ(r.console, oracle.console) << threads << " thread(s)";
    EXPECT_TRUE(r.mesh == oracle.mesh) << threads << " thread(s): the dual meshes differ";
    EXPECT_EQ(r.held, oracle.held) << threads << " thread(s)";
  }
  // Full-precision coordinates: the companion holds the text's 10 digits.
  std::string t = Test_ReadFile(text);
  EXPECT_NE(t.find('.'), std::string::npos);
}

TEST_F(DmshBinTest, WithoutACompanionTheTextIsReadWithoutAWord) {
  tRead oracle = read(false);
  unlink(bin.c_str());
  tRead r = read(true);
  EXPECT_EQ(r.console, oracle.console);
  EXPECT_TRUE(r.mesh == oracle.mesh);
  EXPECT_EQ(r.at, oracle.at);
}

TEST_F(DmshBinTest, EveryFaultReadsTheTextWithAWarning) {
  tRead oracle = read(false);
  const std::string good = companionBytes();
  int32_t n = kPoints;
  auto setInt = [](std::string *b, size_t at, int32_t v) { memcpy(&(*b)[at], &v, 4); };
  auto setU64 = [](std::string *b, size_t at, uint64_t v) { memcpy(&(*b)[at], &v, 8); };
  size_t numbers = 88 + 24 * (size_t)n;
  struct tCase {
    const char *what, *why;
    std::function<void(std::string *)> change;
  } cases[] = {
      {"cut by a byte", "is cut or damaged", [](std::string *b) { b->pop_back(); }},
      {"a byte longer", "is cut or damaged", [](std::string *b) { b->push_back('\0'); }},
      {"header only", "is cut or damaged", [](std::string *b) { b->resize(88); }},
      {"shorter than its header", "is cut or damaged", [](std::string *b) { b->resize(40); }},
      {"a coordinate's bit flipped", "is cut or damaged",
       [](std::string *b) { (*b)[88 + 100] ^= 1; }},
      {"a number's bit flipped", "is cut or damaged",
       [&](std::string *b) { (*b)[numbers + 40] ^= 4; }},
      {"number 0 behind valid hashes", "is cut or damaged",
       [&](std::string *b) { setInt(b, numbers + 16 * 7, 0), rehash(b); }},
      {"number N + 1 behind valid hashes", "is cut or damaged",
       [&](std::string *b) { setInt(b, numbers + 16 * (kElems - 1) + 12, n + 1), rehash(b); }},
      {"a huge negative number behind valid hashes", "is cut or damaged",
       [&](std::string *b) { setInt(b, numbers + 4, INT32_MIN), rehash(b); }},
      {"a coordinate not finite behind valid hashes", "is cut or damaged",
       [](std::string *b) {
         double nan = std::nan("");
         memcpy(&(*b)[88 + 8 * 5], &nan, 8);
         rehash(b);
       }},
      {"counts that do not fit the size", "is cut or damaged",
       [&](std::string *b) { setInt(b, 24, n + 1); }},
      {"no points", "is cut or damaged", [&](std::string *b) { setInt(b, 24, 0); }},
      {"another magic", "is not a dual mesh's binary companion", [](std::string *b) { (*b)[0] = 'X'; }},
      {"another version", "was written by another version or on a machine of another byte order",
       [&](std::string *b) { setInt(b, 8, 2); }},
      {"another byte order",
       "was written by another version or on a machine of another byte order",
       [&](std::string *b) { setU64(b, 16, 0x0807060504030201ULL); }},
      {"another text's hash", "does not match its text (other contents)",
       [&](std::string *b) { (*b)[56] ^= 1; }},
      {"another text's size", "does not match its text (another size or modification time)",
       [&](std::string *b) { (*b)[32] ^= 1; }},
      {"another text's time", "does not match its text (another size or modification time)",
       [&](std::string *b) { (*b)[48] ^= 1; }},
  };
  for (const tCase &c : cases) {
    std::string changed = good;
    c.change(&changed);
    putCompanion(changed);
    tRead r = read(true);
    EXPECT_EQ(r.console, warning(bin, c.why) + oracle.console) << c.what;
    EXPECT_TRUE(r.mesh == oracle.mesh) << c.what;
    EXPECT_EQ(r.at, oracle.at) << c.what;
  }
  putCompanion(good);
  EXPECT_EQ(read(true).at, 0) << "the good companion is taken again";
}

TEST_F(DmshBinTest, AStaleCompanionOrAnEditedTextIsIgnored) {
  // The text edited in place: one digit changed, same size, its time set
  // back to what the companion recorded.
  struct stat st;
  ASSERT_EQ(stat(text.c_str(), &st), 0);
  std::string t = Test_ReadFile(text);
  size_t at = t.find_last_of("123456789");
  t[at] = t[at] == '1' ? '2' : '1';
  Test_WriteFile(text, t);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, text.c_str(), times, 0), 0);
  tRead oracle = read(false);
  tRead r = read(true);
  EXPECT_EQ(r.console, warning(bin, "does not match its text (other contents)") + oracle.console);
  EXPECT_TRUE(r.mesh == oracle.mesh);
  // A companion older than its text.
  struct timespec older[2] = {st.st_atim, st.st_mtim};
  older[1].tv_sec -= 10;
  ASSERT_EQ(utimensat(AT_FDCWD, bin.c_str(), older, 0), 0);
  r = read(true);
  EXPECT_EQ(r.console, warning(bin, "is older than its text") + oracle.console);
  // A text touched after the companion was written.
  ASSERT_EQ(utimensat(AT_FDCWD, bin.c_str(), nullptr, 0), 0);
  struct timespec later[2] = {st.st_atim, st.st_mtim};
  later[1].tv_nsec = (later[1].tv_nsec + 1) % 1000000000;
  ASSERT_EQ(utimensat(AT_FDCWD, text.c_str(), later, 0), 0);
  r = read(true);
  EXPECT_EQ(r.console,
            warning(bin, "does not match its text (another size or modification time)") +
                oracle.console);
}

TEST_F(DmshBinTest, ATextNotReadFromItsStartIsReadAsText) {
  std::string t = Test_ReadFile(text);
  long second = (long)t.find('\n') + 1;  // the element count's line: a .dmsh of no points
  tRead oracle = read(false, 1, second);
  tRead r = read(true, 1, second);
  EXPECT_EQ(r.console,
            warning(bin, "belongs to a text read from a file's start") + oracle.console);
  EXPECT_TRUE(r.mesh == oracle.mesh);
}

TEST_F(DmshBinTest, TheWriterRefusesRecordsThatDoNotFit) {
  tDmshRecords r = {};
  ASSERT_TRUE(DmshRecords_Reserve(&r, 3, 1));
  for (int i = 0; i < 9; i++) r.coords[i] = i;
  const int32_t bad[][4] = {{1, 2, 3, 4}, {0, 1, 2, 3}};
  for (const auto &k : bad) {
    memcpy(r.numbers, k, sizeof k);
    EXPECT_EQ(DmshBin_Write(text.c_str(), &r), 0);
  }
  EXPECT_EQ(DmshBin_Write((dir + "/absent.dmsh").c_str(), &r), 0);
  EXPECT_FALSE(Test_FileExists(dir + "/absent.dmsh" DMSHBIN_SUFFIX));
  DmshRecords_Free(&r);
}

}  // namespace
