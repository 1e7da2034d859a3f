// Coupling of the solver mesh and the dual mesh: centroid links, side codes
// of boundary points with their averaging records, averaging elements, dual
// volumes, and the two state transfers.
//
// Coordinates coincide when each differs by less than 1e-6. Among dual
// points on one centroid the newest wins; boundary triangles are seen in
// list order, which fixes the digit order of side codes and bcSide. The
// lookups are indexed, but make exactly the choices of the plain walks.
#ifndef MESHCORE_COUPLE_H
#define MESHCORE_COUPLE_H

#include <cstdint>
#include "dualmesh.h"
#include "mesh.h"
#include "solver.h"

// Side code digit tests.
int SideCode_Has(int32_t side, int32_t code);
int SideCode_Shares(const tDualPoint *a, const tDualPoint *b);

void DualMesh_Connect(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t preferredKind);
void DualMesh_ConnectSides(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t preferredKind);
void DualMesh_LinkElems(tSolver *solver, tDualMesh *dual);
int DualMesh_AddSideCode(tDualPoint *point, tMesh *mesh, tDualMesh *dual, tSolver *solver,
                         uint8_t preferredKind);
void DualMesh_FindAveragePoints(tAvgInfo *info, tDualMesh *dual);
void DualMesh_CountVolumes(tDualMesh *dual);
void DualMesh_FromSolver(tDualMesh *dual, tSolver *solver);
void DualMesh_ToSolver(tDualMesh *dual, tSolver *solver);

#endif
