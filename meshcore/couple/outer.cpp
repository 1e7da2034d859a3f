// Removal of outer tetrahedra (see outer.h): TetGen fills the convex hull,
// so a non-convex domain gets elements whose corners are all boundary
// points; an element whose corner pairs 0-1, 1-2 and 2-3 each share a side
// is one of them and is taken out. One walk over the element list, newest
// first; points and averaging records stay.
#include "outer.h"

#include <cstdio>

#include "console.h"
#include "outfile.h"
#include "couple.h"
#include "progress.h"

static const char *const reportName = "Removed tetrahedrons.tmp";
static const char *const dashes = "--------------------------------------------------\n";

static int isOuter(const tDualElem *e) {
  tDualPoint *const *c = e->corner;
  return SideCode_Shares(c[0], c[1]) && SideCode_Shares(c[1], c[2]) &&
         SideCode_Shares(c[2], c[3]);
}

static void writeEntry(FILE *report, const tDualElem *e, int number) {
  fprintf(report, "-#%i-------------------------------------------------\n", number);
  for (int i = 0; i < 4; i++) {
    const tDualPoint *p = e->corner[i];
    fprintf(report, " %0.6g %0.6g %0.6g %i\n", p->x, p->y, p->z, (int)p->solverElem);
  }
  fputs(dashes, report);
}

// Removes the outer elements, listing them in the report file when asked.
int DualMesh_RemoveOuter(tDualMesh *dual, int report) {
  if (!dual) return 1;
  tOutFile *out = nullptr;
  if (report) {
    OutFile_RemoveStale(reportName);
    out = OutFile_Open(reportName);
    if (!out) Console_Printf("Error: Can't create file '%s'\n", reportName);
  }
  FILE *file = out ? out->file : nullptr;
  Progress_Start("Removing tetrahedrons", (uint32_t)dual->nElems);
  if (file) {
    fputs("These are tetrahedrons removed from dual mesh:\n", file);
    fputs("Point (x,y,z) SolverElement\n", file);
    fputs(dashes, file);
  }
  int removed = 0;
  uint32_t walked = 0;
  for (tDualElem *e = dual->elems, *next; e; e = next) {
    next = e->next;
    if (isOuter(e)) {
      removed++;
      if (file) writeEntry(file, e, removed);
      DualMesh_RemoveElem(dual, e);
    }
    Progress_Update(++walked);
  }
  Progress_Finish();
  if (!out) return !report;
  int status = OutFile_Close(out);
  if (status) Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), reportName);
  return status == OUTFILE_OK;
}
