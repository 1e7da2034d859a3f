// Input files named by the configuration: flowrun's and the exporters'
// configuration readers open the configuration file and the files it
// names here, and close them here, always for reading in binary mode.
//
// A link-time seam: every program links inputfile.cpp (the C library's
// fopen and fclose); a test build that serves these files from memory
// (the fuzz targets) compiles the configuration module without
// inputfile.cpp and links its own definitions instead.
#ifndef CONFIG_INPUTFILE_H
#define CONFIG_INPUTFILE_H

#include <cstdio>

// The file at path opened for reading ("rb"); none when it cannot be.
FILE *InputFile_Open(const char *path);
// Closes a file of InputFile_Open; none is ignored.
void InputFile_Close(FILE *file);

#endif
