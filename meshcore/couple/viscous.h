// Viscous stresses and heat conduction on the dual mesh: an explicit linear
// finite-element step with values at the dual points, gradients constant per
// dual element, contributions gathered at the corners and divided by the
// points' dual volumes.
#ifndef MESHCORE_VISCOUS_H
#define MESHCORE_VISCOUS_H

#include "dualmesh.h"
#include "solver.h"
#include "viscflat.h"
#include "workers.h"

// Boundary pass: density, energy and velocity of every point with an
// averaging record.
void Viscous_SetBoundaryPoints(tDualMesh *dual, tSolver *solver);
// Boundary pass, then one explicit update of the linked points.
// (The literal walk over the lists: the oracle of the tables below.)
void Viscous_Step(tDualMesh *dual, tSolver *solver, double rmi, double heatCond, double dt);

// The same step on flat tables by rank, shared out to a team: the element
// table (viscflat.h), and per point rank its record, whether it is linked
// or an element corner, its muExtra, the velocity and eps the elements see
// and its sums. The sums into each point run in list order and the density
// check precedes the walk, so every bit and message is Viscous_Step's for
// any team. Sizes: 81 bytes per rank and the element table with a byte
// per element, outside the memory pool (see workers.h).
struct tViscousPoint {  // one cache line per rank: what an element reads and adds
  double field[4];       // velocity, eps
  double acc[4];         // momentum x, y, z and energy sums
};

struct tViscousTables {
  uint32_t nRanks;
  tViscFlat *flat;
  tDualPoint **point;   // per rank: its point, or none
  uint8_t *flags;       // per rank: element corner 1, linked 2, a muExtra other than +0 4
  double *muExtra;      // per rank
  tViscousPoint *at;    // per rank, 64-byte aligned
  uint8_t *adds;        // per element of flat: bit i its corner i is linked, bit 4 + i
                        // linked with a muExtra (what the walk adds into, without flags)
  tAvgInfo **record;    // the averaging records with a point, in list order
  uint32_t nRecords;
  int recordsShared;    // 1: each record has a point of its own and averaging elements, so
                        // the team may do the boundary pass (no message can be due)
};

// The tables of dual (its points' links and muExtra as they are now),
// shared out into parts; none without a mesh, when a linked point has dualV
// 0 (the list walk reports it) or memory runs out (after a warning line:
// the list walk serves instead).
tViscousTables *Viscous_CreateTables(tDualMesh *dual, int parts);
void Viscous_FreeTables(tViscousTables *tables);
// Viscous_Step on the tables of dual, run by the workers (none: serial);
// nothing without tables, mesh or solver.
void Viscous_StepTables(tViscousTables *tables, tDualMesh *dual, tSolver *solver, double rmi,
                        double heatCond, double dt, tWorkers *workers);
// DualMesh_FromSolver, Viscous_StepTables and DualMesh_ToSolver in one, with
// the transfers done in the step's passes over the ranks (two passes over
// the points fewer): the same bits and messages, for a dual mesh whose
// linked points each have a cell of their own (DualMesh_LinksUnique).
void Viscous_StepCoupled(tViscousTables *tables, tDualMesh *dual, tSolver *solver, double rmi,
                         double heatCond, double dt, tWorkers *workers);

#endif
