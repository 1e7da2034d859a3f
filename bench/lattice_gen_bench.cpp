// Writes a channel lattice as <base>.grid and <base>.sol for the converter
// benchmark (bench/converters_bench.sh): nx points along x, nyz along y and
// z, 6 tetrahedra per cube, densities varying from cell to cell.
//
//   lattice_gen_bench base nx nyz
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "lattice.h"
#include "mesh.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    Console_Printf("Syntax: lattice_gen_bench base nx nyz\n");
    return 1;
  }
  std::string base = argv[1];
  tLatticeBox box = Lattice_Channel(std::atoi(argv[2]), std::atoi(argv[3]));
  tMesh *mesh = Lattice_Build(&box);
  if (!mesh) {
    Console_Printf("Cannot build the lattice\n");
    return 1;
  }
  mesh->kappa = 1.4;
  int t = 0;
  for (tVolElem *v = mesh->lastVol; v; v = v->prev, t++) {
    v->rho = 1.0 + 0.001 * (t % 997);
    v->p = 1.0;
  }
  FILE *grid = fopen((base + ".grid").c_str(), "w");
  FILE *sol = fopen((base + ".sol").c_str(), "w");
  if (!grid || !sol) {
    Console_Printf("Cannot create %s.grid or %s.sol\n", base.c_str(), base.c_str());
    return 2;
  }
  Mesh_Write(mesh, grid, sol);
  bool ok = !ferror(grid) && !ferror(sol);
  ok = (fclose(grid) == 0) && ok;
  ok = (fclose(sol) == 0) && ok;
  Console_Printf("\n%d points, %d tetrahedra, %d triangles\n", mesh->nPoints, mesh->nVol,
                 mesh->nSurf);
  return ok ? 0 : 2;
}
