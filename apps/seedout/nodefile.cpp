// TetGen .node writer (see nodefile.h). An entry left without side numbers
// (possible only after memory ran out) is written with marker 0, like a
// centroid.
#include "nodefile.h"

#include "console.h"

void Node_WriteHeader(FILE *out, const char *gridName, const char *nodeName, unsigned nPoints) {
  fprintf(out, "# Points were created by seedout.exe %s %s\n", gridName, nodeName);
  fprintf(out, "# This file is now ready to be used by TETGEN\n");
  fprintf(out, "# https://wias-berlin.de/software/tetgen/\n");
  // The fields are the point count, dimension 3, no attributes and one marker: 10 boundary
  // vertices and 40 centroids give "50 3 0 1". The count must equal the number of points the two
  // later calls write.
  fprintf(out, "%d 3 0 1\n", (int)nPoints);
}

static void writePoint(FILE *out, unsigned number, const tCE_Item *e, unsigned marker) {
  // Ten significant digits are kept, so 1/3 becomes 0.3333333333 and points differing only beyond
  // that print alike.
  fprintf(out, "%u         %0.10g %0.10g %0.10g %u ", number, e->x, e->y, e->z, marker);
  fprintf(out, "\n");
}

void Node_WriteSurfacePoints(FILE *out, const tCE_CE *boundary) {
  unsigned k = 0;
  for (const tCE_Item *e = boundary->first; e; e = e->next) {
    k++;
    Console_Printf("\rAdding Surface points  %.0f%% \r", 100.0 * k / boundary->count);
    writePoint(out, k, e, e->CSN ? (unsigned)e->CSN->surfnr : 0u);
  }
  Console_Printf("\n%u points made from surfacevertices added\n", boundary->count);
}

void Node_WriteCentroids(FILE *out, const tCE_CE *centroids, unsigned first) {
  unsigned j = 0;
  for (const tCE_Item *e = centroids->first; e; e = e->next) {
    j++;
    Console_Printf("\rAdding Volume points  %.0f%% \r", 100.0 * j / centroids->count);
    // The numbering runs on from the boundary points: with first = 10 the centroids are 11, 12 and
    // so on, with no gap.
    writePoint(out, first + j, e, 0u);
  }
  Console_Printf("\n%u points made from VolumeElements added\n", centroids->count);
}
