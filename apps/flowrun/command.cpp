// flowrun's command line (see command.h).
#include "command.h"

#include <cstring>

#include "console.h"
#include "exitcodes.h"

int Command_Parse(int argc, char **argv, tRunCommand *command) {
  if (argc < 2 || argc > 3) {
    Console_Printf("Syntax: flowrun inifile [-o]\n");
    Console_Flush();
    return FLOWRUN_ARGS;
  }
  command->configPath = argv[1];
  command->meditOn = argc == 3 && strcmp(argv[2], "-o") == 0;
  return FLOWRUN_OK;
}
