// The keyed case file: the configuration of flowrun and the exporters as
// "key = value" lines in sections, any order, with comments, for users who
// come from the other solvers; the positional file (config.h) stays as it
// is. A file is keyed when its first line is "flowchain case 1" (the format
// and its version); flowrun and every exporter accept either form wherever
// a configuration is taken, told apart by that line.
//
//   flowchain case 1
//   # the Mach 2 ramp
//   [files]
//   grid = ramp.grid
//   dual = ramp.dmsh
//   [free stream]
//   mach = 2
//   pressure = 101325       # Pa
//   temperature = 288.15    # K
//   [sides]
//   side inlet = inlet fixed
//
// A '#' starts a comment to the end of its line; blanks around keys, '='
// and values do not count. A key is one word, "side" takes the side's
// number or name after it ("side inlet", "side 3"). Values are strict: a
// number is the whole value (Token_ToReal), in the key's range. Every key is
// a row of the key table (casekeys.cpp: section, name, unit, default,
// reader, documented text), which also gives the guide its key table
// (Case_PrintKeys); a later key is one row and, where it needs one, its
// reader. Unknown sections and keys, a key given twice, a required key
// missing, a value that is not one of the key's, a number with trailing
// characters or out of range are refused with the file, the line, the key
// and the value seen. The reading holds everything in the standard
// containers (the heap), so the memory pool that the statistics report
// sees nothing of it; the programs make of it the records the positional
// readers make (flowrun's tRunSettings, the exporters' load).
//
// The case's meaning, once read (Case_Read checks it whole):
// - the free stream: Mach number, direction, pressure and temperature with
//   the gas constant and gamma of [gas] (rho = p / (R T), |v| = M sqrt(gamma
//   R T)), or density, velocity and pressure; it is the initial state
//   unless [initial] names a solution file, the state of the sides that
//   give none, and the reference of the force coefficients;
// - heat conduction: the positional file's heat.cond is the conductivity
//   over c_v (both physics put it on the gradient of the specific internal
//   energy e = c_v T, so that k grad T = (k / c_v) grad e); it is taken as
//   conductivity_cv, or from a Prandtl number as gamma * viscosity /
//   prandtl (k = mu c_p / Pr), or from a conductivity k as k (gamma - 1) / R;
// - sides named by their Gmsh physical name are looked up in the grid's
//   side-names file (sidenames.h).
#ifndef CONFIG_CASEFILE_H
#define CONFIG_CASEFILE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config.h"

#define CASE_HEADER "flowchain case 1"

// A side of the case: its entry as the positional file would hold it, or a
// wall (no entry: a side that no entry names is a wall).
enum { CASE_WALL = 255 };

struct tCaseSide {
  std::string name;    // as written after "side"
  int32_t side;        // its number
  uint8_t kind;        // a side kind of sides.h that an entry names, or CASE_WALL
  uint8_t fixed;       // 1 "fixed", 0 "physical"
  double state[5];     // rho, v1, v2, v3, p (the free stream's unless given; a
                       // moving wall its velocity in v1 to v3)
  double T = 0.0;      // a wall's temperature as p / rho (isothermal; moving: 0 adiabatic)
  double q = 0.0;      // a heat-flux wall's heat flux into the gas (W/m^2)
  int line;
};

// The side's entry as the positional file would hold it (next none).
tSideEntry Case_SideEntry(const tCaseSide &side);

// What the case says, in the positional file's terms where it has them.
struct tCase {
  std::string path;            // the case file
  std::string grid, dual;      // the meshes
  int32_t removeOuter;         // 1: remove the dual mesh's outer tetrahedra
  std::string initialSolution; // the initial state's .sol, or empty: the free stream
  uint8_t freeStream;          // a free stream is given
  uint8_t gammaGiven;          // [gas] gamma is given (an initial solution must have it)
  double rho, velocity[3], p;  // the free stream
  double kappa;                // gamma
  double rmi, heatCond;        // viscosity and conductivity over c_v
  std::string solution, convergence, statistics;  // "-": none
  double lInfStop, timeStop, snapStep;  // -1.0 when not given, as in the positional file
  int32_t maxSteps;            // 0: no step limit
  double residualDrop;         // orders of magnitude; 0: none
  uint8_t integrator;          // CONFIG_EULER ...
  tRunOptions options;
  double cfl;
  int32_t progressSteps;       // a console line every so many steps (0: by time)
  double progressSeconds;      // or every so many seconds of wall clock
  std::vector<tCaseSide> sides;  // file order
  std::vector<int32_t> forceSides;  // the sides whose forces are summed (none: no forces)
  std::string forceHistory;    // the force history file (CSV)
  int32_t forceEvery;          // a history line every so many steps (0: at every save)
  double refArea, refLength, refPoint[3], liftDirection[3];
  std::string sideNamesPath;   // the side-names file read, or empty
};

// 1 when the first line of the open file is a case file's ("flowchain
// case", any version); the file is read from its start again after the
// look (a stream that cannot seek is served from a copy of it, *file then
// being the copy). 0 for a positional file.
int Case_IsKeyed(FILE **file);
// Reads the case file at path (opened through inputfile.h) whole and
// checks it; CONFIG_OK with *c filled, or the exit code after its message:
// CONFIG_FILE (the file or its grid's side-names file cannot be opened),
// CONFIG_INVALID.
int Case_Read(const char *path, tCase *c);
// The case's force sides and reference as a tForceSpec (forcereport.h),
// from the pool; none when the case names no forces (or memory runs out:
// *noMemory 1).
struct tForceSpec *Case_ForceSpec(const tCase *c, int *noMemory);
// Writes the key table as the guide shows it (a Markdown table per section:
// key, unit, default, meaning).
void Case_PrintKeys(FILE *out);
// Writes a positional configuration's settings as a case file (the
// converter's job): the same run, bit for bit.
void Case_Write(FILE *out, const tCase *c);

#endif
