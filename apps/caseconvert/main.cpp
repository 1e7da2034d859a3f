// caseconvert: the keyed case file of a positional configuration, the same
// run bit for bit (casefile.h): every entry as its key, the numbers in the
// fewest digits that read back as the same doubles, the physics named
// (the positional file's default is legacy, the case file's sound).
//
//   caseconvert inifile casefile
//   caseconvert -keys        (the case file's keys, as the guide lists them)
//
// The case file is checked against the configuration before it is created
// (fileguard.h: the same file under any name or link is refused, and so is
// a FIFO).
//
// Exit status: 0 written, 1 wrong arguments, 2 a file cannot be opened or
// written (also a case file path that is a FIFO or a link that is not
// followed), 3 the configuration is invalid (its message names the entry)
// or the case file would overwrite it. Nothing waits for Enter.
#include <cstdio>
#include <cstring>

#include "casefile.h"
#include "cmdline.h"
#include "config.h"
#include "console.h"
#include "inputfile.h"
#include "outfile.h"
#include "positional.h"

static int syntax(void) {
  Console_Printf("Syntax: caseconvert inifile casefile, or caseconvert -keys\n");
  return CONFIG_ARGS;
}

int main(int argc, char **argv) {
  static const char *const known[] = {"-keys", nullptr};
  if (CmdLine_Refuse(CmdLine_UnknownOption(argc, argv, 1, known))) return syntax();
  if (argc == 2 && strcmp(argv[1], "-keys") == 0) {
    Console_Flush();
    Case_PrintKeys(stdout);
    return CONFIG_OK;
  }
  if (argc != 3) return syntax();
  FILE *config = Config_Open(argv[1]);
  if (!config) return CONFIG_FILE;
  if (Case_IsKeyed(&config)) {
    InputFile_Close(config);
    Console_Printf("Error: '%s' is a case file already\n", argv[1]);
    return CONFIG_INVALID;
  }
  tCase c;
  int code = Positional_Read(config, argv[1], &c);
  InputFile_Close(config);
  if (code) return code;
  code = Config_CheckResult(argv[2]);
  if (code) return code;
  OutFile_RemoveStale(argv[2]);
  tOutFile *out = OutFile_Open(argv[2]);
  if (!out) {
    Console_Printf("Error: Can't create file '%s'\n", argv[2]);
    return CONFIG_FILE;
  }
  Case_Write(out->file, &c);
  int status = OutFile_Close(out);
  if (status) {
    Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), argv[2]);
    return CONFIG_FILE;
  }
  Console_Printf("Written '%s'\n", argv[2]);
  return CONFIG_OK;
}
