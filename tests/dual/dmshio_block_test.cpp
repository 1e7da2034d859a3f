// DualMesh_Read through the block token reader, DualMesh_ReadWith with
// the record pipe's second thread and DualMesh_ReadOn with a team (windows
// of 4 KiB and 8 MiB, 3 and 8 threads), against the literal token-by-token path
// on the same files: the same console output (count line, progress bar,
// error lines), the same outcome, every coordinate, volume and gradient bit
// for bit, and the stream left at the same place. The file is a
// dual mesh of a few hundred KiB (many 64 KiB blocks) with full-precision
// coordinates, and every variant of oddtext.h.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "dualmesh.h"
#include "dualtest.h"
#include "oddtext.h"
#include "tokenblock.h"
#include "tokenteam.h"
#include "workers.h"
#include "valuebits.h"

namespace {

struct tOutcome {
  std::string console, mesh;
  long at;
};

// Reads text literally, through blocks (threads 1), through the pipe or
// with a team of workers.
tOutcome readWith(bool literal, const std::string &text, int threads = 1,
                  tWorkers *workers = nullptr) {
  int was = TokenBlock_SetLiteral(literal);
  FILE *f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  tDualMesh *mesh = nullptr;
  tOutcome o;
  o.console = Capture([&] {
    mesh = workers ? DualMesh_ReadOn(f, threads, workers)
                   : threads > 1 ? DualMesh_ReadWith(f, threads) : DualMesh_Read(f);
  });
  TokenBlock_SetLiteral(was);
  o.mesh = mesh ? DualBits(mesh) : "none";
  o.at = ftell(f);
  DualMesh_Free(mesh);
  fclose(f);
  return o;
}

void expectSamePaths(const std::string &text, const std::string &what) {
  tOutcome literal = readWith(true, text);
  const tOutcome others[] = {readWith(false, text), readWith(false, text, 2),
                             readWith(true, text, 4)};
  for (int k = 0; k < 3; k++) {
    const tOutcome &o = others[k];
    EXPECT_EQ(o.console, literal.console) << what;
    EXPECT_TRUE(o.mesh == literal.mesh) << what << ": the dual meshes differ";
    // Through the pipe the stream stands where reading directly leaves it
    // when the read succeeds or the values end early; where the reader
    // refuses a value itself, the second thread may have read further.
    bool pipeStops = o.console.find("ends early") != std::string::npos ||
                     o.console.find("out of range") != std::string::npos;
    if (k == 0 || literal.mesh != "none" || pipeStops) {
      EXPECT_EQ(o.at, literal.at) << what;
    }
  }
  // The team leaves the stream where reading directly does, always.
  for (int threads : {3, 8})
    for (uint32_t window : {4096u, 8u << 20}) {
      tWorkers *workers = Workers_Create(threads);
      uint32_t was = TokenTeam_SetWindow(window);
      tOutcome o = readWith(false, text, threads, workers);
      TokenTeam_SetWindow(was);
      Workers_Free(workers);
      std::string how = what + ", a team of " + std::to_string(threads) + ", window " +
                        std::to_string(window);
      EXPECT_EQ(o.console, literal.console) << how;
      EXPECT_TRUE(o.mesh == literal.mesh) << how << ": the dual meshes differ";
      EXPECT_EQ(o.at, literal.at) << how;
    }
}

// 2000 points of 17 digits and 9000 elements over them.
std::string dualText() {
  std::mt19937_64 g(11);
  std::uniform_real_distribution<double> u(-2, 2);
  const int n = 2000, m = 9000;
  std::string text = std::to_string(n) + "\n" + std::to_string(m) + "\n";
  char line[128];
  for (int i = 0; i < n; i++) {
    snprintf(line, sizeof line, "%.17g %.17g %.10g\n", u(g), u(g) * 1e-7, u(g) * 1e12);
    text += line;
  }
  for (int j = 0; j < m; j++) {
    snprintf(line, sizeof line, "%d %d %d %d\n", (int)(g() % n) + 1, (int)(g() % n) + 1,
             (int)(g() % n) + 1, (int)(g() % n) + 1);
    text += line;
  }
  return text;
}

TEST(DualReadBlocks, VariantsReadAsOnTheLiteralPath) {
  std::string valid = dualText();
  ASSERT_GT(valid.size(), 3u * TOKENBLOCK_BYTES);
  for (const tOddText &v : Test_OddTexts(valid)) expectSamePaths(v.text, v.name);
}

TEST(DualReadBlocks, SmallAndBrokenFilesReadAsOnTheLiteralPath) {
  const std::string texts[] = {
      "",
      "0\n0\n",
      "4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n",
      "4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 5\n",
      "4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3",
      "4\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 *\n" + std::string(40, ' '),
      "4\n-1\n",
      "4\n2000000000\n0 0 0\n",
  };
  for (const std::string &text : texts) expectSamePaths(text, "'" + text + "'");
}

}  // namespace
