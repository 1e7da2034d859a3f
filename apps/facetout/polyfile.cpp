// TetGen .poly writer (see polyfile.h). The console shows one progress line
// per point written; a facet corner missing from the structure (possible only
// after memory ran out) is written as point 0 and reported.
#include "polyfile.h"

#include "console.h"

// The count precedes the points, so the caller must know the total beforehand: surface points plus
// tetrahedra.
void Poly_WriteHeader(FILE *out, const char *gridName, unsigned nPoints) {
  fprintf(out, "# Body tvorene vrcholovymi body surfaceelementu a tezisti site ze souboru %s\n",
          gridName);
  fprintf(out, "# This file is now ready to be used by TETGEN\n");
  fprintf(out, "# https://wias-berlin.de/software/tetgen/\n");
  fprintf(out, "%d 3 \n", (int)nPoints);
}

// The number k is the entry's place in the list, and facets later refer to points by that place.
// The list must therefore stay unchanged until Poly_WriteFacets is done.
void Poly_WriteSurfacePoints(FILE *out, const tCE_CE *ce) {
  unsigned k = 0;
  for (const tCE_Item *e = ce->first; e; e = e->next) {
    k++;
    Console_Printf("\rAdding Surface points   %.0f%% \r", 100.0 * k / ce->count);
    fprintf(out, "%u\t%0.10g %0.10g %0.10g", k, e->x, e->y, e->z);
    fprintf(out, "\n");
  }
  Console_Printf("\n%u points made from surfacevertices added\n", ce->count);
}

// Continues the numbering of the surface points: with first = 8 the centroids start at 9.
unsigned Poly_WriteCentroids(FILE *out, const tMesh *mesh, unsigned first) {
  unsigned j = 0;
  for (const tVolElem *v = mesh->firstVol; v; v = v->next) {
    const tPoint *const *p = v->vertex;
    double x = (p[0]->x + p[1]->x + p[2]->x + p[3]->x) * 0.25;
    double y = (p[0]->y + p[1]->y + p[2]->y + p[3]->y) * 0.25;
    double z = (p[0]->z + p[1]->z + p[2]->z + p[3]->z) * 0.25;
    j++;
    Console_Printf("\rAdding Volume points  %.0f%% \r", 100.0 * j / mesh->nVol);
    fprintf(out, "%u\t%0.10g %0.10g %0.10g\n", first + j, x, y, z);
  }
  Console_Printf("\n%u points made from VolumeElements added \n", j);
  return j;
}

void Poly_WriteFacets(FILE *out, const tMesh *mesh, tCE_CE *ce) {
  fprintf(out, "%u 0", (unsigned)mesh->nSurf);
  unsigned f = 0;
  for (const tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    // Each facet is a single polygon; the number after the # is a comment for human readers.
    fprintf(out, "\n1 #%u\n", ++f);
    fprintf(out, "%u\t", 3u);
    for (int k = 0; k < 3; k++) {
      // Corners are looked up by coordinates, as the mesh points do not carry their number in this
      // file. Positions start at 1, which leaves 0 free to signal a miss.
      uint32_t number = CE_FindPosition(ce, t->vertex[k]->x, t->vertex[k]->y, t->vertex[k]->z);
      if (number == 0) Console_Printf("Error in structure tCE_CE\n");
      fprintf(out, "%u ", number);
    }
  }
  fprintf(out, "\n");
  fprintf(out, "\n0\n0\n");
}
