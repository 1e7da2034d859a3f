// seedout: a solver mesh (.grid) to a TetGen .node file holding the distinct
// boundary vertices (marked with a side number) and the distinct tetrahedron
// centroids (marked 0); a tetrahedron listed twice is reported.
//
//   seedout grid [node ["-n"]]
//
// The output is checked against the grid before anything is opened
// (fileguard.h: the same file under any name or link is refused; a FIFO or
// a link that is not followed counts as an output not created).
//
// Exit status: 255 usage, 0 output not created or success, 1 grid not
// opened or success with "-n", 2 output not written completely, 3 mesh not
// read or an output that would overwrite the grid. Failures wait for one
// character first, except when the output name formed from the grid name
// cannot be created; "-n" skips the final wait.
#include <cstdio>
#include <cstring>
#include <string>

#include "cece.h"
#include "cmdline.h"
#include "console.h"
#include "fileguard.h"
#include "mesh.h"
#include "outfile.h"
#include "nodefile.h"

// Exit status (the programs' traditional codes; the usage status -1 shows
// as 255).
enum {
  EXIT_USAGE = -1,
  EXIT_OK = 0,      // success, or the output cannot be created
  EXIT_NOWAIT = 1,  // success with "-n"
  EXIT_OPEN = 1,    // the grid cannot be opened
  EXIT_WRITE = 2,   // the output is not written completely
  EXIT_READ = 3     // the mesh cannot be read, or the output would overwrite the grid
};

static int usage(void) {
  Console_Printf("\n Syntax: seedout file.grid  file.node ");
  Console_Printf("\n\n  file.grid...input file containing mesh info");
  Console_Printf("\n  file.node....output file  \n");
  Console_Printf("  This file is now ready to be used by TETGEN\n");
  Console_Printf("  https://wias-berlin.de/software/tetgen/\n");
  Console_Printf("\n\nPress Enter to Exit..");
  Console_WaitKey();
  return EXIT_USAGE;
}

// Prints the message, waits for one character and gives status.
static int fail(int status, const char *format, const std::string &name) {
  Console_Printf(format, name.c_str());
  Console_WaitKey();
  return status;
}

// Writes the whole .node for the mesh; false when a structure cannot be built.
static bool writeNode(FILE *out, const std::string &gridName, const std::string &nodeName,
                      const tMesh *mesh) {
  tCE_CE *boundary = CE_FromSurfVertices(mesh);
  tCE_CE *centroids = boundary ? CE_FromCentroids(mesh) : nullptr;
  if (!centroids) return false;
  Console_Printf("Making %u Surface points from mesh \n", boundary->count);
  Node_WriteHeader(out, gridName.c_str(), nodeName.c_str(), boundary->count + centroids->count);
  Node_WriteSurfacePoints(out, boundary);
  Node_WriteCentroids(out, centroids, boundary->count);
  return true;
}

int main(int argc, char **argv) {
  int nArgs = argc - 1;
  if (nArgs < 1 || nArgs > 3) return usage();
  static const char *const known[] = {"-n", nullptr};
  if (CmdLine_Refuse(CmdLine_UnknownOption(argc, argv, 1, known))) return usage();
  std::string gridName = argv[1];
  std::string nodeName = nArgs >= 2 ? std::string(argv[2]) : gridName + ".node";
  const char *inputs[] = {gridName.c_str(), nullptr}, *results[] = {nodeName.c_str(), nullptr};
  int guard = FileGuard_Files(inputs, results);
  if (guard == FILEGUARD_INPUT) return fail(EXIT_READ, "%s", "Press enter to exit\n");
  if (guard) return nArgs >= 2 ? fail(EXIT_OK, "%s", " Press Enter to Exit \n") : EXIT_OK;
  OutFile_RemoveStale(nodeName.c_str());
  tOutFile *out = OutFile_Open(nodeName.c_str());
  if (!out && nArgs >= 2) return fail(EXIT_OK, "Can`t create file %s !\n Press Enter to Exit \n", nodeName);
  if (!out) {
    Console_Printf("Can`t create file %s !\n", nodeName.c_str());
    return EXIT_OK;
  }
  if (nArgs == 1) Console_Printf("Output file: %s", nodeName.c_str());
  FILE *grid = fopen(gridName.c_str(), "r");
  if (!grid) {
    OutFile_Discard(out);
    return fail(EXIT_OPEN, "Can`t open file %s!\nPress enter to exit\n", gridName);
  }
  tMesh *mesh = Mesh_Read(grid, nullptr);
  fclose(grid);
  if (!mesh) {
    OutFile_Discard(out);
    return fail(EXIT_READ, "Can`t read mesh from file %s!\nPress enter to exit\n", gridName);
  }
  if (!writeNode(out->file, gridName, nodeName, mesh)) {
    OutFile_Discard(out);
    return fail(EXIT_READ, "Not enough memory for the points of %s!\nPress enter to exit\n", gridName);
  }
  Mesh_Free(mesh);
  bool written = OutFile_Close(out) == OUTFILE_OK;
  if (!written) return fail(EXIT_WRITE, "Can`t write file %s !\nPress enter to exit\n", nodeName);
  Console_Printf("\n...........Done. Press Enter to Exit...........\n");
  if (nArgs == 3 && std::strcmp(argv[3], "-n") == 0) {
    Console_Flush();
    return EXIT_NOWAIT;
  }
  Console_WaitKey();
  return EXIT_OK;
}
