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
#include "workers.h"

// 1 when side is a digit of the side code -code at a decimal position 1 or
// above (the units digit is never a side); 0 for a code of 0 or more.
int SideCode_Has(int32_t side, int32_t code);
// 1 when a and b are both boundary points whose side codes share a side.
int SideCode_Shares(const tDualPoint *a, const tDualPoint *b);

// Verdicts of the coupling. A dual mesh made for the grid has a point on
// every centroid; a few missing ones are reported one by one and tolerated,
// more mean the dual mesh belongs to another grid.
enum {
  COUPLE_OK = 0,
  COUPLE_NO_MEMORY = 1,  // a lookup or a record could not be had: incomplete
  COUPLE_FOREIGN = 2,    // more than COUPLE_MAX_MISSING centroids without a dual point
  COUPLE_MAX_MISSING = 3
};

// The whole coupling, with a console line after each pass: centroid links,
// side codes and averaging records of the boundary points (preferredKind
// decides which side governs a point on several), their averaging elements
// and every point's dualV. COUPLE_OK (also without a solver or a dual mesh:
// nothing done), or COUPLE_NO_MEMORY / COUPLE_FOREIGN after an error line
// "Error (DualMesh_Connect): ..." with the counts. Every pass goes on with
// what memory allows, except on a mesh too large for the plain walks, where
// the first shortage ends the pass (and a refused centroid lookup the whole
// coupling) within seconds.
int DualMesh_Connect(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t preferredKind);
// The same with the lookups of its passes shared among a team of workers
// (none: DualMesh_Connect); the choices, the verdict and the console output
// are the same for every team.
int DualMesh_ConnectWith(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t preferredKind,
                         tWorkers *workers);
// Centroid links and side codes only, without the console lines between the
// passes (dualtrim); its verdict as DualMesh_Connect.
int DualMesh_ConnectSides(tSolver *solver, tMesh *mesh, tDualMesh *dual, uint8_t preferredKind);
// Links each solver element's centroid to the newest coinciding dual point
// (its solverElem); the number of centroids without one (each reported),
// or -1 when the lookup could not get memory on a mesh too large for the
// plain walk (nothing linked). 0 without a solver or a dual mesh.
int64_t DualMesh_LinkElems(tSolver *solver, tDualMesh *dual);
// Side code and averaging record of one point from the mesh's boundary
// triangles (the plain walk); 1 when the point lies on the boundary, 0 when
// not, without a point or mesh, or when no record could be had.
int DualMesh_AddSideCode(tDualPoint *point, tMesh *mesh, tDualMesh *dual, tSolver *solver,
                         uint8_t preferredKind);
// The averaging elements of one record by the face table (the plain walk
// over the dual elements), with an error line when it finds none.
void DualMesh_FindAveragePoints(tAvgInfo *info, tDualMesh *dual);
// Adds every element's volume to the dualV of its four corners (an error
// line for a volume of 0 or less); nothing without a dual mesh.
void DualMesh_CountVolumes(tDualMesh *dual);
// The same with a team (none: alone): the volumes measured by it a batch
// at a time, added in element order (the same sums, bits and lines).
void DualMesh_CountVolumesWith(tDualMesh *dual, tWorkers *workers);
// 1 when p is linked to one of solver's elements; then one point's share
// of the transfers below: its element's state to it as rho, v1, v2, v3, e,
// and back as a conserved state.
inline int DualPoint_Linked(const tDualPoint *p, const tSolver *solver) {
  return p->solverElem >= 0 && (uint32_t)p->solverElem < solver->nElems;
}
inline void DualPoint_FromSolver(tDualPoint *p, const tSolver *solver) {
  const double *s = solver->elems[p->solverElem].state;
  p->q[0] = s[0];
  for (int a = 1; a <= 3; a++) p->q[a] = s[a] / p->q[0];
  p->q[4] = s[4];
}
inline void DualPoint_ToSolver(const tDualPoint *p, tSolver *solver) {
  double *s = solver->elems[p->solverElem].state;
  s[0] = p->q[0];
  for (int a = 1; a <= 3; a++) s[a] = p->q[a] * p->q[0];
  s[4] = p->q[4];
}
// The solver states to the linked dual points as rho, v1, v2, v3, e;
// nothing without a dual mesh or solver.
void DualMesh_FromSolver(tDualMesh *dual, tSolver *solver);
// The linked dual points back to their solver elements as conserved
// states; nothing without a dual mesh or solver.
void DualMesh_ToSolver(tDualMesh *dual, tSolver *solver);
// 1 when no two linked points of dual share a solver element (a mark per
// element, outside the memory pool, while it runs; 0 also when memory runs
// out): then the table transfers below give the bits of the list ones.
int DualMesh_LinksUnique(const tDualMesh *dual, const tSolver *solver);
// DualMesh_FromSolver and DualMesh_ToSolver for the linked points of a
// table of n entries (each point at most once; none entries are skipped),
// shared out to the workers (none: serial); nothing without table or solver.
void DualMesh_FromSolverTable(tDualPoint *const *points, uint32_t n, tSolver *solver,
                              tWorkers *workers);
void DualMesh_ToSolverTable(tDualPoint *const *points, uint32_t n, tSolver *solver,
                            tWorkers *workers);

#endif
