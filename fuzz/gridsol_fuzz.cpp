// Mesh_Read on a .grid with its .sol: the input holds both, the .sol after a
// line "@@". Whatever the bytes, the reader gives a mesh or none without a
// fault, the same one from pipes and (bit for bit, with the same console
// output) on the literal token path; a mesh survives the round trip of both
// files, and afterwards the pool holds nothing.
#include "fuzzinput.h"
#include "memory.h"
#include "mesh.h"
#include "meshround.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string gridText, solText;
  Fuzz_Split(data, size, &gridText, &solText);
  FILE *grid = Fuzz_Open(reinterpret_cast<const uint8_t *>(gridText.data()), gridText.size());
  FILE *sol = Fuzz_Open(reinterpret_cast<const uint8_t *>(solText.data()), solText.size());
  Fuzz_Check(grid && sol, "fmemopen");
  tMesh *mesh = Mesh_Read(grid, sol);
  fclose(grid);
  fclose(sol);
  checkSameFromPipe(gridText, &solText, mesh);
  checkSameLiteral(gridText, &solText);
  if (mesh) checkRoundTrip(mesh, true);
  Mesh_Free(mesh);
  Fuzz_Check(Memory_UsedBytes() == 0, "the pool holds nothing after the mesh is freed");
  return 0;
}
