// Finite-volume solver: one tSolverElem per tetrahedron (conserved state,
// metrics, residual and stage stores), one tFace per face of the mesh.
//
// A closed tetrahedral mesh has 2 * nElems + nBoundTri / 2 faces; each
// interior face is stored once (built by the tetrahedron of higher storage
// rank, normal pointing out of its owner) and its flux is applied to both
// cells with opposite signs. The index of a solver element in elems (its
// rank order) is what dual points store in solverElem.
#ifndef MESHCORE_SOLVER_H
#define MESHCORE_SOLVER_H

#include <cstdint>
#include "mesh.h"
#include "sides.h"

struct tSolver;
struct tSolverTeam;  // team.h
struct tLinRecon;    // linrecon.h
struct tShockSwitch; // shockswitch.h
struct tImplicit;    // implicit.h

struct tSolverElem {  // what every pass of a step reads comes first
  tVolElem *elem;
  double state[5];    // conserved state
  double resid[5];    // flux balance / volume: d(state)/dt = -resid
  double invVol;      // 1 / volume
  double waveScale;   // largest face area / volume (sum of face areas / twice
                      // the volume after Solver_UseFaceSumScale)
  double stage1[5], stage2[5], stage3[5];  // the multi-stage integrators' only
};

struct tFace {
  double normal[3];   // unit, out of the owner
  double area;
  uint32_t owner;     // index in elems
  int32_t neighbour;  // index in elems; meaningful only when side is 0
  int32_t side;       // boundary side number, 0 for an interior face
};

typedef void (*tSolver_Flux)(const tSolver *solver, const double *left, const double *right,
                             const double *normal, double *flux);
typedef void (*tSolver_Integrator)(tSolver *solver);

// The other parts of a run whose cells are shared out over processes: the
// step takes its two largest values over every part and has the halo
// cells' states brought up to date before each later stage's right-hand
// side. None (the solver's link at set-up) in a run of one process.
struct tSolverLink {
  void *context;
  double (*largest)(void *context, double value);  // the largest value over every part
  void (*exchange)(void *context);                 // halo cells' states from their owners
};

struct tSolver {
  tMesh *mesh;
  uint32_t nElems;
  uint32_t nBoundTri;
  uint32_t maxSide;
  int32_t nFaces;
  double cfl;
  double kappa;
  double kappaTerm;   // kappa * (kappa - 1)
  tBoundSide *sides;
  tSolverElem *elems;
  tFace *faces;
  tSolver_Flux flux;
  tSolver_Integrator integrate;  // may be none
  double time;
  double target;      // time no step may pass; 1e20 at set-up
  double dt;
  double waveRate;    // the largest (c + |v|) * waveScale of the last step
  double lInf;        // residual norm of the last step; 1e20 at set-up
  double dtLimit;     // largest step allowed from outside (the viscous
                      // limit); 0 at set-up: none
  tLinRecon *linear;  // second-order face states (LinRecon_Attach); none at
                      // set-up: first order, the cells' states at the faces
  double *localDt;    // per cell: its own time step (scheme.h); none at set-up:
                      // dt for every cell
  const double *localLimit;  // per cell: a limit on its own step from outside (the
                             // viscous step's), taken with the CFL's step as
                             // 1 / (1 / dt_cfl + 1 / limit); none at set-up
  tShockSwitch *shock;  // HLLE next to strong shocks (ShockSwitch_Attach); none at
                        // set-up: the exact flux at every face
  tImplicit *implicit;  // the implicit step in place of the integrator's stages
                        // (Implicit_Attach); none at set-up: explicit steps
  const tSolverLink *link;  // the other parts of the run; none at set-up
  const uint8_t *counted;   // per cell: nonzero where its residual counts in the norms
                            // (a part of a run: its own cells); none at set-up: every cell
  uint8_t quiet;      // 1: a step prints no console line (a caller shows its
                      // own progress); 0 at set-up
  int32_t bounded;    // after a step: every state within the bounds below; 0 at set-up
};

// The bounds a step checks its new states against as it applies them (the
// viscous skip's, couple/viscskip.h): a density in [SOLVER_DENSITY_SMALL,
// SOLVER_STATE_LARGE], each momentum and the energy within
// SOLVER_STATE_LARGE in magnitude (a NaN is outside).
#define SOLVER_STATE_LARGE 1e30
#define SOLVER_DENSITY_SMALL 1e-30
// 1 when state q lies within those bounds.
inline int Solver_StateBounded(const double *q) {
  return q[0] >= SOLVER_DENSITY_SMALL && q[0] <= SOLVER_STATE_LARGE && q[1] >= -SOLVER_STATE_LARGE &&
         q[1] <= SOLVER_STATE_LARGE && q[2] >= -SOLVER_STATE_LARGE && q[2] <= SOLVER_STATE_LARGE &&
         q[3] >= -SOLVER_STATE_LARGE && q[3] <= SOLVER_STATE_LARGE && q[4] >= -SOLVER_STATE_LARGE &&
         q[4] <= SOLVER_STATE_LARGE;
}

// Set-up; none when the mesh or side table is absent, memory runs out, or
// the mesh does not fit its face count (error line "Error (Solver_Create)").
tSolver *Solver_Create(tMesh *mesh, tBoundSide *sides, double cfl, tSolver_Integrator integrator);

// Exact-Riemann Godunov flux of one face (kappa from the solver); nothing
// when an argument is absent.
void Solver_Flux(const tSolver *solver, const double *left, const double *right,
                 const double *normal, double *flux);
// HLLE flux of one face (hlle.cpp; kappa from the solver); nothing when an
// argument is absent.
void Solver_FluxHLLE(const tSolver *solver, const double *left, const double *right,
                     const double *normal, double *flux);
// The fluxes of n faces (face k: left[k], right[k], normal[k] into
// flux[k]), the same bits as n calls of Solver_Flux; faster, because the
// faces' iterations overlap.
void Solver_FluxBatch(const tSolver *solver, int n, const double *const *left,
                      const double *const *right, const double *const *normal,
                      double *const *flux);
// Adds the flux balance of every face into resid (zero on entry), then
// scales by invVol.
void Solver_Residual(tSolver *solver);
// Solver_Residual of the team's solver by the team's parts: the same bits.
void Solver_ResidualTeam(tSolverTeam *team);

// Bases the time step on the sum of each tetrahedron's face areas over twice
// its volume instead of its largest face over its volume: a bound for any
// tetrahedron that keeps the CFL number's meaning on a one-cell slab (the
// largest face is not one on the interior of 3-D meshes, where CFL 0.85
// of it is unstable). Nothing without a solver.
void Solver_UseFaceSumScale(tSolver *solver);

// One time step (CFL size, not above dtLimit when that is set, clipped to
// target), with its console line unless the solver is quiet.
void Solver_Step(tSolver *solver);
// Solver_Step of the team's solver with every pass over cells and faces
// shared out to the team (the integrators of this module only; any other
// runs on the calling thread): the same bits and console line.
void Solver_StepTeam(tSolverTeam *team);
void Solver_StepEuler(tSolver *solver);
void Solver_StepEulerCauchy(tSolver *solver);
void Solver_StepRK4(tSolver *solver);
// Writes rho, v, p of every solver element back into its tetrahedron.
void Solver_UpdateMesh(tSolver *solver);
// rho, v1, v2, v3, p of a conserved state with the solver's kappa, the bits
// Solver_UpdateMesh writes.
void Solver_Primitive(const tSolver *solver, const double *state, double *w);
// The reverse, as the set-up does it: kappa from the mesh and every
// element's conserved state from its tetrahedron (after a new .sol was read
// into the mesh); nothing without a solver.
void Solver_LoadMesh(tSolver *solver);

#endif
