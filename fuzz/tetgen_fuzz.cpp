// DualMesh_ReadTetGen on a .node and an .ele: the input holds both, the .ele
// after a line "@@". Whatever the bytes, the reader gives a dual mesh or
// none without a fault; a mesh survives the round trip through .dmsh, and
// afterwards the pool holds nothing.
#include "dualmesh.h"
#include "dualround.h"
#include "fuzzinput.h"
#include "memory.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string nodeText, eleText;
  Fuzz_Split(data, size, &nodeText, &eleText);
  FILE *node = Fuzz_Open(reinterpret_cast<const uint8_t *>(nodeText.data()), nodeText.size());
  FILE *ele = Fuzz_Open(reinterpret_cast<const uint8_t *>(eleText.data()), eleText.size());
  Fuzz_Check(node && ele, "fmemopen");
  tDualMesh *mesh = DualMesh_ReadTetGen(node, ele);
  fclose(node);
  fclose(ele);
  if (mesh) checkDualRoundTrip(mesh);
  DualMesh_Free(mesh);
  Fuzz_Check(Memory_UsedBytes() == 0, "the pool holds nothing after the dual mesh is freed");
  return 0;
}
