// Medit ASCII output: the dual mesh with its solution (.mesh + five .bb),
// the dual mesh alone, and a solver mesh.
#ifndef MESHCORE_MEDIT_H
#define MESHCORE_MEDIT_H

#include <cstdio>
#include "dualmesh.h"
#include "mesh.h"

enum { MEDIT_DUAL_FILES = 6 };  // the .mesh file and five .bb files of a dual-mesh set

// Ending of file i of a dual-mesh set, appended to its prefix: 0 ".mesh",
// 1 to 5 "rho.bb", "v1.bb", "v2.bb", "v3.bb", "p.bb"; none outside 0..5.
const char *Medit_Ending(int i);
// Writes prefix.mesh and the five prefix*.bb files (a console line each as
// it is created) as one set: either all six replace their old files or none
// does (the .mesh renamed last, see outfile.h); the pressure file uses
// kappa. 0 when written; 1 after an error line naming the file that could
// not be created, written or replaced, or when memory runs out, and
// without a dual mesh or a prefix (then no file at all).
int Medit_WriteDual(tDualMesh *dual, const char *prefix, double kappa);
// Writes prefix.mesh alone, as Medit_WriteDual; 0 or 1.
int Medit_WriteDualMesh(tDualMesh *dual, const char *prefix);
// Writes the solver mesh into an open file; 1 when written, 0 without
// mesh or file or when memory runs out (nothing written).
int Medit_WriteGrid(tMesh *mesh, FILE *file);

#endif
