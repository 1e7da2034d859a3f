// Start-up assembly that flowrun and the exporters share, in the order a
// run depends on: the solver over the mesh and its side table (with the
// fixed CFL number 0.85 and the configured integrator), then the dual mesh
// read from its open stream, coupled to the solver and, when entry 2 is 1,
// cleared of its outer tetrahedra. The side table itself is built by each
// program (its messages differ) and filled with Config_DefineSide.
#ifndef CONFIG_ASSEMBLY_H
#define CONFIG_ASSEMBLY_H

#include <cstdint>
#include <cstdio>

#include "dualmesh.h"
#include "mesh.h"
#include "solver.h"
#include "workers.h"

// The solver (Solver_Create with CFL 0.85 and the integrator's step); none
// after "Error: Can't set up the solver\n" on a fresh line.
tSolver *Assembly_Solver(tMesh *mesh, tBoundSide *sides, uint8_t integrator);
// Prints "Reading Dual mesh...", reads the dual mesh from dmsh, prints
// "Done.\n", couples it to the solver (walls preferred) and removes its
// outer tetrahedra when removeOuter is 1 (no report file); closes dmsh.
// None when the mesh cannot be read (dmsh stays open; the caller says
// which file on a fresh line), or when the coupling failed (*coupling then
// holds its verdict, COUPLE_NO_MEMORY or COUPLE_FOREIGN, after its error
// line; dmsh is closed). *coupling is COUPLE_OK otherwise.
tDualMesh *Assembly_Dual(FILE *dmsh, tSolver *solver, tMesh *mesh, int32_t removeOuter,
                         int *coupling);
// The same with up to threads threads: the dual mesh read with
// DualMesh_ReadOn, or from the binary companion of the .dmsh at dmshPath
// (the file open at dmsh) when one matches it (dmshbin.h; none: the text
// only), the coupling's lookups shared among the team of workers (none:
// alone); the same mesh, verdict and messages for every count and either
// way.
tDualMesh *Assembly_DualWith(FILE *dmsh, const char *dmshPath, tSolver *solver, tMesh *mesh,
                             int32_t removeOuter, int threads, tWorkers *workers, int *coupling);
// The program's line after a failed coupling (its verdict from
// Assembly_Dual) naming the dual mesh file; the exit code: CONFIG_SETUP for
// a memory shortage, CONFIG_MESH for a dual mesh of another grid.
int Assembly_CouplingFailed(int coupling, const char *dmshPath);

#endif
