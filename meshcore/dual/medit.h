// Medit ASCII output: the dual mesh with its solution (.mesh + five .bb),
// the dual mesh alone, and a solver mesh.
#ifndef MESHCORE_MEDIT_H
#define MESHCORE_MEDIT_H

#include <cstdio>
#include "dualmesh.h"
#include "mesh.h"

void Medit_WriteDual(tDualMesh *dual, const char *prefix, double kappa);
// As Medit_WriteDual, but every file is created under its name followed by
// stage (for a caller that renames the set into place afterwards); the
// console lines name the final files.
void Medit_WriteDualStaged(tDualMesh *dual, const char *prefix, const char *stage, double kappa);
void Medit_WriteDualMesh(tDualMesh *dual, const char *prefix);
void Medit_WriteGrid(tMesh *mesh, FILE *file);

#endif
