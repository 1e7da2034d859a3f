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
// Creates prefix.mesh and the five prefix*.bb files (a console line each)
// and writes them when there is a dual mesh and the .mesh could be created;
// the pressure file uses kappa. No file without a prefix.
void Medit_WriteDual(tDualMesh *dual, const char *prefix, double kappa);
// As Medit_WriteDual, but every file is created under its name followed by
// stage (for a caller that renames the set into place afterwards); the
// console lines name the final files.
void Medit_WriteDualStaged(tDualMesh *dual, const char *prefix, const char *stage, double kappa);
// Creates and writes prefix.mesh alone.
void Medit_WriteDualMesh(tDualMesh *dual, const char *prefix);
// Writes the solver mesh into an open file; nothing without mesh or file.
void Medit_WriteGrid(tMesh *mesh, FILE *file);

#endif
