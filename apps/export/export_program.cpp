// The exporters' one job (see export_program.h).
#include "export_program.h"

#include <cerrno>
#include <string>
#include <vector>

#include "casefile.h"
#include "cmdline.h"
#include "config.h"
#include "console.h"
#include "export_case.h"
#include "export_smooth.h"
#include "inputfile.h"

int Export_Fail(int code) {
  Console_WaitKey();
  return code;
}

tOutFile *Export_CreateOutput(const char *path) {
  // Cleared first because a leftover ENOMEM from an earlier call would pick the wrong message here
  // and, through Export_Program's own look at errno, the wrong exit code.
  errno = 0;
  tOutFile *file = OutFile_Open(path);
  if (file) return file;
  if (errno == ENOMEM) Console_Printf("Error: Not enough memory to create file '%s'\n", path);
  else Console_Printf("Error: Can't create file '%s'\n", path);
  return nullptr;
}

int Export_CloseOutput(tOutFile *file, const char *path) {
  int status = OutFile_Close(file);
  if (status) Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), path);
  return status == OUTFILE_OK;
}

static int failWith(const tExporter *exporter, int code) {
  if (exporter->scriptable) {
    Console_Flush();
    return code;
  }
  return Export_Fail(code);
}

// Every result of the run checked against the inputs read so far; EXPORT_OK
// or the exit status after the message of the first refused.
static int checkResults(int argc, char **argv, const tExporter *exporter) {
  // An exporter with neither an output file nor a results function leaves the list empty, so the
  // check passes at once.
  std::vector<std::string> names;
  if (exporter->outputFile) names.push_back(argv[2]);
  else if (exporter->results) exporter->results(argv[1], argc - 2, argv + 2, &names);
  for (const std::string &name : names) {
    int code = Config_CheckResult(name.c_str());
    if (code) return code;
  }
  return EXPORT_OK;
}

int Export_Program(int argc, char **argv, const tExporter *exporter) {
  int ownArgs = exporter->writeArgs != nullptr;
  int unknown = CmdLine_Refuse(CmdLine_UnknownOption(argc, argv, 1, nullptr));
  // argc counts the program's own name: with outputFile 1 it must be exactly 3, with 0 exactly 2,
  // and a writeArgs exporter needs at least 3. This is what makes reading argv[2] below valid.
  if (unknown || (ownArgs ? argc < 3 : argc != 2 + exporter->outputFile)) {
    Console_Printf("%s", exporter->syntax);
    return failWith(exporter, EXPORT_ARGS);
  }
  FILE *config = Config_Open(argv[1]);
  if (!config) return failWith(exporter, EXPORT_FILE);
  int code = checkResults(argc, argv, exporter);
  if (code) return failWith(exporter, code);
  tOutFile *out = nullptr;
  if (exporter->outputFile) {
    OutFile_RemoveStale(argv[2]);
    out = Export_CreateOutput(argv[2]);
    if (!out) return failWith(exporter, errno == ENOMEM ? EXPORT_SETUP : EXPORT_FILE);
  } else {
    OutFile_RemoveStale(argv[1]);
  }
  tExport state;
  // The two forms differ in who closes the stream: Export_Load closes the one it is handed, while
  // Export_LoadCase gets only the path, so the stream is closed here first.
  if (Case_IsKeyed(&config)) {
    InputFile_Close(config);
    code = Export_LoadCase(argv[1], &state);
  } else {
    code = Export_Load(config, &state);
  }
  if (!code) code = checkResults(argc, argv, exporter);
  if (code) {
    OutFile_Discard(out);
    return failWith(exporter, code);
  }
  if (exporter->smooth) Export_Smooth(&state);
  if (ownArgs) {
    code = exporter->writeArgs(&state, argc - 2, argv + 2);
    if (code) return failWith(exporter, code);
  } else if ((code = exporter->write(&state, out ? out->file : nullptr, argv[1])) != 0) {
    OutFile_Discard(out);
    // A writer's plain 1 is turned into EXPORT_FILE; EXPORT_SETUP alone passes through, so that
    // running out of memory keeps its own exit status.
    return failWith(exporter, code == EXPORT_SETUP ? EXPORT_SETUP : EXPORT_FILE);
  }
  // Closing comes before the success line because a failed write or rename may show only here.
  if (out && !Export_CloseOutput(out, argv[2])) return failWith(exporter, EXPORT_FILE);
  Console_Printf("All done. Bye!\n");
  Console_Flush();
  return EXPORT_OK;
}
