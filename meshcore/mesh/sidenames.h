// The side-names file beside a .grid: the names of its boundary sides, as
// Gmsh's physical surfaces call them, so that a case file can say
// "side inlet = ..." and the viewers can show "inlet" for side 1.
//
// gmshimport writes it beside the .grid it writes ("ramp.grid" ->
// "ramp.sides": the grid's name with its extension replaced), the keyed
// case file and vtkdump read it. The file is text: the line "flowchain side
// names 1", then one line per named side, its number and its name (the rest
// of the line, blanks inside it kept, none at its ends), sides ascending,
// each number and each name once. A mesh without names has no such file.
// Sized for the few sides a mesh has; the table
// comes from the pool.
#ifndef MESHCORE_SIDENAMES_H
#define MESHCORE_SIDENAMES_H

#include <cstdint>
#include <cstdio>
#include <string>

#define SIDENAMES_HEADER "flowchain side names 1"

// The largest side number (that of the solver's side table) and name length.
enum { SIDENAMES_LARGEST = 100000, SIDENAMES_NAME_MAX = 200 };

struct tSideName {
  int32_t side;
  char *name;
};

struct tSideNames {
  tSideName *names;  // ascending side numbers
  int32_t n;
};

// The side-names file of a grid: gridPath with its extension replaced by
// ".sides".
std::string SideNames_PathOf(const char *gridPath);
// Writes the header and n lines "side name" (sides ascending, names without
// line ends); 1 when every write went through.
int SideNames_Write(FILE *file, const int32_t *sides, const char *const *names, int32_t n);
// Reads an open side-names file (path for messages); the table, or none
// after "Error (SideNames_Read): <path> line <n>: ..." naming what is wrong
// (another header, a line without a number and a name, a number out of
// 1..SIDES_LARGEST, sides not ascending, a name twice) or when memory runs
// out.
tSideNames *SideNames_Read(FILE *file, const char *path);
void SideNames_Free(tSideNames *names);
// The name of side, or none (also for no table).
const char *SideNames_Name(const tSideNames *names, int32_t side);
// The side called name, or 0 (also for no table).
int32_t SideNames_Side(const tSideNames *names, const char *name);

#endif
