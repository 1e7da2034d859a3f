// What the .dmsh readers share (the text reader, dmshio.cpp, and the
// binary companion's, dmshbin.cpp): the console lines of a read, so that a
// dual mesh read either way prints exactly the same. For the dual layer's
// readers only.
#ifndef MESHCORE_DMSHREAD_H
#define MESHCORE_DMSHREAD_H

#include <cstdint>
#include <cstdio>

// The line that names the counts, and the start of the read's progress bar
// (n + m records).
void DmshRead_Announce(int32_t n, int32_t m);
// When cut is 1, the warning that the .dmsh open at file (n points, m
// elements) ends in its last number, as if cut there.
void DmshRead_WarnCut(FILE *file, int32_t n, int32_t m, int cut);

#endif
