// boxgrid: a box lattice as a solver mesh (.grid), by default the channel
// that axisprobe samples (x from -3 to 3, y and z from 0 to 0.1), with N
// points along x and M along y and z; every cube is split into 6
// tetrahedra, the boundary triangles carry side 1 (x min), 2 (x max) and 3
// (the four other faces). On request it also writes a .sol holding a
// two-state Riemann problem split at a plane x = xsplit.
//
//   boxgrid gridfile N M [-box x0 x1 y0 y1 z0 z1]
//           [-sol solfile rhoL uL pL rhoR uR pR kappa xsplit]
//
// Exit status: 0 success, 1 wrong arguments, 2 a file cannot be created or
// written, 3 the lattice cannot be built or written (memory, or more
// records than the mesh counts hold). Files made before a failure are
// removed again.

#include <cstdio>

#include "arguments.h"
#include "console.h"
#include "fileguard.h"
#include "lattice.h"
#include "outfile.h"
#include "mesh.h"
#include "riemann.h"

// Exit status.
enum {
  EXIT_OK = 0,
  EXIT_ARGS = 1,
  EXIT_FILE = 2,    // a file cannot be created or written
  EXIT_LATTICE = 3  // the lattice cannot be built or written
};

static int syntax(void) {
  Console_Printf(
      "Syntax: boxgrid gridfile N M [-box x0 x1 y0 y1 z0 z1] "
      "[-sol solfile rhoL uL pL rhoR uR pR kappa xsplit]\n");
  Console_Printf(
      "  N points along x, M along y and z; default box x -3..3, y and z 0..0.1;\n"
      "  sides 1 (x min), 2 (x max), 3 (other faces); -sol: left state where the\n"
      "  tetrahedron centroid has x < xsplit, right state elsewhere (u along x)\n");
  return EXIT_ARGS;
}

// The grid and its solution are one set (outfile.h): both replace their old
// files or neither does, the grid last.
struct tOutputs {
  tOutFile *grid, *sol;
};

static bool createOutputs(tOutputs *out, const tBoxArgs *args) {
  out->sol = nullptr;
  OutFile_RemoveStale(args->gridName);
  out->grid = OutFile_Open(args->gridName);
  if (!out->grid) {
    Console_Printf("Error: Can't create file '%s'\n", args->gridName);
    return false;
  }
  if (!args->solName) return true;
  OutFile_RemoveStale(args->solName);
  out->sol = OutFile_Open(args->solName);
  if (out->sol) return true;
  Console_Printf("Error: Can't create file '%s'\n", args->solName);
  OutFile_Discard(out->grid);
  return false;
}

static void discard(tOutputs *out) {
  OutFile_Discard(out->grid);
  OutFile_Discard(out->sol);
}

// Closes the outputs as one set; false (after the message naming the file
// that failed) when they do not replace the old files.
static bool closeOutputs(tOutputs *out, const tBoxArgs *args) {
  tOutFile *set[2] = {out->sol, out->grid};
  const char *names[2] = {args->solName, args->gridName};
  int first = out->sol ? 0 : 1, failed = -1;
  int status = OutFile_CloseSet(set + first, 2 - first, &failed);
  if (status)
    Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), names[first + failed]);
  return status == OUTFILE_OK;
}

static void describe(const tBoxArgs *args) {
  const tLatticeBox *b = &args->box;
  Console_Printf("Box lattice %i x %i x %i points, x %g..%g, y %g..%g, z %g..%g\n", b->nx, b->ny,
                 b->nz, b->x0, b->x1, b->y0, b->y1, b->z0, b->z1);
  if (args->solName) {
    Console_Printf(
        "Riemann problem at x = %g: left rho %g u %g p %g, right rho %g u %g p %g, "
        "kappa %g\n",
        args->split, args->left.rho, args->left.u, args->left.p, args->right.rho, args->right.u,
        args->right.p, args->kappa);
  }
}

int main(int argc, char **argv) {
  tBoxArgs args;
  if (!Arguments_Parse(argc, argv, &args)) return syntax();
  const char *results[2] = {args.gridName, args.solName};
  if (FileGuard_Distinct(results, 2) != FILEGUARD_OK) return EXIT_ARGS;
  tOutputs out;
  if (!createOutputs(&out, &args)) return EXIT_FILE;
  describe(&args);
  tMesh *mesh = Lattice_Build(&args.box);
  if (!mesh) {
    Console_Printf("Error: Can't build the lattice (not enough memory or too many records)\n");
    discard(&out);
    return EXIT_LATTICE;
  }
  if (args.solName) Riemann_Apply(mesh, &args);
  if (!Mesh_Write(mesh, out.grid->file, out.sol ? out.sol->file : nullptr)) {
    Console_Printf("Error: not enough memory to write '%s'\n", args.gridName);
    discard(&out);
    return EXIT_LATTICE;
  }
  if (!closeOutputs(&out, &args)) return EXIT_FILE;
  Console_Printf("%i points, %i tetrahedra, %i boundary triangles written to '%s'\n", mesh->nPoints,
                 mesh->nVol, mesh->nSurf, args.gridName);
  if (args.solName) Console_Printf("Initial state written to '%s'\n", args.solName);
  return EXIT_OK;
}
