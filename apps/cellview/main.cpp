// cellview: a solver grid as a Medit .mesh file, for a look at the mesh.
//
// Reads the .grid without a solution and hands it to Medit_WriteGrid, which
// numbers the points in file order and lists every distinct face once; the
// program itself does no geometry. The output is checked against the grid
// first (fileguard.h: the same file under any name or link is refused) and
// created (under a temporary name, outfile.h) before the grid is opened; a
// grid that cannot be opened or read, or a failed write, leaves the
// previous output as it was. File names may have any length.
//
// Exit status: 0 after the usage text and when the output cannot be
// created (also a FIFO or a link that is not followed), 1 when the grid
// cannot be opened and after a run ended by "-n", 2 when the output cannot
// be written completely, 3 when the grid cannot be read or the output would
// overwrite it, 0 after the final wait.
#include <cstdio>
#include <string>

#include "cmdline.h"
#include "console.h"
#include "fileguard.h"
#include "medit.h"
#include "mesh.h"
#include "outfile.h"

static const char *const meditLine = "MEDIT (https://www.ljll.fr/frey/software.html)";

enum { EXIT_OK = 0, EXIT_NOWAIT = 1, EXIT_OPEN = 1, EXIT_WRITE = 2, EXIT_READ = 3 };

static int usage(void) {
  Console_Printf("\n Syntax: cellview file.grid  file.mesh ");
  Console_Printf("\n\n  file.grid....input file containing mesh info");
  Console_Printf("\n  file.mesh....output file containing mesh info ");
  Console_Printf("\n           ..output file is viewable by.. ");
  Console_Printf("\n  %s", meditLine);
  Console_Printf("\n\nPress any key to Exit..");
  Console_WaitKey();
  return EXIT_OK;
}

// The closing text and, unless "-n" was given, the wait for one character.
static int finish(bool noWait, int status) {
  Console_Printf("\n           ..mesh file is viewable by.. ");
  Console_Printf("\n   %s\n", meditLine);
  Console_Printf("\n.............Press Enter to Exit ..................\n");
  if (noWait) return status == EXIT_OK ? EXIT_NOWAIT : status;
  Console_WaitKey();
  return status;
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) return usage();
  static const char *const known[] = {"-n", nullptr};
  if (CmdLine_Refuse(CmdLine_UnknownOption(argc, argv, 1, known))) return usage();
  std::string gridName = argv[1];
  std::string outName = argc >= 3 ? std::string(argv[2]) : gridName + ".mesh";
  bool noWait = argc == 4 && std::string(argv[3]) == "-n";
  const char *inputs[] = {gridName.c_str(), nullptr}, *results[] = {outName.c_str(), nullptr};
  int guard = FileGuard_Files(inputs, results);
  if (guard == FILEGUARD_INPUT) return finish(noWait, EXIT_READ);
  if (guard) return EXIT_OK;  // as for an output that cannot be created
  OutFile_RemoveStale(outName.c_str());
  tOutFile *out = OutFile_Open(outName.c_str());
  if (!out) {
    Console_Printf("Can`t create file %s !\n", outName.c_str());
    return EXIT_OK;
  }
  Console_Printf("Output file: %s\n", outName.c_str());
  FILE *grid = fopen(gridName.c_str(), "r");
  if (!grid) {
    OutFile_Discard(out);
    Console_Printf("Can`t open file %s!\n", gridName.c_str());
    return EXIT_OPEN;
  }
  tMesh *mesh = Mesh_Read(grid, nullptr);
  fclose(grid);
  if (!mesh) {
    OutFile_Discard(out);
    Console_Printf("Error: Can't read the grid from file '%s'\n", gridName.c_str());
    return finish(noWait, EXIT_READ);
  }
  if (!Medit_WriteGrid(mesh, out->file)) {
    OutFile_Discard(out);
    Console_Printf("Not enough memory to write file %s !\n", outName.c_str());
    return finish(noWait, EXIT_WRITE);
  }
  int status = OutFile_Close(out);
  if (status) {
    Console_Printf("Can`t %s file %s !\n", OutFile_Verb(status), outName.c_str());
    return finish(noWait, EXIT_WRITE);
  }
  return finish(noWait, EXIT_OK);
}
