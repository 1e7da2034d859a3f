// The exporters' one job (see export_program.h).
#include "export_program.h"

#include "console.h"
#include "export_smooth.h"

int Export_Fail(int code) {
  Console_WaitKey();
  return code;
}

FILE *Export_CreateOutput(const char *path) {
  FILE *file = fopen(path, "wb");
  if (!file) Console_Printf("Error: Can't create file '%s'\n", path);
  return file;
}

int Export_CloseOutput(FILE *file, const char *path) {
  int ok = !ferror(file);
  ok = fclose(file) == 0 && ok;
  if (!ok) Console_Printf("Error: Can't write file '%s'\n", path);
  return ok;
}

int Export_Program(int argc, char **argv, const tExporter *exporter) {
  int ownArgs = exporter->writeArgs != nullptr;
  if (ownArgs ? argc < 3 : argc != 2 + exporter->outputFile) {
    Console_Printf("%s", exporter->syntax);
    return Export_Fail(EXPORT_ARGS);
  }
  FILE *config = Config_Open(argv[1]);
  if (!config) return Export_Fail(EXPORT_FILE);
  FILE *out = nullptr;
  if (exporter->outputFile) {
    out = Export_CreateOutput(argv[2]);
    if (!out) return Export_Fail(EXPORT_FILE);
  }
  tExport state;
  int code = Export_Load(config, &state);
  if (code) return Export_Fail(code);
  if (exporter->smooth) Export_Smooth(&state);
  if (ownArgs) {
    code = exporter->writeArgs(&state, argc - 2, argv + 2);
    if (code) return Export_Fail(code);
  } else {
    exporter->write(&state, out, argv[1]);
  }
  if (out && !Export_CloseOutput(out, argv[2])) return Export_Fail(EXPORT_FILE);
  Console_Printf("All done. Bye!\n");
  Console_Flush();
  return EXPORT_OK;
}
