// gmshimport's reader (Gmsh_Read) on fuzzed Gmsh ASCII text (formats 2.2
// and 4.1). Whatever the bytes, it gives a mesh or none without a fault; a
// mesh goes through the program's checks and becomes a solver mesh, and
// afterwards the pool holds nothing.
#include "fuzzinput.h"
#include "gmshmesh.h"
#include "gmshread.h"
#include "memory.h"
#include "mesh.h"
#include "meshcheck.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first byte picks the option, the rest is the file.
  if (size == 0) return 0;
  tGmshOptions options = {(data[0] & 1) != 0};
  FILE *f = Fuzz_Open(data + 1, size - 1);
  Fuzz_Check(f != nullptr, "fmemopen");
  tGmshMesh *m = Gmsh_Read(f, "fuzz.msh", &options);
  fclose(f);
  if (m) {
    tMeshCheck check;
    MeshCheck_Run(m, &check);
    tMesh *mesh = GmshMesh_ToMesh(m);
    Fuzz_Check(mesh != nullptr, "a mesh that was read converts");
    Mesh_Free(mesh);
  }
  GmshMesh_Free(m);
  Fuzz_Check(Memory_UsedBytes() == 0, "the pool holds nothing after the mesh is freed");
  return 0;
}
