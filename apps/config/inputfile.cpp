// Input files of every program: the C library's (see inputfile.h), each
// named to the run's file guard as it is opened.
#include "inputfile.h"

#include <cerrno>

#include "fileguard.h"

FILE *InputFile_Open(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file || FileGuard_Input(path, file)) return file;
  fclose(file);  // unguarded it would be open to being overwritten
  errno = ENOMEM;
  return nullptr;
}

void InputFile_Close(FILE *file) {
  if (!file) return;
  FileGuard_Closed(file);
  fclose(file);
}
