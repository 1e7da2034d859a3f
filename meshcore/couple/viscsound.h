// The viscous and heat-conduction step of the sound physics ("physics
// sound"): linear finite elements on the dual mesh as in the legacy step,
// scaled so that rmi is the dynamic viscosity and heat.cond the conductivity
// over c_v, conserving momentum up to the wall friction and energy exactly,
// with its own stable time-step limit.
//
// Per step, with the linked dual points holding their cells' states:
// 1. boundary pass: every boundary point (averaging record) takes the mean
//    density and specific internal energy eps of its averaging cells and
//    the velocity and temperature its rule says (boundrule.h: no-slip walls
//    0, a moving wall its velocity, an inlet the side's, outlet and far
//    field the mean, symmetry the mean less its normal part; eps the wall's
//    temperature where a side holds one); then SOUND_SWEEPS damped Jacobi
//    sweeps move eps (where no temperature is held; under a conductivity)
//    and the free velocity components (outlet, far field, symmetry; under a
//    viscosity) towards the values that make the point's own row of the
//    element sums vanish (a heat-flux wall's heat row: its heat over the
//    conductivity): a boundary point holds no gas, so no heat or force may
//    gather there, which is what an insulated wall, a symmetry plane and a
//    free outlet mean for the finite elements;
// 2. the velocities the stresses see are the least-squares reconstruction
//    at the cells (recon.h, with the moving walls' velocities on their
//    faces) through a filter that takes the first-order flux's grid-scale
//    pattern out and keeps smooth fields (soundfilter.h), not the raw cell
//    values;
// 3. element loop over the non-flat elements (near-flat ones in groups:
//    soundgroups.h): velocity gradient D, stress
//    tau = mu_E (D + D^T) - 2/3 mu_E div D (mu_E = rmi + the mean muExtra
//    of its corners, one value per element; under Sutherland's law the
//    law's at the mean of its corners' temperatures), eps gradient G, mean
//    corner velocity vbar; corner i gathers the force V tau g_i and the
//    energy V g_i . (tau vbar) + heat.cond_E V g_i . G (heat.cond_E: the
//    constant, or kappa mu_E / Pr from the Prandtl number). The four
//    gradients sum to zero, so every element's contributions sum to zero
//    over its corners;
// 4. the rows of the boundary points go in equal shares to their averaging
//    cells: the energy (the friction's work stays in the gas) less what
//    crosses the boundary there: the heat of a row that holds eps (the
//    wall's reaction: its heat part, from a pass over the elements with a
//    boundary corner), the heat a heat-flux wall lets in (a third of the
//    area of each of its triangles at the point, times its heat flux: the
//    gas gains it), and a moving wall's work (its velocity times the force
//    its row holds, which is the momentum the gas gains from it: the step
//    stays Galilean invariant, the dissipation heats the gas near a moving
//    wall as near one at rest); the force only in the free directions
//    (none at a no-slip wall or inlet: that is the friction; the
//    tangential part at a symmetry side; all at an outlet or far field);
// 5. each cell's force is spread by the transpose of the filtered
//    reconstruction, and cell j changes by -dt (force, energy) / V_j (its own volume), so
//    the total energy changes by exactly what crosses the walls (nothing
//    where none holds a temperature, a heat flux or a velocity) and the
//    momentum up to what walls and inlets take (their rows and their
//    ghosts' share) and the normal part at symmetry sides.
// The time limit is the explicit limit of this operator, dt_visc = cfl * 2 *
// min rho / (1.25 max(mu lambda_force, heat.cond lambda_heat)), with the
// largest eigenvalues lambda of the force and heat operators per unit
// coefficient and density (volume-weighted), from 8 Lanczos steps of each
// at set-up, the two recurrences sharing every application of the operator
// (it acts on the velocities and on eps apart: soundrate.h). They approach
// it from below: 0.96-0.998 of the force operator's limit and 0.994-1.000
// of the heat operator's on lattices and Gmsh meshes, against a power
// iteration (or 60 Lanczos steps) run to the limit (12 steps each from one
// rough field, the estimate before, gave 0.957 and 0.964 of the force
// operator's on a lattice of 10^5 cells and a Gmsh duct, in 24
// applications); the 1.25 covers that and the slight asymmetry of the
// sweeps. A Gershgorin bound per point
// (with the element-wise absolute entries and the reconstruction's absolute
// weights) is safe too, but 20 to 30 times below the limit measured on a
// lattice; this one is a factor 1.5 to 2 below it. Its time is the -p
// phase "sound: time limit". Under Sutherland's law
// mu and heat.cond are those of the largest temperature of the cells, the
// held wall temperatures and the boundary points' last values, found with
// the smallest density in one pass over the cells at every step (under a
// solver link both over every part): the operator is a sum of element
// operators, each positive semi-definite and scaled by its own
// coefficient, so it lies below the largest coefficient times the unit
// operator whose eigenvalue was estimated, and the law rises with the
// temperature.
//
// The element walk: the elements taking part alone by their smallest
// corner's rank (those of one rank in list order), so that it reads the
// point tables in rank order and its own table of gradients and volumes in
// order (TetGen's order jumps about the point tables: walked in it, or by
// rank with the dual mesh's records where TetGen left them, the step takes
// 1.3-1.4 times as long at 10^6 cells). Each point's sums come in that order
// for any team. Without a viscosity (rmi, muExtra or Sutherland's law) and
// heat.cond the step changes nothing and its set-up builds only what the
// boundary rows' means and the transfers read.
//
// Sizes: per solver cell 96 bytes of reconstruction, about 88 of the
// filter's and 68 of tables (24 more beside moving walls); per dual point
// (by rank) 68 bytes; per element taking part 104 bytes (corner ranks, mean
// muExtra, gradients of three corners and volume; 8 or 16 more under
// Sutherland's law: soundlaw.h); per boundary point a row of 120 bytes (8
// more under walls that hold a temperature, 8 more under heat-flux walls);
// the estimate borrows 96 bytes per cell at set-up; local time steps take
// 48 bytes per cell more (weights, limits, the start state's sums) and
// borrow 96 again for their estimate. Outside the pool, the
// walks' tables: 16 bytes per element with a boundary corner, 8 per point
// that is neither linked nor on the boundary, and the parts of the element
// and sweep walks when shared out. Nothing is allocated per step. Without
// a coefficient: the 68 bytes per cell and point and the rows alone.
#ifndef MESHCORE_VISCSOUND_H
#define MESHCORE_VISCSOUND_H

#include "dualmesh.h"
#include "gaslaw.h"
#include "solver.h"
#include "workers.h"

// The step's tables (private/soundtables.h: only this layer reads them).
struct tViscousSound;

// The step's reach in hops of the graph of cells (faces), dual points
// (elements), a cell and its linked point, a boundary point and its
// averaging cells: for an own cell it reads the filtered reconstruction's
// transpose over five face layers (soundfilter.h), their points' element
// sums, the rows sharing into them, three sweeps of the boundary rows, and
// the filtered reconstruction of the corners over five more face layers,
// sixteen hops at most, and two more where a group of near-flat elements
// (soundgroups.h) reaches two elements beyond an own point's (a part of a
// run over processes holds everything within this many).
enum { SOUND_HALO_HOPS = 19 };

// The sound step's tables for a coupled dual mesh and its solver, with rmi
// and heat.cond (and the points' muExtra as they are now); none without
// either or when memory runs out (error line of the pool, everything given
// back).
tViscousSound *ViscousSound_Create(tDualMesh *dual, tSolver *solver, double rmi,
                                   double heatCond);
// The same with the time limit's estimate run on workers (none: serial; the
// same bits for any team); the tables keep no team.
tViscousSound *ViscousSound_CreateWith(tDualMesh *dual, tSolver *solver, double rmi,
                                       double heatCond, tWorkers *workers);
// The tables alone, under the gas law (none: the constants rmi and
// heat.cond), without the time limit's estimate: the boundary values are
// right, the time limit is 0 (none) until the estimates are set (a part of
// a run takes the whole run's: viscstep.h).
tViscousSound *ViscousSound_CreateTables(tDualMesh *dual, tSolver *solver, double rmi,
                                         double heatCond, const tGasLaw *law);
// The time limit's estimate of tables made so, on workers (none: serial;
// the same bits for any team); 0 when memory runs out.
int ViscousSound_Estimate(tViscousSound *sound, tWorkers *workers);
void ViscousSound_Free(tViscousSound *sound);
// Runs the element loop on the workers from now on (none: serial), the
// same bits for any team.
void ViscousSound_SetWorkers(tViscousSound *sound, tWorkers *workers);
// The explicit limit of the step for the cells' current densities (and
// under Sutherland's law their temperatures), times the solver's cfl; 0
// when there is none (no viscosity, no heat conduction).
double ViscousSound_TimeLimit(const tViscousSound *sound);
// Step 1 alone (the boundary values; the exporters show them): density,
// velocity and energy of every boundary point, from the linked points'
// states.
void ViscousSound_SetBoundaryPoints(tViscousSound *sound);
// One step of size dt on the linked points (their cells' states must be on
// them: DualMesh_FromSolver; DualMesh_ToSolver takes the result back).
void ViscousSound_Step(tViscousSound *sound, double dt);

// Local time steps (the solver's localDt, steady runs). The step then takes
// the sums of the state before the inviscid step (ViscousSound_BeforeLocal)
// and applies them after it, every cell at its own step: the two parts
// together are the forward Euler step of their sum, whose steady state is
// the one where the inviscid and the viscous sums cancel, whatever the
// steps (after the inviscid step the viscous sums would differ from the
// start state's by the operator times the inviscid increment, a share of
// the steady state that grows with each cell's step). Each cell's step is
// bounded by its own explicit limit, cfl 2 rho_j w_j / (1.25 rate_w)
// (soundrate.h: the weights and their largest eigenvalues, from the same 8
// shared Lanczos steps as the time limit's, in the inner product weighted
// by V / W), which the solver adds to its CFL step's rate (solver.h:
// localLimit); rate_w takes the coefficients as the time limit does (under
// Sutherland's law the largest of the field as it is, at every step).
// Estimates the weights and their eigenvalues on workers (none: serial;
// the same bits for any team) and hangs the limits on the solver; 0 when
// memory runs out.
int ViscousSound_UseLocalSteps(tViscousSound *sound, tWorkers *workers);
// Before the inviscid step, with the cells' states on their linked points:
// the viscous sums of that state and every cell's limit for its density.
void ViscousSound_BeforeLocal(tViscousSound *sound);

#endif
