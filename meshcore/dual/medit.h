// Medit ASCII output: the dual mesh with its solution (.mesh + five .bb),
// the dual mesh alone, and a solver mesh.
#ifndef MESHCORE_MEDIT_H
#define MESHCORE_MEDIT_H

#include <cstdio>
#include "dualmesh.h"
#include "mesh.h"

enum { MEDIT_DUAL_FILES = 6 };  // the .mesh file and five .bb files of a dual-mesh set

// Results of the dual-mesh writers.
enum { MEDIT_OK = 0, MEDIT_FILE = 1, MEDIT_NO_MEMORY = 2 };

// Ending of file i of a dual-mesh set, appended to its prefix: 0 ".mesh",
// 1 to 5 "rho.bb", "v1.bb", "v2.bb", "v3.bb", "p.bb"; none outside 0..5.
const char *Medit_Ending(int i);
// Writes prefix.mesh and the five prefix*.bb files (a console line each as
// it is created) as one set: either all six replace their old files or none
// does (the .mesh renamed last, see outfile.h); the pressure file uses
// kappa. MEDIT_OK when written; MEDIT_FILE after an error line naming the
// file that could not be created, written or replaced, and without a dual
// mesh or a prefix (then no file at all); MEDIT_NO_MEMORY after "Error: Not
// enough memory to write the Medit file '<prefix>.mesh'" when memory runs
// out. The previous set stays whole in every case but the first.
int Medit_WriteDual(tDualMesh *dual, const char *prefix, double kappa);
// Writes prefix.mesh alone, as Medit_WriteDual.
int Medit_WriteDualMesh(tDualMesh *dual, const char *prefix);
// Writes the solver mesh into an open file; 1 when written, 0 without
// mesh or file or when memory runs out (nothing written).
int Medit_WriteGrid(tMesh *mesh, FILE *file);

#endif
