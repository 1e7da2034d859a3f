// One process's part of a run decomposed over processes: its own cells
// (a partition of the solver cells), the halo cells it reads, the faces and
// dual elements it computes and the lists of the halo exchange.
//
// The part keeps the global orders: its cells, faces, dual points, dual
// elements and averaging records are those of the whole run that it needs,
// each list in the order of the whole run's list. So the unchanged serial
// kernels, run on the part's local solver and dual mesh, add up every own
// cell's face fluxes and every own dual point's element sums in the serial
// order and give each own cell and point the bits of the serial run:
// - faces: every face with an own cell on either side;
// - dual points: the own points (linked to an own cell; a boundary point
//   goes with the owner of its first averaging cell) and every corner of a
//   local element; dual elements: every element with an own corner;
// - cells: the own cells, their face neighbours to the given depth, the
//   cells linked to the local dual points and the averaging cells of the
//   local boundary points. Halo cells carry their own invVol and waveScale
//   (the limiter's and the implicit step's neighbours read them); their
//   partial flux balance moves neither the residual norm nor the time step,
//   which count the own cells alone (solver->counted), and their states
//   come from their owners after every change.
// Sizes: about 0.6 KB per local cell (the dual points and faces dominate;
// an element is its corners alone); a halo of one face layer adds the cut's
// cells on each side.
//
// The plan finds each part's sets from the part outward (its own cells,
// the elements and faces that touch them, a walk of the halo's layers),
// never by a scan of the whole run per part: its time and memory grow with
// the run once and with the halo, not with the parts times the run (at
// 10^6 cells 14 parts took 8.5 s by scans). tests/flowrun/partplain.h
// keeps the scans as the oracle: both give the same parts, byte for byte.
#ifndef FLOWRUN_PART_H
#define FLOWRUN_PART_H

#include <cstdint>
#include <vector>

#include "dualmesh.h"
#include "solver.h"
#include "viscstep.h"

struct tPartPoint {
  int32_t solverElem;  // local cell index, or the global value when not linked
  uint8_t owned;
  double x, y, z, q[5], muExtra, dualV;
  uint32_t global;     // position in the whole run's point list (front 0)
};

struct tPartElem {    // its volume and gradients follow from its corners (DualElem_Geometry)
  uint32_t corner[4];  // local point indices
};

struct tPartAvg {
  uint32_t point;      // local point index
  uint32_t bcSide;
  int32_t nSides;
  uint32_t first, count;  // its indices: avgIndex[first .. first + count), list order
};

// What a part read from a part file needs to write its share of the whole
// run's files without a gather (partfile.h); empty in a part that the first
// process builds and sends.
struct tPartElemOut {     // an element whose first corner is an own point
  uint32_t elem;          // local element index
  uint32_t kept;          // which of its faces the .mesh keeps (Medit_KeptFaces)
  uint64_t at;            // its place in the whole run's element list (front 0)
  uint64_t firstKept;     // kept triangles of the .mesh before its first
};

struct tPartTotals {      // the whole run's counts
  uint64_t cells, points, elems, kept;  // kept: triangles of the .mesh
};

struct tPartHead {        // the whole run's solver scalars (what travels: no pointer)
  uint32_t nBoundTri, maxSide;
  double cfl, kappa, kappaTerm;
  double time, target, dt, lInf, dtLimit;
};

struct tPart {
  int32_t rank, parts;
  tPartHead head;
  std::vector<tBoundSide> sides;     // the whole run's side table
  std::vector<uint32_t> cellGlobal;  // per local cell: its global index (ascending)
  std::vector<uint8_t> cellOwned;
  std::vector<double> cellData;      // 7 per cell: state, invVol, waveScale
  std::vector<tFace> faces;          // local cell indices, global face order
  std::vector<tPartPoint> points;    // global point list order
  std::vector<tPartElem> elems;      // global element list order
  std::vector<tPartAvg> avgs;        // global record list order
  std::vector<int32_t> avgIndex;     // local cell indices
  std::vector<uint32_t> sendFrom, send;  // parts + 1 / local cells sent to each part
  std::vector<uint32_t> recvFrom, recv;  // parts + 1 / local cells received from each
  // A viscous step with a wide halo only (empty otherwise):
  std::vector<double> cellCorners;   // 12 per cell: its tetrahedron's corners
  // A physics that holds directions only (empty otherwise):
  std::vector<tViscHeld> held;       // per record: the whole run's row's directions
  tViscShared shared;                // the whole run's estimates
  // A part of a part file only (empty otherwise):
  std::vector<tPartElemOut> elemOut; // the elements it writes, global order
  std::vector<double> corners;       // 12 per own cell: its tetrahedron (views, blow-up)
  tPartTotals totals = {0, 0, 0, 0};
};

// The parts of every process for the given cell owners (0 .. parts - 1,
// one per solver cell), with depth face layers of halo (1 or more), built
// from the coupled whole run. With the whole run's viscous step (none: a
// step of no reach beyond its points' elements) the parts carry its
// estimates and held directions, and where the step reaches further
// (ViscStep_HaloHops) the halo is its reach instead: every cell and point
// within that many hops, the faces and dual elements among them, and the
// cells' corners. Empty when an argument is absent or an element's corner
// is not a point of the dual mesh.
std::vector<tPart> Part_BuildAll(const tSolver *solver, const tDualMesh *dual,
                                 const std::vector<int32_t> &owner, int parts, int depth,
                                 const tViscStep *visc = nullptr);
// The same one part at a time: the plan (the whole run numbered, every
// part's sets) is made once, and each part is built from it alone, so that
// the parts need not all be held at once. Part_Plan gives none where
// Part_BuildAll gives no parts; Part_Build takes a part number of the plan.
struct tPartPlan;
tPartPlan *Part_Plan(const tSolver *solver, const tDualMesh *dual,
                     const std::vector<int32_t> &owner, int parts, int depth,
                     const tViscStep *visc = nullptr);
tPart Part_Build(const tPartPlan *plan, int part);
void Part_FreePlan(tPartPlan *plan);
// From now on the plan's parts carry what they need to write the whole
// run's files (elemOut, corners, totals), with kept[k] the kept faces of
// element k of the list (front 0; Medit_KeptFaces). The solver's cells must
// carry their tetrahedra.
void Part_PlanOutputs(tPartPlan *plan, const std::vector<uint8_t> &kept);
// The kept faces of the plan's elements as Medit_KeptFaces finds them (each
// triangle the first of its corners' set in the file), found on threads
// from the plan's numbers: each triangle is decided at its lowest corner,
// among the faces of that point's elements (the elements of every point,
// 4 bytes per corner, and a byte per triangle). false when an element has a
// repeated corner (its degenerate triangles follow the writer's own rule:
// take Medit_KeptFaces then).
bool Part_KeptFaces(const tPartPlan *plan, int threads, std::vector<uint8_t> *kept);
// The part as bytes, and back; Part_Unpack returns false (after an error
// line) for bytes that are not a whole part.
std::vector<char> Part_Pack(const tPart &part);
// The same bytes after those of out (room made once).
void Part_PackAppend(const tPart &part, std::vector<char> *out);
bool Part_Unpack(const char *bytes, size_t n, tPart *part);
// The local solver of a part (the whole run's scalars and side table, the
// part's cells and faces) with the given integrator; its elements carry no
// tetrahedron. None when memory runs out.
tSolver *Part_Solver(const tPart &part, tSolver_Integrator integrate);
// The local dual mesh of a part over its local solver; none when memory
// runs out.
tDualMesh *Part_Dual(const tPart &part);
// What the part's viscous step takes from the whole run (physics.h).
tViscGiven Part_Given(const tPart &part);

#endif
