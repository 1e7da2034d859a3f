// The result exporters' one job, shared by zonedump, zonedumpraw, bbdump,
// vtkdump and any later exporter: check the command line, open the
// configuration, check every result name (a FIFO, a socket, a block device
// or a link that is not followed is refused before anything is opened
// there), create the output file first where the program names one (a path
// that cannot be created ends the job before the work), rebuild the
// finished run's state (Export_Load), check the result names again against
// every input now read (the configuration, the grid, the dual mesh, the
// solution: no result may write over one, exit 3 naming both), smooth where
// asked, hand the state to the program's writer, close the output and end
// with "All done. Bye!\n". Every non-zero exit waits for one character
// first.
//
// A new exporter is its main, holding its tExporter, and its writer. An
// exporter whose arguments after inifile are its own (vtkdump: an output
// name and solution files) has a writeArgs instead of write: it gets those
// arguments (at least one), names and writes its files itself and returns
// its exit status.
#ifndef EXPORT_PROGRAM_H
#define EXPORT_PROGRAM_H

#include <cstdio>
#include <string>
#include <vector>

#include "export_load.h"
#include "outfile.h"

struct tExporter {
  const char *syntax;  // the usage text
  int outputFile;      // 1: "inifile outfile", the program writes outfile; 0: "inifile"
  int smooth;          // 1: Export_Smooth before the writer (zonedump)
  // Writes the state: into out (the created output file) or, without one,
  // into files of its own named after configPath (through outfile.h). 0; 1
  // after an error line naming the file that could not be written;
  // EXPORT_SETUP after a line naming the file that memory could not hold.
  int (*write)(const tExport *state, FILE *out, const char *configPath);
  // Or: writes from its own arguments args[0 .. nArgs - 1]; EXPORT_OK or
  // the exit status after its message.
  int (*writeArgs)(tExport *state, int nArgs, char **args);
  // The names of the files it writes without an output file (after
  // configPath, or from its own arguments), for the checks before the work;
  // none for an exporter with an output file (that file is its result).
  void (*results)(const char *configPath, int nArgs, char **args,
                  std::vector<std::string> *names);
  int scriptable;      // 1: no wait for Enter before a non-zero exit (vtkdump)
};

// Runs the exporter on the command line; its exit status (EXPORT_*). Every
// non-zero exit waits for a character first, unless the exporter is
// scriptable.
int Export_Program(int argc, char **argv, const tExporter *exporter);
// The pause before every non-zero exit: flushes, waits for one character
// from standard input, returns code.
int Export_Fail(int code);
// Creates an output file (a temporary beside it until closed); none after
// "Error: Can't create file '%s'\n", or "Error: Not enough memory to create
// file '%s'\n" where memory ran out (errno then ENOMEM).
tOutFile *Export_CreateOutput(const char *path);
// Closes an output file and puts it in place; 0 after "Error: Can't write
// file '%s'\n" (or "replace", path) when a write or the rename failed, so a
// full disk is never reported as success and the previous file stays.
int Export_CloseOutput(tOutFile *file, const char *path);

#endif
