// flowrun's command line (see command.h).
#include "command.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "exitcodes.h"

static int syntax(void) {
  Console_Printf("Syntax: flowrun inifile [-o] [-t time]\n");
  Console_Flush();
  return FLOWRUN_ARGS;
}

static int takeMedit(tRunCommand *command, const char *) {
  command->meditOn = 1;
  return FLOWRUN_OK;
}

// The restart time: a finite number of 0 or more, the whole word.
static int takeStart(tRunCommand *command, const char *value) {
  char *end = nullptr;
  double t = strtod(value, &end);
  if (end == value || *end != '\0' || !std::isfinite(t) || t < 0.0) {
    Console_Printf("Error: The restart time must be a finite number of 0 or more, not '%s'\n",
                   value);
    Console_Flush();
    return FLOWRUN_CONFIG;
  }
  command->restart = 1;
  command->startTime = t;
  return FLOWRUN_OK;
}

struct tOption {
  const char *word;
  int values;  // words that follow it
  int (*take)(tRunCommand *command, const char *value);
};

static const tOption options[] = {
    {"-o", 0, takeMedit},
    {"-t", 1, takeStart},
};
enum { OPTIONS = sizeof options / sizeof options[0] };

static const tOption *findOption(const char *word) {
  for (int i = 0; i < OPTIONS; i++)
    if (strcmp(options[i].word, word) == 0) return &options[i];
  return nullptr;
}

int Command_Parse(int argc, char **argv, tRunCommand *command) {
  *command = {nullptr, 0, 0, 0.0};
  if (argc < 2) return syntax();
  command->configPath = argv[1];
  int seen[OPTIONS] = {0};
  for (int i = 2; i < argc; i++) {
    const tOption *o = findOption(argv[i]);
    if (!o) {
      if (argc == 3) continue;  // the traditional ignored second argument
      return syntax();
    }
    if (seen[o - options]++ || i + o->values >= argc) return syntax();
    int code = o->take(command, o->values ? argv[i + 1] : nullptr);
    if (code) return code;
    i += o->values;
  }
  return FLOWRUN_OK;
}
