// The exporters' front end (Export_Load) on fuzzed configuration text: it
// reads the same configuration as flowrun and then rebuilds the finished
// run (mesh with its solution, side table, solver, coupled dual mesh, the
// boundary pass). The paths are served from memory as for the flowrun
// target ("cube.grid", "cube.sol", "cube.dmsh", "wrong.sol", "short.grid",
// and the configuration itself as "export.ini");
// whatever the text, the front end ends with one of its exit codes, a
// success gives the whole state, and what it keeps is given back after
// each input (the exporters keep it until they end).
#include "cubefiles.h"
#include "export_load.h"
#include "fuzzinput.h"
#include "inputfile.h"
#include "memfiles.h"
#include "memory.h"
#include "poolrecord.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_QuietConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CubeFiles_Serve("export.ini", data, size);
  PoolRecord_Begin();
  // Opened as a served file, so that it is closed also when the front end
  // stops before it closes the configuration itself.
  FILE *config = InputFile_Open("export.ini");
  Fuzz_Check(config != nullptr, "fmemopen");
  tExport state = {};
  int code = Export_Load(config, &state);
  Fuzz_Check(code >= EXPORT_OK && code <= EXPORT_SETUP && code != EXPORT_ARGS,
             "the front end ends with one of its exit codes");
  if (code == EXPORT_OK) {
    Fuzz_Check(state.mesh && state.solver && state.dual, "a success gives the whole state");
    Fuzz_Check(state.solver->nElems == static_cast<uint32_t>(state.mesh->nVol),
               "one solver element per tetrahedron");
  }
  // The sound physics' flat tables live outside the pool, which gives back
  // the rest wholesale.
  ViscStep_Free(state.visc);
  PoolRecord_End();
  MemFiles_End();
  Fuzz_Check(Memory_UsedBytes() == 0, "the pool holds nothing after the input");
  return 0;
}
