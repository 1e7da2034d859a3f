// Tecplot finite-element point file of the dual mesh: the variables line,
// one zone of N points and E tetrahedra, N point lines (x, y, z, Mach
// number, density, pressure, each "%15g") and E lines of four 1-based point
// numbers.
//
// Points are numbered from 1 in the order in which a walk of the element
// list (front first, corners 0 to 3) meets them; a point that no listed
// element uses is neither numbered nor written. outNum and outDone start at
// 0 and are set here only, so each point is numbered and written once.
#ifndef TECPLOT_H
#define TECPLOT_H

#include <cstdio>

#include "dualmesh.h"
#include "export_load.h"

// Numbers the points and writes the whole file (which stays open); prints
// "Points info outputed.\n" after the point lines. Nothing without a dual
// mesh or file.
void Tecplot_Write(tDualMesh *dual, FILE *file, double kappa);
// Writes the point's line once (Mach number and pressure from q with
// kappa); a later call for the same point does nothing.
void Tecplot_WritePoint(tDualPoint *point, FILE *file, double kappa);
// The writer of the Tecplot exporters (tExporter): the state's dual mesh
// into out with the solution file's kappa; 0 (its writes are checked when
// out is closed).
int Tecplot_WriteExport(const tExport *state, FILE *out, const char *configPath);

#endif
