// vtkdump's job on a rebuilt run: its arguments after the configuration
// are the output file and, optionally, solution files.
//
// - "out.vtu" alone: the exported solution of the configuration (entry 8)
//   into out.vtu (tetrahedra with point and cell data) and
//   out.boundary.vtu (the boundary faces).
// - "out.vtu s1 s2 ...": each solution into out.<i>.vtu and
//   out.<i>.boundary.vtu (i from 0, in argument order), and the collections
//   out.pvd and out.boundary.pvd with each file's physical time, which the
//   solution's name gives: flowrun names its snapshots "<outPath><time>",
//   so the name (without its folder) must be the name of entry 8 followed
//   by a number. Every name is checked, and every file opened once, before
//   anything is written; then every result name is checked against every
//   input (the solutions among them): none may write over one.
// The stem "out" is the output name without a final ".vtu". Then, for the
// last solution, one line per side: the pressure force on it (vtkmesh.h).
#ifndef VTKSERIES_H
#define VTKSERIES_H

#include <string>
#include <vector>

#include "export_load.h"

// Runs the job (args[0] the output file, args[1 ..] the solutions); its exit
// status: EXPORT_OK, EXPORT_ARGS for a solution name without a time,
// EXPORT_CONFIG for a result that would write over an input,
// EXPORT_FILE for a file that cannot be opened, created or written,
// EXPORT_MESH for a solution that does not fit the mesh, EXPORT_SETUP when
// memory runs out; each after its message.
int VtkSeries_Write(tExport *state, int nArgs, char **args);
// The names of the files the job writes for its arguments (args[0] the
// output file, then the solutions), appended to *names.
void VtkSeries_Results(const char *configPath, int nArgs, char **args,
                       std::vector<std::string> *names);
// The physical time in a snapshot's name: the text after outPath's name
// (both without their folders) when it is a plain decimal number, or none.
const char *VtkSeries_TimeOf(const char *solution, const char *outPath);

#endif
