// Dual mesh: tetrahedra over the solver tetrahedra's centroids and the
// boundary vertices, with .dmsh and TetGen .node/.ele input.
//
// Points, elements and averaging records are three doubly linked lists, new
// entries at the front (after a read, a walk from the front meets the file's
// last record first). Every point has a storage rank fixed at creation; the
// corners of an element are kept in ascending rank and writers number points
// by rank. Two builds from this one source, chosen by MESHCORE_DUAL_EXTENDED:
// the extended build adds the output numbering (outNum, outDone), the
// per-point element list (VolBall, VolBallNum) and the element mean qAvg.
#ifndef MESHCORE_DUALMESH_H
#define MESHCORE_DUALMESH_H

#include <cstdint>
#include <cstdio>

#include "workers.h"

#ifndef MESHCORE_DUAL_EXTENDED
#error "MESHCORE_DUAL_EXTENDED must be defined (0 basic build, 1 extended build)"
#endif

enum { DUAL_VOLBALL = 80 };

struct tDualElem;

struct tDualPoint {
  int32_t solverElem;   // >= 0 linked solver element, -1 unlinked, else side code
  double x, y, z;       // must follow solverElem directly: geometry reads them
  double q[5];          // rho, v1, v2, v3, e; q[0] = -1.0 on creation
  double muExtra;       // added to the viscosity here; 0
#if MESHCORE_DUAL_EXTENDED
  int32_t outNum;       // 1-based output number, 0 = not numbered
  int32_t outDone;      // 1 once the point's output line is written
  tDualElem *VolBall[DUAL_VOLBALL];  // first elements created with this corner
  uint32_t VolBallNum;  // elements created with this corner (may exceed 80)
  tDualElem **VolBallMore;  // entries 80.. of the ball (pool), or none
  uint32_t VolBallCap;      // capacity of VolBallMore
#endif
  double dualV;         // sum of the volumes of the elements around the point
  double viscAcc[4];    // viscous momentum x, y, z and energy sums of a step
  uint32_t rank;        // storage rank
  tDualPoint *prev;     // towards the front (newer)
  tDualPoint *next;     // towards the back (older)
};

struct tDualElem {
  tDualPoint *corner[4];  // ascending storage rank
  double grad[4][3];      // gradient of the linear shape function of corner i
  double volume;           // 0 for a flat element (DualElem_IsFlat)
#if MESHCORE_DUAL_EXTENDED
  double qAvg[5];         // mean of the corners' q (zonedump)
#endif
  tDualElem *prev;
  tDualElem *next;
};

struct tAvgIndex {        // one entry of an averaging list
  int32_t index;          // solver element index
  tAvgIndex *next;
};

struct tAvgInfo {
  tDualPoint *point;
  tAvgIndex *averagepoints;  // newest first; an index may repeat
  uint32_t bcSide;           // side whose kind governs the point
  int32_t nSides;            // distinct sides packed into the side code
  tAvgInfo *prev;
  tAvgInfo *next;
};

struct tDualMesh {
  tDualPoint *points;     // newest first
  tDualElem *elems;       // newest first
  tAvgInfo *avgInfos;     // newest first
  uint32_t nPoints;
  int32_t nElems;
  int32_t nAvgInfos;
  uint32_t nextRank;      // rank the next point gets
};

tDualMesh *DualMesh_Create(void);
void DualMesh_Free(tDualMesh *mesh);
tDualPoint *DualMesh_AddPoint(tDualMesh *mesh, double x, double y, double z);
void DualMesh_RemovePoint(tDualMesh *mesh, tDualPoint *point);
tDualElem *DualMesh_AddElem(tDualMesh *mesh, tDualPoint *a, tDualPoint *b, tDualPoint *c,
                            tDualPoint *d);
// The same for corners already in ascending rank with their volume and
// gradients as DualElem_Geometry gives them (a reader that computed them
// elsewhere); none without a mesh or when the pool refuses.
tDualElem *DualMesh_AddElemSorted(tDualMesh *mesh, tDualPoint *const *corner, double volume,
                                  const double grad[4][3]);
// The volume an element over corner with volume holds: 0 where it is flat
// (DualElem_IsFlat), else volume; reads the corners' coordinates only.
double DualElem_HeldVolume(tDualPoint *const *corner, double volume);
// The same over the corners' x, y, z triples (a reader that keeps the
// coordinates apart from the points).
double DualElem_HeldVolumeAt(const double *const *at, double volume);
// DualMesh_AddElemSorted for a volume already held (DualElem_HeldVolume),
// as a reader that measures its elements on other threads gives it.
tDualElem *DualMesh_AddElemMeasured(tDualMesh *mesh, tDualPoint *const *corner, double volume,
                                    const double grad[4][3]);
// Volume and shape-function gradients of the tetrahedron over four x, y, z
// triples (in the element's corner order), as every element holds them.
void DualElem_Geometry(const double *const *corner, double *volume, double grad[4][3]);
void DualMesh_UnlinkElem(tDualMesh *mesh, tDualElem *elem);
void DualMesh_RemoveElem(tDualMesh *mesh, tDualElem *elem);
// Flat elements: volume not above DUAL_FLAT_PRECISION * S * L^2, with L the
// longest edge and S the largest corner coordinate in absolute value (or L
// when larger). The chain writes coordinates with 10 significant digits
// (.node, .dmsh), so four coplanar centroids reach TetGen and the dual mesh
// out of plane by up to 5e-11 S each; moving a corner by d changes the
// volume by at most d times a third of the opposite face, so such an
// element keeps a volume of up to 5e-11 S L^2 (and double rounding adds
// 2e-16 S L^2). The threshold is twenty times that bound: an element below
// it is flat within the precision of its files. TetGen makes such elements
// between coplanar centroids of lattices whose spacing is no binary
// fraction: on a 12^3 cube (S / L about 25) 10,608 of them have
// volume / L^3 below 1e-10 and 3,150 more lie between 1.4e-10 and 1e-9,
// while its real elements have 1e-3 and more (a regular one 0.118). Flat
// elements have gradients too large for any explicit step and take no part
// in the viscous step: their volume is held as 0 (so a step tells them by
// their volume alone), the gradients as computed.
#define DUAL_FLAT_PRECISION 1e-9
// 1 when the element is flat (also for repeated or non-finite corners).
int DualElem_IsFlat(const tDualElem *elem);
// Number of flat elements in the mesh (0 for none).
uint32_t DualMesh_CountFlat(const tDualMesh *mesh);
// Prints "Flat tetrahedra (left out of the viscous step): N\n" for the
// mesh.
void DualMesh_ReportFlat(const tDualMesh *mesh);

// The points by number, as a new pool table (number k at index k - 1, the
// oldest point first), or none when memory runs out or there are none.
tDualPoint **DualMesh_PointTable(const tDualMesh *mesh);
// Reads a .dmsh; none on failure (error line "Error (DualMesh_Read): ...").
tDualMesh *DualMesh_Read(FILE *file);
// The same; with threads of 2 or more the records' numbers are converted on
// a second thread while this one builds the mesh (same mesh, messages and
// stream position).
tDualMesh *DualMesh_ReadWith(FILE *file, int threads);
// The same; with a team of two or more workers the records' numbers are
// converted by the team, a window of the file at a time (tokenteam.h: the
// same mesh, messages and stream position), else as DualMesh_ReadWith.
tDualMesh *DualMesh_ReadOn(FILE *file, int threads, tWorkers *workers);
// Writes the mesh as .dmsh; 1, or 0 with nothing written without mesh or
// file or when memory for the point numbering runs out (a mesh without
// points writes nothing and gives 1).
int DualMesh_Write(tDualMesh *mesh, FILE *file);
// The same, keeping the records written in kept (reserved for the mesh's
// counts, dmshbin.h) as the text reader will take them back, for the
// binary companion; 0 with nothing written when kept has other counts.
int DualMesh_WriteKeeping(tDualMesh *mesh, FILE *file, struct tDmshRecords *kept);
// Reads TetGen .node/.ele output; none on failure.
tDualMesh *DualMesh_ReadTetGen(FILE *node, FILE *ele);

#if MESHCORE_DUAL_EXTENDED
// Element i (0 <= i < VolBallNum) of a point's ball, in creation order.
tDualElem *DualPoint_BallElem(const tDualPoint *point, uint32_t i);
#endif

// Averaging records and their lists (no console output).
tAvgIndex *AvgInfo_AddIndex(tAvgInfo *info, int32_t index);   // at the front
void AvgInfo_RemoveIndex(tAvgInfo *info, tAvgIndex *entry);
int AvgInfo_HasIndex(const tAvgInfo *info, int32_t index);
int AvgInfo_Count(const tAvgInfo *info);
tAvgInfo *DualMesh_FindAvgInfo(tDualMesh *mesh, const tDualPoint *point);
void DualMesh_RemoveAvgInfo(tDualMesh *mesh, tAvgInfo *info);

#endif
