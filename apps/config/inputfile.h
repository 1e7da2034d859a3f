// Input files named by the configuration: flowrun's and the exporters'
// configuration readers open the configuration file and the files it
// names here, and close them here, always for reading in binary mode.
//
// Every file opened here is an input of the run (fileguard.h): no result
// of the same run may write over it.
//
// A link-time seam: every program links inputfile.cpp (the C library's
// fopen and fclose); a test build that serves these files from memory
// (the fuzz targets) compiles the configuration module without
// inputfile.cpp and links its own definitions instead.
#ifndef CONFIG_INPUTFILE_H
#define CONFIG_INPUTFILE_H

#include <cstdio>

// The file at path opened for reading ("rb") and recorded as an input; none
// when it cannot be (or the record cannot be had).
FILE *InputFile_Open(const char *path);
// Closes a file of InputFile_Open; none is ignored.
void InputFile_Close(FILE *file);

#endif
