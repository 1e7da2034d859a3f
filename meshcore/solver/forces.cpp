// Forces on boundary sides (see forces.h).
#include "forces.h"

#include <cmath>
#include <cstring>

#include "geom.h"
#include "memory.h"

// Picks out the tetrahedron faces lying on wanted boundary sides, stores their geometry once, and
// turns the solver's current cell states into pressure and shear forces, moments and per-side
// totals. Forces_Faces must run first, and the sums then read its list without changing it. Each
// stored face refers to its cell by index, so the list serves later states of the same mesh but
// not another solver's cells. The caller owns the list and releases it with Forces_FreeFaces.
static int isBoundaryFace(const tVolElem *e, int l) { return e->boundary[l] && !e->neighbour[l]; }

// Without a wanted table every boundary face passes, whatever its side number. With one, the range
// test comes first so that wanted is never read outside 0 .. maxWanted.
static int taken(const tVolElem *e, int l, const uint8_t *wanted, int32_t maxWanted) {
  if (!isBoundaryFace(e, l)) return 0;
  int32_t side = e->boundary[l]->side;
  return !wanted || (side >= 0 && side <= maxWanted && wanted[side]);
}

// dir . ((b - a) x (c - a)).
static double turn(const double *a, const double *b, const double *c, const double *dir) {
  double u[3], w[3];
  for (int i = 0; i < 3; i++) u[i] = b[i] - a[i], w[i] = c[i] - a[i];
  return dir[0] * (u[1] * w[2] - u[2] * w[1]) + dir[1] * (u[2] * w[0] - u[0] * w[2]) +
         dir[2] * (u[0] * w[1] - u[1] * w[0]);
}

// Face l of cell k with its outward corners, area vector, centre and the
// distance of the cell's centroid.
static void makeFace(tForceFace *f, const tSolverElem *s, uint32_t k, int l) {
  const tVolElem *e = s->elem;
  const int *c = Mesh_FaceSlots[l];
  const double *a = &e->vertex[c[0]]->x, *b = &e->vertex[c[1]]->x, *d = &e->vertex[c[2]]->x;
  double n[3];
  Geom_FaceNormal(a, b, d, &e->vertex[3 - l]->x, n);
  double area = Geom_TriangleArea(a, b, d);
  // A negative turn means the slot order winds against the outward normal n; exchanging the last
  // two corners reverses the winding and keeps the same triangle.
  int swap = turn(a, b, d, n) < 0;
  f->cell = k;
  f->side = e->boundary[l]->side;
  f->corner[0] = e->vertex[c[0]]->rank;
  f->corner[1] = e->vertex[c[swap ? 2 : 1]]->rank;
  f->corner[2] = e->vertex[c[swap ? 1 : 2]]->rank;
  for (int i = 0; i < 3; i++) {
    f->area[i] = area * n[i];
    f->centre[i] = (a[i] + b[i] + d[i]) / 3.0;
  }
  double volume = s->invVol > 0 ? 1.0 / s->invVol : 0.0;
  // A tetrahedron's height over the face is 3 V / A and its centroid lies a quarter of that up,
  // hence 0.75 V / A. With V = 1/6 and A = 1/2 this gives 0.25.
  f->distance = area > 0 ? 0.75 * volume / area : 0.0;
}

// Counts first, then fills, with the same test in both passes, so the array has exactly the room
// needed.
tForceFaces *Forces_Faces(const tSolver *solver, const uint8_t *wanted, int32_t maxWanted) {
  if (!solver) return nullptr;
  uint32_t n = 0;
  for (uint32_t k = 0; k < solver->nElems; k++)
    for (int l = 0; l < 4; l++) n += taken(solver->elems[k].elem, l, wanted, maxWanted);
  tForceFaces *f = (tForceFaces *)Memory_Get(sizeof(tForceFaces));
  if (!f) return nullptr;
  // An empty selection still gets room for one face, so a null here means failure and not an empty
  // list.
  f->faces = (tForceFace *)Memory_Get((n ? n : 1) * sizeof(tForceFace));
  if (!f->faces) {
    Memory_Free(f);
    return nullptr;
  }
  f->n = 0;
  f->maxSide = 0;
  for (uint32_t k = 0; k < solver->nElems; k++)
    for (int l = 0; l < 4; l++) {
      if (!taken(solver->elems[k].elem, l, wanted, maxWanted)) continue;
      tForceFace *face = &f->faces[f->n++];
      makeFace(face, &solver->elems[k], k, l);
      if (face->side > f->maxSide) f->maxSide = face->side;
    }
  return f;
}

void Forces_FreeFaces(tForceFaces *f) {
  if (!f) return;
  Memory_Free(f->faces);
  Memory_Free(f);
}

// Internal energy per volume times kappa - 1. For q = (2, 4, 0, 0, 10) and kappa 1.4 the kinetic
// part is 4, so p = 6 * 0.4 = 2.4.
static double pressureOf(const tSolver *s, const double *q) {
  double m2 = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  return (q[4] - 0.5 * m2 / q[0]) * (s->kappa - 1);
}

// The shear force on a wall face: mu |A| u_t / d, u relative to the wall
// (a moving wall's velocity wall, else none: at rest).
static void shear(const tForceFace *f, const double *q, double mu, const double *wall,
                  double *out) {
  double a2 = f->area[0] * f->area[0] + f->area[1] * f->area[1] + f->area[2] * f->area[2];
  double area = sqrt(a2), u[3], un = 0;
  for (int i = 0; i < 3; i++)
    u[i] = q[1 + i] / q[0] - (wall ? wall[i] : 0.0), un += u[i] * f->area[i] / area;
  // A face without a positive distance gets no shear, which avoids dividing by zero.
  double scale = f->distance > 0 ? mu * area / f->distance : 0.0;
  // Taking out the normal part un leaves only the velocity along the wall.
  for (int i = 0; i < 3; i++) out[i] = scale * (u[i] - un * f->area[i] / area);
}

// The no-slip wall of side (its velocity in *wall, none at rest), or 0.
static int isWall(const tSolver *s, int32_t side, const double **wall) {
  // Side numbers start at 1 while the array starts at 0; the range test must precede the lookup.
  if (!(side >= 1 && (uint32_t)side <= s->maxSide && Sides_NoSlip(s->sides[side - 1].kind)))
    return 0;
  *wall = s->sides[side - 1].kind == SIDE_MOVING ? s->sides[side - 1].wall.velocity : nullptr;
  return 1;
}

// The viscosity at a wall face of side: mu, or under Sutherland's law its
// value at the wall's held temperature (the cell's p / rho where it holds
// none).
static double wallViscosity(const tSolver *s, int32_t side, double p, double rho, double mu,
                            const tGasLaw *law) {
  if (!law || law->viscosity != GAS_SUTHERLAND) return mu;
  // Relies on isWall having accepted side, since the index is not checked again here.
  const tBoundSide *b = &s->sides[side - 1];
  double held = b->kind == SIDE_ISOTHERMAL || b->kind == SIDE_MOVING ? b->wall.temperature : 0.0;
  return GasLaw_Sutherland(GasLaw_SutherlandScale(law), law->sutherland, held > 0 ? held : p / rho);
}

void Forces_Sum(const tForceFaces *f, const tSolver *s, double mu, const tGasLaw *law,
                const double *point, tForceSum *sum) {
  // Cleared before the loop, so a null or empty list yields zero sums.
  memset(sum, 0, sizeof *sum);
  // Sutherland's law switches the shear on even when mu is 0, because mu is then not used.
  int viscous = mu > 0 || (law && law->viscosity == GAS_SUTHERLAND);
  for (uint32_t i = 0; f && i < f->n; i++) {
    const tForceFace *face = &f->faces[i];
    const double *q = s->elems[face->cell].state;
    double p = pressureOf(s, q), force[3], v[3] = {0, 0, 0};
    const double *wall;
    if (viscous && isWall(s, face->side, &wall))
      shear(face, q, wallViscosity(s, face->side, p, q[0], mu, law), wall, v);
    for (int k = 0; k < 3; k++) {
      sum->pressure[k] += p * face->area[k];
      sum->viscous[k] += v[k];
      force[k] = p * face->area[k] + v[k];
    }
    double r[3] = {face->centre[0] - point[0], face->centre[1] - point[1], face->centre[2] - point[2]};
    sum->moment[0] += r[1] * force[2] - r[2] * force[1];
    sum->moment[1] += r[2] * force[0] - r[0] * force[2];
    sum->moment[2] += r[0] * force[1] - r[1] * force[0];
  }
}

void Forces_BySide(const tForceFaces *f, const tSolver *s, double *byside) {
  memset(byside, 0, 3 * (size_t)(f->maxSide + 1) * sizeof(double));
  for (uint32_t i = 0; i < f->n; i++) {
    const tForceFace *face = &f->faces[i];
    // Faces numbered below 1 are skipped, which keeps row 0 at zero and the index from going
    // negative.
    if (face->side < 1) continue;
    double p = pressureOf(s, s->elems[face->cell].state);
    for (int k = 0; k < 3; k++) byside[3 * face->side + k] += p * face->area[k];
  }
}

// Comparing with the last cell written is enough only while a cell's faces stand together in the
// list: cells 3, 3, 7 give 3, 7 and the result 2.
uint32_t Forces_Cells(const tForceFaces *f, uint32_t *cells) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < f->n; i++)  // the faces come in cell order
    if (n == 0 || cells[n - 1] != f->faces[i].cell) cells[n++] = f->faces[i].cell;
  return n;
}
