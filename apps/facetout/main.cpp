// facetout: a solver mesh (.grid) to a TetGen .poly file whose points are
// the distinct boundary vertices and the tetrahedron centroids and whose
// facets are the boundary triangles.
//
//   facetout grid [poly ["-n"]]
//
// The output is checked against the grid before anything is opened
// (fileguard.h: the same file under any name or link is refused; a FIFO or
// a link that is not followed counts as an output not created).
//
// Exit status: 255 usage, 0 output not created or success, 1 grid not
// opened or success with "-n", 2 output not written completely, 3 mesh not
// read or an output that would overwrite the grid. Every failure waits for
// one character first; "-n" skips the final wait only.
#include <cstdio>
#include <cstring>
#include <string>

#include "cece.h"
#include "cmdline.h"
#include "console.h"
#include "fileguard.h"
#include "mesh.h"
#include "outfile.h"
#include "polyfile.h"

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
  Console_Printf("\n Syntax: facetout file.grid  file.poly ");
  Console_Printf("\n\n  file.grid...input file containing mesh info");
  Console_Printf("\n  file.poly....output file  \n");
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

// Writes the whole .poly for the mesh; false when the structure cannot be built.
static bool writePoly(FILE *out, const std::string &gridName, const std::string &polyName,
                      const tMesh *mesh) {
  tCE_CE *ce = CE_FromSurfVertices(mesh);
  if (!ce) return false;
  Console_Printf("Making %u Surface points from mesh \n", ce->count);
  Poly_WriteHeader(out, gridName.c_str(), ce->count + (unsigned)mesh->nVol);
  Poly_WriteSurfacePoints(out, ce);
  Poly_WriteCentroids(out, mesh, ce->count);
  Console_Printf("Adding surfaces to file %s\n", polyName.c_str());
  Poly_WriteFacets(out, mesh, ce);
  return true;
}

int main(int argc, char **argv) {
  int nArgs = argc - 1;
  if (nArgs < 1 || nArgs > 3) return usage();
  static const char *const known[] = {"-n", nullptr};
  if (CmdLine_Refuse(CmdLine_UnknownOption(argc, argv, 1, known))) return usage();
  std::string gridName = argv[1];
  std::string polyName = nArgs >= 2 ? std::string(argv[2]) : gridName + ".poly";
  const char *inputs[] = {gridName.c_str(), nullptr}, *results[] = {polyName.c_str(), nullptr};
  int guard = FileGuard_Files(inputs, results);
  if (guard == FILEGUARD_INPUT) return fail(EXIT_READ, "%s", " Press Enter to Exit \n");
  if (guard) return fail(EXIT_OK, "%s", " Press Enter to Exit \n");
  OutFile_RemoveStale(polyName.c_str());
  tOutFile *out = OutFile_Open(polyName.c_str());
  if (!out) return fail(EXIT_OK, "Can`t create file %s !\n Press Enter to Exit \n", polyName);
  if (nArgs == 1) Console_Printf("Output file: %s", polyName.c_str());
  FILE *grid = fopen(gridName.c_str(), "r");
  if (!grid) {
    OutFile_Discard(out);
    return fail(EXIT_OPEN, "Can`t open file %s!\n Press Enter to Exit \n", gridName);
  }
  tMesh *mesh = Mesh_Read(grid, nullptr);
  fclose(grid);
  if (!mesh) {
    OutFile_Discard(out);
    return fail(EXIT_READ, "Can`t read mesh from file %s!\n Press Enter to Exit \n", gridName);
  }
  if (!writePoly(out->file, gridName, polyName, mesh)) {
    OutFile_Discard(out);
    return fail(EXIT_READ, "Not enough memory for the points of %s!\n Press Enter to Exit \n", gridName);
  }
  Mesh_Free(mesh);
  bool written = OutFile_Close(out) == OUTFILE_OK;
  if (!written) return fail(EXIT_WRITE, "Can`t write file %s !\n Press Enter to Exit \n", polyName);
  Console_Printf("\n...........Done. Press Enter to Exit \n...........\n");
  if (nArgs == 3 && std::strcmp(argv[3], "-n") == 0) {
    Console_Flush();
    return EXIT_NOWAIT;
  }
  Console_WaitKey();
  return EXIT_OK;
}
