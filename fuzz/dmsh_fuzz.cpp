// DualMesh_Read on a .dmsh (built twice: basic and extended dual build).
// Whatever the bytes, the reader gives a dual mesh or none without a fault;
// a mesh survives the round trip; the block reader, the record pipe and the
// literal token-by-token path print and read the same; and afterwards the
// pool holds nothing.
#include "dualmesh.h"
#include "dualround.h"
#include "fuzzinput.h"
#include "memory.h"
#include "tokenblock.h"
#include "valuebits.h"

namespace {

struct tDualRead {
  const uint8_t *data;
  size_t size;
  int threads;
  tDualMesh *mesh;
};

void readDualText(void *arg) {
  tDualRead *r = static_cast<tDualRead *>(arg);
  FILE *f = Fuzz_Open(r->data, r->size);
  Fuzz_Check(f != nullptr, "fmemopen");
  r->mesh = DualMesh_ReadWith(f, r->threads);
  fclose(f);
}

// Reads the bytes through blocks, through the record pipe's second thread
// and on the literal token-by-token path: the same console bytes, outcome
// and values.
void checkDualPaths(const uint8_t *data, size_t size) {
  tDualRead fast = {data, size, 1, nullptr}, piped = {data, size, 2, nullptr}, literal = fast;
  std::string fastOut = Fuzz_Console(readDualText, &fast);
  std::string pipedOut = Fuzz_Console(readDualText, &piped);
  int was = TokenBlock_SetLiteral(1);
  std::string literalOut = Fuzz_Console(readDualText, &literal);
  TokenBlock_SetLiteral(was);
  Fuzz_Check(fastOut == literalOut && pipedOut == literalOut, "every path prints the same");
  Fuzz_Check((fast.mesh != nullptr) == (literal.mesh != nullptr) &&
                 (piped.mesh != nullptr) == (literal.mesh != nullptr),
             "every path reads a dual mesh exactly when the literal one does");
  if (literal.mesh)
    Fuzz_Check(DualBits(fast.mesh) == DualBits(literal.mesh) && DualBits(piped.mesh) == DualBits(literal.mesh),
               "every path gives the same values");
  DualMesh_Free(fast.mesh);
  DualMesh_Free(piped.mesh);
  DualMesh_Free(literal.mesh);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = Fuzz_Open(data, size);
  if (!f) return 0;
  tDualMesh *mesh = DualMesh_Read(f);
  fclose(f);
  if (mesh) checkDualRoundTrip(mesh);
  checkDualPaths(data, size);
  DualMesh_Free(mesh);
  Fuzz_Check(Memory_UsedBytes() == 0, "the pool holds nothing after the dual mesh is freed");
  return 0;
}
