// flowrun's command line (see command.h).
#include "command.h"

#include <cstring>

#include "console.h"
#include "exitcodes.h"
#include "workers.h"

static int syntax(void) {
  Console_Printf("Syntax: flowrun inifile [-o] [-j N]\n");
  Console_Flush();
  return FLOWRUN_ARGS;
}

// A thread count of decimal digits only, 1 to WORKERS_MAX; 0 otherwise.
static int threadCount(const char *text) {
  if (!*text || strlen(text) > 6) return 0;
  long n = 0;
  for (const char *c = text; *c; c++) {
    if (*c < '0' || *c > '9') return 0;
    n = 10 * n + (*c - '0');
  }
  return n >= 1 && n <= WORKERS_MAX ? (int)n : 0;
}

static int badThreads(const char *seen) {
  if (seen)
    Console_Printf("Error: -j takes a number of threads from 1 to %d, not '%s'\n", WORKERS_MAX,
                   seen);
  else
    Console_Printf("Error: -j takes a number of threads from 1 to %d, and none follows\n",
                   WORKERS_MAX);
  return syntax();
}

int Command_Parse(int argc, char **argv, tRunCommand *command) {
  command->configPath = argc > 1 ? argv[1] : nullptr;
  command->meditOn = 0;
  command->threads = 0;
  if (argc < 2) return syntax();
  for (int i = 2; i < argc; i++) {
    const char *a = argv[i];
    if (strcmp(a, "-o") == 0) {
      command->meditOn = 1;
    } else if (strncmp(a, "-j", 2) == 0) {
      const char *value = a[2] ? a + 2 : i + 1 < argc ? argv[++i] : nullptr;
      command->threads = value ? threadCount(value) : 0;
      if (!command->threads) return badThreads(value);
    } else if (argc != 3) {
      return syntax();
    }
  }
  return FLOWRUN_OK;
}

int Command_Threads(const tRunCommand *command, uint32_t nElems) {
  if (command->threads) return command->threads;
  uint32_t most = nElems / COMMAND_CELLS_PER_THREAD;
  int n = Workers_Available();
  if (n > WORKERS_MAX) n = WORKERS_MAX;
  if ((uint32_t)n > most) n = (int)most;
  return n < 1 ? 1 : n;
}
