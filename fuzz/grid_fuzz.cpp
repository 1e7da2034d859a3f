// Mesh_Read on a .grid alone. Whatever the bytes, the reader gives a mesh
// or none without a fault, the same one from a pipe and (bit for bit, with
// the same console output) on the literal token path; a mesh survives the
// round trip, and afterwards the pool holds nothing (a failed read frees
// what it built).
#include "fuzzinput.h"
#include "memory.h"
#include "mesh.h"
#include "meshround.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *grid = Fuzz_Open(data, size);
  if (!grid) return 0;
  tMesh *mesh = Mesh_Read(grid, nullptr);
  fclose(grid);
  std::string text(reinterpret_cast<const char *>(data), size);
  checkSameFromPipe(text, nullptr, mesh);
  checkSameLiteral(text, nullptr);
  if (mesh) checkRoundTrip(mesh, false);
  Mesh_Free(mesh);
  Fuzz_Check(Memory_UsedBytes() == 0, "the pool holds nothing after the mesh is freed");
  return 0;
}
