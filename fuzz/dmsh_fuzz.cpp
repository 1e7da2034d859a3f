// DualMesh_Read on a .dmsh (built twice: basic and extended dual build).
// Whatever the bytes, the reader gives a dual mesh or none without a fault;
// a mesh survives the round trip, and afterwards the pool holds nothing.
#include "dualmesh.h"
#include "dualround.h"
#include "fuzzinput.h"
#include "memory.h"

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
  DualMesh_Free(mesh);
  Fuzz_Check(Memory_UsedBytes() == 0, "the pool holds nothing after the dual mesh is freed");
  return 0;
}
