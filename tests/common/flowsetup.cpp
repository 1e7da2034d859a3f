// Flows of the tests and benchmarks (see flowsetup.h).
#include "flowsetup.h"

#include <cstdio>
#include <string>

#include "gmshgrid.h"
#include "runprog.h"

tMesh *Test_GmshChannel(double lc, const std::string &dir) {
  char geo[1024];
  snprintf(geo, sizeof geo,
           "lc = %.17g;\nPoint(1) = {0, 0, 0, lc}; Point(2) = {1, 0, 0, lc};\n"
           "Point(3) = {1, 0.05, 0, lc}; Point(4) = {0, 0.05, 0, lc};\n"
           "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
           "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
           "out[] = Extrude {0, 0, 0.05} { Surface{1}; };\n"
           "Physical Surface(\"left\", 1) = {out[5]};\nPhysical Surface(\"right\", 2) = {out[3]};\n"
           "Physical Surface(\"walls\", 3) = {1, out[0], out[2], out[4]};\n"
           "Physical Volume(\"gas\", 1) = {out[1]};\n",
           lc);
  Test_WriteFile(dir + "/channel.geo", geo);
  return Test_GmshMesh(dir, "channel.geo", {"-format", "msh22"});
}

tBoundSide *Test_ShockTube(tMesh *m, const tRiemannState &left, const tRiemannState &right,
                           double x0, double kappa) {
  m->kappa = kappa;
  for (tVolElem *e = m->firstVol; e; e = e->next) {
    double x = 0.25 * (e->vertex[0]->x + e->vertex[1]->x + e->vertex[2]->x + e->vertex[3]->x);
    const tRiemannState &w = x < x0 ? left : right;
    e->rho = w.rho, e->v1 = w.u, e->v2 = e->v3 = 0, e->p = w.p;
  }
  tBoundSide *sides = Sides_Create(m);
  if (!sides) return nullptr;
  Sides_SetOutlet(sides, 1, left.rho, left.u, 0, 0, left.p, 0, kappa);
  Sides_SetOutlet(sides, 2, right.rho, right.u, 0, 0, right.p, 0, kappa);
  return sides;
}

tBoundSide *Test_RampFlow(tMesh *m) {
  Mesh_SetInitialState(m, 1.4, 2, 0, 0, 1, 1.4);
  tBoundSide *sides = Sides_Create(m);
  if (!sides) return nullptr;
  Sides_SetInlet(sides, 1, 1.4, 2, 0, 0, 1, 1, 1.4);
  Sides_SetOutlet(sides, 2, 1.4, 2, 0, 0, 1, 0, 1.4);
  return sides;
}

double Test_Pressure(const double *q, double kappa) {
  return (q[4] - 0.5 * (q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) / q[0]) * (kappa - 1);
}

void Test_Centroid(const tVolElem *e, double *c) {
  for (int a = 0; a < 3; a++) c[a] = 0;
  for (int k = 0; k < 4; k++)
    for (int a = 0; a < 3; a++) c[a] += 0.25 * (&e->vertex[k]->x)[a];
}
