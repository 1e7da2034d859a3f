// Input files of every program: the C library's (see inputfile.h).
#include "inputfile.h"

FILE *InputFile_Open(const char *path) { return fopen(path, "rb"); }

void InputFile_Close(FILE *file) {
  if (file) fclose(file);
}
