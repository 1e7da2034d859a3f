// flowrun's configuration reading (Settings_Read) on fuzzed configuration
// text. The paths it names are served from memory: "cube.grid",
// "cube.sol", "cube.dmsh" (a valid case), "wrong.sol" (element count
// differs), "short.grid" (ends early) and the configuration itself as
// "flowrun.ini"; every other name fails to open. Whatever the text, the
// reading ends with one of its exit codes, a success gives complete
// settings and a mesh, and nothing outside the pool's records is lost.
#include <cstring>

#include "cubefiles.h"
#include "exitcodes.h"
#include "fuzzinput.h"
#include "memfiles.h"
#include "memory.h"
#include "poolrecord.h"
#include "settings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fuzz_QuietConsole();
  return 0;
}

static void checkSettings(const tRunSettings *s, const tMesh *mesh) {
  Fuzz_Check(s && mesh && mesh->nPoints > 0, "a success gives settings and a mesh");
  Fuzz_Check(s->dmshStream && s->outPath && s->convPath && s->statPath && s->configPath,
             "a success gives every stream and path");
  Fuzz_Check(Config_Given(s->lInfStop) || Config_Given(s->timeStop) || s->maxSteps > 0 ||
                 s->residualDrop > 0,
             "a success has a stopping criterion");
  Fuzz_Check(s->integrator < CONFIG_INTEGRATORS, "a success names a known integrator");
  Fuzz_Check(s->options.physics <= CONFIG_SOUND, "a success names a known physics");
  Fuzz_Check(s->options.order <= 2 && (s->options.order == 0 || s->options.physics == CONFIG_SOUND),
             "a success has order 1 or 2 only in the sound physics");
  for (const tSideEntry *e = s->sideEntries; e; e = e->next) {
    Fuzz_Check(Config_SideWord(e->kind) != nullptr && e->fixed <= 1,
               "side entries are of a kind the configuration names");
    Fuzz_Check(e->kind != SIDE_SYMMETRY || s->options.physics == CONFIG_SOUND,
               "a symmetry side only in the sound physics");
  }
}

// Gives back what a successful reading holds (the programs keep it).
static void freeSettings(tRunSettings *s) {
  if (!s) return;
  for (tSideEntry *e = s->sideEntries, *next; e; e = next) {
    next = e->next;
    Memory_Free(e);
  }
  Memory_Free(s->outPath);
  Memory_Free(s->convPath);
  Memory_Free(s->statPath);
  Memory_Free(s->configPath);
  Memory_Free(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CubeFiles_Serve("flowrun.ini", data, size);
  PoolRecord_Begin();
  tRunSettings *settings = nullptr;
  tMesh *mesh = nullptr;
  tRunCommand command = {};
  command.configPath = "flowrun.ini";
  int code = Settings_Read(&command, &settings, &mesh);
  Fuzz_Check(code == FLOWRUN_OK || code == FLOWRUN_FILE || code == FLOWRUN_CONFIG ||
                 code == FLOWRUN_MESH || code == FLOWRUN_SETUP,
             "the reading ends with one of its exit codes");
  if (code == FLOWRUN_OK) {
    checkSettings(settings, mesh);
    Fuzz_Check(MemFiles_OpenCount() == 1, "only the dual mesh stays open");
  } else {
    Fuzz_Check(settings == nullptr, "a failure gives no settings");
  }
  freeSettings(settings);
  Mesh_Free(mesh);
  PoolRecord_End();  // the paths the reading keeps, and a failed reading's settings
  MemFiles_End();
  Fuzz_Check(Memory_UsedBytes() == 0, "the pool holds nothing after the input");
  return 0;
}
