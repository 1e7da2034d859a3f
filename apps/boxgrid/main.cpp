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
#include <sys/stat.h>

#include <cstdio>

#include "arguments.h"
#include "console.h"
#include "lattice.h"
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

struct tOutputs {
  FILE *grid, *sol;
};

// Removes a half-written output; only a plain file, never a device such as
// /dev/full that was named as the output.
static void removeOutput(const char *name) {
  struct stat st;
  if (name && stat(name, &st) == 0 && S_ISREG(st.st_mode)) remove(name);
}

// Closes whatever is open and removes both files (after a failure).
static void discard(tOutputs *out, const tBoxArgs *args) {
  if (out->grid) fclose(out->grid);
  if (out->sol) fclose(out->sol);
  out->grid = out->sol = nullptr;
  removeOutput(args->gridName);
  removeOutput(args->solName);
}

static bool createOutputs(tOutputs *out, const tBoxArgs *args) {
  out->sol = nullptr;
  out->grid = fopen(args->gridName, "w");
  if (!out->grid) {
    Console_Printf("Error: Can't create file '%s'\n", args->gridName);
    return false;
  }
  if (!args->solName) return true;
  out->sol = fopen(args->solName, "w");
  if (out->sol) return true;
  Console_Printf("Error: Can't create file '%s'\n", args->solName);
  fclose(out->grid);
  out->grid = nullptr;
  removeOutput(args->gridName);
  return false;
}

// Closes one output; false (after the message) when it was not fully written.
static bool closeOutput(FILE *file, const char *name) {
  if (!file) return true;
  bool written = !ferror(file);
  if (fclose(file) != 0) written = false;
  if (!written) Console_Printf("Error: Can't write file '%s'\n", name);
  return written;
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
  tOutputs out;
  if (!createOutputs(&out, &args)) return EXIT_FILE;
  describe(&args);
  tMesh *mesh = Lattice_Build(&args.box);
  if (!mesh) {
    Console_Printf("Error: Can't build the lattice (not enough memory or too many records)\n");
    discard(&out, &args);
    return EXIT_LATTICE;
  }
  if (args.solName) Riemann_Apply(mesh, &args);
  Mesh_Write(mesh, out.grid, out.sol);
  // Mesh_Write writes nothing when its point table cannot be had.
  if (ftell(out.grid) == 0 && !ferror(out.grid)) {
    Console_Printf("Error: not enough memory to write '%s'\n", args.gridName);
    discard(&out, &args);
    return EXIT_LATTICE;
  }
  bool written = closeOutput(out.grid, args.gridName);
  written = closeOutput(out.sol, args.solName) && written;
  if (!written) {
    out.grid = out.sol = nullptr;
    discard(&out, &args);
    return EXIT_FILE;
  }
  Console_Printf("%i points, %i tetrahedra, %i boundary triangles written to '%s'\n", mesh->nPoints,
                 mesh->nVol, mesh->nSurf, args.gridName);
  if (args.solName) Console_Printf("Initial state written to '%s'\n", args.solName);
  return EXIT_OK;
}
