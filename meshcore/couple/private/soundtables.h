// The sound step's record (see viscsound.h for the step and the sizes):
// private to the coupling layer, whose sources and white-box tests alone
// have this folder on their include path. The programs hold the step
// through the viscous-step record (viscstep.h) and never read these fields;
// what a part of a run over processes needs of the whole run's record (the
// estimates, the held directions) goes through named calls there.
#ifndef MESHCORE_SOUNDTABLES_H
#define MESHCORE_SOUNDTABLES_H

#include <cstdint>

#include "dualmesh.h"
#include "recon.h"
#include "solver.h"
#include "viscflat.h"
#include "viscsound.h"
#include "workers.h"

enum { SOUND_SWEEPS = 3, SOUND_HEAT_SWEEPS = 12 };

#define SOUND_NO_RANK 0xffffffffu  // a cell without a linked point, a row without one

struct tSoundRow {       // one boundary dual point: its averaging record
  tAvgInfo *info;
  uint32_t rank;         // rank of its point
  int32_t n;             // entries of its averaging list (repeats count)
  const tBoundSide *side;  // its governing side (boundrule.h); none: a wall
  uint8_t kind;          // that side's kind (wall when none)
  uint8_t nHeld;         // velocity directions held: 3 at no-slip walls and inlets
  uint8_t holdsEps;      // 1: eps held at the temperature of side hot
  uint32_t hot;          // that side's number
  double held[3][3];     // orthonormal held directions (symmetry normals)
  double diag;           // sum over its non-flat elements of V |g|^2
};

// One element of the walk: the gradients of its corners 1 to 3 and its
// volume (corner 0's gradient is minus their sum, as the dual mesh's
// element computes it: DualElem_Geometry).
struct tSoundElem {
  double g[3][3];
  double volume;
};

struct tViscousSound {
  tDualMesh *dual;
  tSolver *solver;
  double mu, lambda;     // rmi, heat.cond (the Prandtl number's under a constant
                         // viscosity; under Sutherland's law their largest at set-up)
  double muMax;          // rmi + the largest muExtra (Sutherland: the largest mu
                         // of the start's temperatures + the largest muExtra)
  uint8_t sutherland;    // the elements' viscosity follows their temperature
  double suthScale, suthS;  // mu = suthScale T^(3/2) / (T + suthS) (gaslaw.h)
  double prandtlFactor;  // under Sutherland: kappa / Pr (lambda from mu), 0: lambda
  double muExtraMax;     // the largest muExtra of any point
  double *lawMuBase, *lawGroupMuBase;  // under Sutherland: the elements' and groups'
                         // own muExtra (muExtra then holds the law's on top)
  double *lawLambda, *lawGroupLambda;  // under Sutherland and a Prandtl number: their
                         // conductivities (soundlaw.h); none else
  double *heatIn;        // per row: heat let in per unit time (heat-flux walls), or none
  double *heatOut;       // per row: the heat a row that holds eps takes, or none
                         // (no row holds one)
  double (*wallV)[3];    // per row: the velocity a moving wall's row holds (its
                         // wall's less its parts along the normals of the symmetry
                         // sides at the point), or none (no moving side)
  tRecon *recon;
  tDualPoint **cellPoint;  // per solver cell: its linked dual point, or none
  uint32_t *cellRank;    // per solver cell: that point's rank (all ones: none)
  tSoundRow *rows;       // in averaging-record order
  int32_t nRows;
  int32_t *rowOfRank;    // per point rank: its row, or -1
  uint32_t nRanks;
  // The elements taking part alone, in the walk's order: by their smallest
  // corner's rank, those of one rank in list order (soundsetup.cpp).
  tSoundElem *elem;      // per element: its gradients and volume
  uint32_t (*corners)[4];  // per element: its corners' ranks
  double *muExtra;       // per element: the mean muExtra of its corners
  uint32_t nActive;
  uint32_t *edge;        // the elements (walk indices, ascending) with a boundary corner
  uint32_t nEdge;
  // Groups of near-flat elements (soundgroups.h), by group: the run of its
  // corners in groupCorner, groupVg (the members' sums of V grad) and
  // groupWeight (each corner's share of the mean velocity); its volume and
  // mean muExtra.
  uint32_t nGroups;
  uint32_t *groupFrom;
  uint32_t *groupCorner;
  double (*groupVg)[3];
  double *groupWeight;
  double *groupVolume;
  double *groupMuExtra;
  uint8_t *elemAlone;    // per element not flat (list order): 1 when it takes part alone
  uint32_t nCandidates;
  double relax;          // damping of the boundary sweeps
  double (*field)[4];    // per point rank: the velocity the stresses see, eps
  double (*sum)[4];      // per point rank: force and energy sums
  double (*cellIn)[3];   // per cell: velocity in, force before the scatter
  double (*cellOut)[3];  // per cell: work table, the force at the end
  double *cellEps;       // per cell: eps
  uint32_t *filterStart;   // per cell + 1: its run of filterFrom (soundfilter.h)
  uint32_t *filterFrom;    // the cells whose reconstruction reads it, itself among them
  double *filterWeight;    // and their weights of it (its own: recon's self)
  double (*filterWork)[3], (*filterWork2)[3];  // per cell: the filter's passes
  double (*filterBias)[3];  // per cell: the moving walls' share c of the filtered
                           // field F(R) v + c, or none (no moving side)
  double rateMomentum;   // largest eigenvalue of the force operator per unit
                         // viscosity and density
  double rateHeat;       // the same of the heat operator per unit conductivity
  void *implicit;        // the implicit step's tables (soundimplicit.h), or none
  // Under local time steps (the explicit step; soundrate.h): per cell its
  // weight w_j = V_j / S_j, the largest eigenvalues of the operators
  // weighted by it, its own limit for the current densities, and the force
  // and energy sums of the state before the inviscid step.
  double *localWeight;
  double rateLocalMomentum, rateLocalHeat;
  double *localLimit;
  double (*pending)[4];
  tViscFlat *flat;       // over corners: the element loop's parts
  tWorkers *workers;     // the team of the element loop, or none
  // Outside the pool (the run's reported memory stays what it was):
  tDualPoint **others;   // the points neither linked nor on the boundary
  uint32_t nOthers;
  uint32_t (*edgeCorner)[4];  // per edge element (edge order): its corner ranks
  tViscFlat *edgeFlat;   // over those: the sweeps' parts
};

#endif
