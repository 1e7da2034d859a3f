// Tecplot point file writer (see tecplot.h).
//
// The squared Mach number s rho / (kappa p) is undefined when the pressure
// is 0 and negative when it is; both are reported and written as Mach 0.
// The message's first value is the speed, the square root of s.
#include "tecplot.h"

#include <cmath>

#include "console.h"

static int32_t numberPoints(tDualMesh *dual, int32_t *nElems) {
  int32_t counter = 0, e = 0;
  for (tDualElem *el = dual->elems; el; el = el->next, e++)
    for (int k = 0; k < 4; k++)
      if (el->corner[k]->outNum == 0) el->corner[k]->outNum = ++counter;
  *nElems = e;
  return counter;
}

void Tecplot_WritePoint(tDualPoint *point, FILE *file, double kappa) {
  if (!point || !file || point->outDone) return;
  const double *q = point->q;
  double s = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  double p = (q[4] - 0.5 * s * q[0]) * (kappa - 1);
  double m = s * q[0] / (kappa * p);
  double mach = 0.0;
  if (p != 0.0 && m >= 0.0) {
    mach = m > 0.0 ? sqrt(m) : 0.0;  // no "-0" for a zero speed at negative pressure
  } else {
    Console_Printf("Error, normv2*dpo->q[0]/(kappa*Press)<0\n ,\nnormv,kappa,dpo->q[0],Press: %f %f %f %f; setting Mach=0.\n",
                   sqrt(s), kappa, q[0], p);
  }
  fprintf(file, "%15g%15g%15g%15g%15g%15g\n", point->x, point->y, point->z, mach, q[0], p);
  point->outDone = 1;
}

void Tecplot_Write(tDualMesh *dual, FILE *file, double kappa) {
  if (!dual || !file) return;
  int32_t nElems;
  int32_t nPoints = numberPoints(dual, &nElems);
  fprintf(file, "Variables = \"x\",\"y\",\"z\",\"mach\",\"density\",\"press\"\n");
  fprintf(file, "ZONE N=%d,E=%d, F=FEPOINT, ET=TETRAHEDRON\n", (int)nPoints, (int)nElems);
  for (tDualElem *e = dual->elems; e; e = e->next)
    for (int k = 0; k < 4; k++) Tecplot_WritePoint(e->corner[k], file, kappa);
  Console_Printf("Points info outputed.\n");
  for (tDualElem *e = dual->elems; e; e = e->next)
    fprintf(file, "%d %d %d %d\n", (int)e->corner[0]->outNum, (int)e->corner[1]->outNum,
            (int)e->corner[2]->outNum, (int)e->corner[3]->outNum);
}

int Tecplot_WriteExport(const tExport *state, FILE *out, const char *) {
  Tecplot_Write(state->dual, out, state->kappa);
  return 0;
}
