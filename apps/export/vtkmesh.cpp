// vtkdump's grids and fields (see vtkmesh.h).
//
// The boundary dual points are found for the mesh's boundary vertices by a
// position index over the averaging records' points (the coupling's
// tolerance of 1e-6 per coordinate; among coinciding records the first from
// the front). A record without averaging elements has no values to give.
#include "vtkmesh.h"

#include <cmath>
#include <cstring>

#include <string>
#include <vector>

#include "console.h"
#include "inputfile.h"
#include "geom.h"
#include "memory.h"
#include "pointindex.h"
#include "vtu.h"

// ---------------------------------------------------------------------------
// Building.

static int pointTable(tVtkMesh *m) {
  const tMesh *mesh = m->state->mesh;
  m->nPoints = (uint32_t)mesh->nPoints;
  // Zeroed because a null slot is what marks a rank as not yet taken.
  m->points = (tPoint **)Memory_GetZeroed(m->nPoints, sizeof(tPoint *));
  if (!m->points) return 0;
  for (tPoint *p = mesh->firstPoint; p; p = p->next) {
    // The range test has to come first, since it guards the table access after it. With 3 points
    // and ranks 0, 2, 2 the second 2 finds its slot taken and the build stops; otherwise slot 1
    // would stay null and be dereferenced later.
    if (p->rank >= m->nPoints || m->points[p->rank]) {
      Console_Error("VtkMesh_Build", "point rank %u is not one of 0..%u or is taken twice",
                    p->rank, m->nPoints - 1);
      return 0;
    }
    m->points[p->rank] = p;
  }
  return 1;
}

// Cell volumes and, per point, the volume of its cells.
static int volumes(tVtkMesh *m) {
  const tSolver *s = m->state->solver;
  m->nCells = s->nElems;
  // At least one double is requested even for an empty mesh, so that a null result can be read as
  // a failed allocation.
  m->volume = (double *)Memory_Get((m->nCells ? m->nCells : 1) * sizeof(double));
  m->pointVolume = (double *)Memory_Get((m->nPoints ? m->nPoints : 1) * sizeof(double));
  if (!m->volume || !m->pointVolume) return 0;
  for (uint32_t i = 0; i < m->nPoints; i++) m->pointVolume[i] = 0.0;
  for (uint32_t k = 0; k < m->nCells; k++) {
    tPoint *const *v = s->elems[k].elem->vertex;
    m->volume[k] = Geom_TetraVolume(&v[0]->x, &v[1]->x, &v[2]->x, &v[3]->x);
    // Each cell gives its whole volume, not a quarter, to all four corners. VtkMesh_PointValues
    // weights its sums with the same volumes, so the factor cancels in the mean.
    for (int c = 0; c < 4; c++) m->pointVolume[v[c]->rank] += m->volume[k];
  }
  return 1;
}

// dir . ((b - a) x (c - a)): positive when a, b, c turn counterclockwise
// seen from the tip of dir.
static double turn(const double *a, const double *b, const double *c, const double *dir) {
  // With a at the origin, b = (1,0,0), c = (0,1,0) and dir = (0,0,1) the result is 1; exchanging b
  // and c gives -1. Only the sign matters to cellCorners, so dir need not have unit length.
  double u[3], w[3];
  for (int i = 0; i < 3; i++) u[i] = b[i] - a[i], w[i] = c[i] - a[i];
  return dir[0] * (u[1] * w[2] - u[2] * w[1]) + dir[1] * (u[2] * w[0] - u[0] * w[2]) +
         dir[2] * (u[0] * w[1] - u[1] * w[0]);
}

static int boundaryFaces(tVtkMesh *m) {
  m->boundary = Forces_Faces(m->state->solver, nullptr, 0);
  if (!m->boundary) return 0;
  m->faces = m->boundary->faces;
  m->nFaces = m->boundary->n;
  // A negative maximum is held at 0, since the conversion to unsigned would turn it into a huge
  // side number.
  m->maxSide = m->boundary->maxSide > 0 ? (uint32_t)m->boundary->maxSide : 0;
  return 1;
}

// The averaging records in list order and their points' triples (a record
// without a point sits nowhere); 0 when memory runs out.
struct tRecordIndex {
  // The arrays run in parallel: the position PosIndex_FindFirst returns for an entry of pos is
  // also the place of its record in records.
  const tAvgInfo **records;
  const double **pos;
  tPosIndex index;
};

static int buildRecordIndex(tRecordIndex *ri, const tDualMesh *dual) {
  // NaN fails every ordered comparison, so a record without a point keeps its place in the arrays
  // but cannot lie within the tolerance of a vertex.
  static const double nowhere[3] = {__builtin_nan(""), 0, 0};
  uint32_t n = dual->nAvgInfos > 0 ? (uint32_t)dual->nAvgInfos : 0, i = 0;
  ri->records = (const tAvgInfo **)Memory_Get((n ? n : 1) * sizeof(tAvgInfo *));
  ri->pos = (const double **)Memory_Get((n ? n : 1) * sizeof(double *));
  if (ri->records && ri->pos)
    for (const tAvgInfo *r = dual->avgInfos; r && i < n; r = r->next, i++) {
      ri->records[i] = r;
      ri->pos[i] = r->point ? &r->point->x : nowhere;
    }
  // The count passed is i, the entries really filled, which is below n when the list ends early.
  // On failure both arrays are released here, so the caller has nothing to free.
  if (ri->records && ri->pos && PosIndex_Build(&ri->index, ri->pos, i)) return 1;
  Memory_Free(ri->records);
  Memory_Free(ri->pos);
  return 0;
}

static int pointRecords(tVtkMesh *m) {
  m->record = (const tAvgInfo **)Memory_Get((m->nPoints ? m->nPoints : 1) * sizeof(tAvgInfo *));
  tRecordIndex ri;
  if (!m->record || !buildRecordIndex(&ri, m->state->dual)) return 0;
  for (uint32_t i = 0; i < m->nPoints; i++) {
    m->record[i] = nullptr;
    // A vertex without a boundary surface keeps a null record, and VtkMesh_PointValues then gives
    // it the mean of its cells.
    if (!m->points[i]->firstSurf) continue;
    uint32_t at = PosIndex_FindFirst(&ri.index, &m->points[i]->x);
    // A coinciding record without averaging elements is passed over too, so its vertex falls back
    // to the cell mean instead of showing values that were never set.
    if (at != POSINDEX_NONE && ri.records[at]->averagepoints) m->record[i] = ri.records[at];
  }
  PosIndex_Free(&ri.index);
  Memory_Free(ri.records);
  Memory_Free(ri.pos);
  return 1;
}

// The side names beside the grid, when it has them (a file that cannot be
// read is reported and the boundary file goes without names).
static void sideNames(tVtkMesh *m) {
  // Names are optional: each early return leaves m->names null, as VtkMesh_Build cleared it, and
  // VtkMesh_WriteBoundary then writes no names.
  if (!m->state->gridPath) return;
  std::string path = SideNames_PathOf(m->state->gridPath);
  FILE *f = InputFile_Open(path.c_str());
  if (!f) return;
  m->names = SideNames_Read(f, path.c_str());
  InputFile_Close(f);
}

int VtkMesh_Build(tVtkMesh *m, const tExport *state) {
  memset(m, 0, sizeof *m);
  m->state = state;
  if (!pointTable(m)) return 0;
  sideNames(m);
  // pointTable must have succeeded before this: volumes uses the ranks as indices without checking
  // them, and pointRecords dereferences every entry of m->points. The chain stops at the first
  // failure.
  int ok = volumes(m) && boundaryFaces(m) && pointRecords(m);
  if (ok) m->values = (double *)Memory_Get((m->nPoints ? m->nPoints : 1) * 5 * sizeof(double));
  if (ok && m->values) return 1;
  Console_FreshLine();
  Console_Printf("Error: Not enough memory for the VTK grids of %u points and %u cells\n",
                 m->nPoints, m->nCells);
  return 0;
}

// ---------------------------------------------------------------------------
// Point values and forces.

static void addCell(double *sum, const tVolElem *e, double v) {
  sum[0] += v * e->rho;
  sum[1] += v * e->v1;
  sum[2] += v * e->v2;
  sum[3] += v * e->v3;
  sum[4] += v * e->p;
}

// The record's q holds density, velocity and total energy per volume, while value takes pressure
// last. With kappa 1.4 and q = 1, 2, 0, 0, 4.5 the kinetic part is 2 and the pressure (4.5 - 2) *
// 0.4 = 1.
static void takeRecord(double *value, const tAvgInfo *r, double kappa) {
  const double *q = r->point->q;
  double s = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  value[0] = q[0];
  for (int k = 1; k < 4; k++) value[k] = q[k];
  value[4] = (q[4] - 0.5 * s * q[0]) * (kappa - 1);
}

// Values are first summed over all cells, weighted by volume, then settled point by point. Two
// cells of volume 1 and 3 with densities 2 and 4 give (2 + 12) / 4 = 3.5. The sums start from 0 on
// each call, so the function can be run again after the solution changes.
void VtkMesh_PointValues(tVtkMesh *m) {
  const tSolver *s = m->state->solver;
  for (size_t j = 0; j < 5 * (size_t)m->nPoints; j++) m->values[j] = 0.0;
  for (uint32_t k = 0; k < m->nCells; k++) {
    const tVolElem *e = s->elems[k].elem;
    for (int c = 0; c < 4; c++) addCell(&m->values[5 * e->vertex[c]->rank], e, m->volume[k]);
  }
  for (uint32_t i = 0; i < m->nPoints; i++) {
    double *value = &m->values[5 * i];
    // The boundary record replaces the sum gathered above, so a boundary vertex shows the
    // exporters' wall or far-field values rather than a cell mean. A point with neither a record
    // nor positive cell volume is left undivided.
    if (m->record[i]) {
      takeRecord(value, m->record[i], m->state->kappa);
    } else if (m->pointVolume[i] > 0.0) {
      for (int j = 0; j < 5; j++) value[j] /= m->pointVolume[i];
    }
  }
}

void VtkMesh_Forces(const tVtkMesh *m, double *forces) {
  Forces_BySide(m->boundary, m->state->solver, forces);
}

// ---------------------------------------------------------------------------
// Fields: each fill reads tuples first .. first + n - 1.

static double machOf(double rho, double v1, double v2, double v3, double p, double kappa) {
  double c2 = kappa * p / rho;
  // Written as a negated comparison so that NaN, as from zero pressure over zero density, also
  // ends as Mach 0. In the regular case kappa 1.4, p 1 and rho 1.4 give c2 = 1, so a speed of 2 is
  // Mach 2.
  if (!(c2 > 0.0)) return 0.0;  // no speed of sound
  return sqrt((v1 * v1 + v2 * v2 + v3 * v3) / c2);
}

static const tVolElem *cellOf(const tVtkMesh *m, uint64_t k) {
  return m->state->solver->elems[k].elem;
}

// fill<T, width, one>: a tVtuFill that calls one for each tuple.
template <class T, int width, void (*one)(const tVtkMesh *, uint64_t, T *)>
static void fill(const void *owner, uint64_t first, uint64_t n, void *out) {
  // owner is the m stored in the array's description, and T and width must agree with the type and
  // component count given there, as the cast from void hides a mismatch. For width 3, first 10 and
  // n 2, tuple 10 goes to out[0..2] and tuple 11 to out[3..5].
  const tVtkMesh *m = static_cast<const tVtkMesh *>(owner);
  T *o = static_cast<T *>(out);
  for (uint64_t i = 0; i < n; i++) one(m, first + i, o + width * i);
}

static void cellDensity(const tVtkMesh *m, uint64_t k, double *o) { *o = cellOf(m, k)->rho; }
static void cellPressure(const tVtkMesh *m, uint64_t k, double *o) { *o = cellOf(m, k)->p; }
static void cellVolume(const tVtkMesh *m, uint64_t k, double *o) { *o = m->volume[k]; }

static void cellVelocity(const tVtkMesh *m, uint64_t k, double *o) {
  const tVolElem *e = cellOf(m, k);
  o[0] = e->v1, o[1] = e->v2, o[2] = e->v3;
}

static void cellMach(const tVtkMesh *m, uint64_t k, double *o) {
  const tVolElem *e = cellOf(m, k);
  *o = machOf(e->rho, e->v1, e->v2, e->v3, e->p, m->state->kappa);
}

static void cellEnergy(const tVtkMesh *m, uint64_t k, double *o) {
  // Ideal gas energy per unit mass, without the kinetic part: p = 1, rho = 1 and kappa = 1.4 give
  // 2.5.
  const tVolElem *e = cellOf(m, k);
  *o = e->p / ((m->state->kappa - 1) * e->rho);
}

// Corners in VTK's order: 0, 1, 2 turn counterclockwise seen from 3.
static void cellCorners(const tVtkMesh *m, uint64_t k, int64_t *o) {
  tPoint *const *v = cellOf(m, k)->vertex;
  double up[3] = {v[3]->x - v[0]->x, v[3]->y - v[0]->y, v[3]->z - v[0]->z};
  // For corners (0,0,0), (0,1,0), (1,0,0), (0,0,1) the turn is -1, so the middle two are exchanged
  // and the order written is 0, 2, 1, 3. A flat cell gives 0 and keeps its order.
  int swap = turn(&v[0]->x, &v[1]->x, &v[2]->x, up) < 0;
  o[0] = v[0]->rank, o[1] = v[swap ? 2 : 1]->rank, o[2] = v[swap ? 1 : 2]->rank, o[3] = v[3]->rank;
}

// Tuple k is the point of rank k, which is why the connectivity arrays can write ranks directly as
// point numbers.
static void pointCoordinates(const tVtkMesh *m, uint64_t k, double *o) {
  const tPoint *p = m->points[k];
  o[0] = p->x, o[1] = p->y, o[2] = p->z;
}

// m->values holds five doubles per point: density, three velocity components, pressure.
static void pointDensity(const tVtkMesh *m, uint64_t k, double *o) { *o = m->values[5 * k]; }
static void pointPressure(const tVtkMesh *m, uint64_t k, double *o) { *o = m->values[5 * k + 4]; }

static void pointVelocity(const tVtkMesh *m, uint64_t k, double *o) {
  for (int c = 0; c < 3; c++) o[c] = m->values[5 * k + 1 + c];
}

static void pointMach(const tVtkMesh *m, uint64_t k, double *o) {
  const double *v = &m->values[5 * k];
  *o = machOf(v[0], v[1], v[2], v[3], v[4], m->state->kappa);
}

static void faceSide(const tVtkMesh *m, uint64_t k, int32_t *o) { *o = m->faces[k].side; }

// This is the pressure of the cell the face belongs to, not a mean of the corner values, so it can
// differ from what the volume file shows at the same wall.
static void facePressure(const tVtkMesh *m, uint64_t k, double *o) {
  *o = cellOf(m, m->faces[k].cell)->p;
}

static void faceArea(const tVtkMesh *m, uint64_t k, double *o) {
  for (int c = 0; c < 3; c++) o[c] = m->faces[k].area[c];
}

static void faceCorners(const tVtkMesh *m, uint64_t k, int64_t *o) {
  for (int c = 0; c < 3; c++) o[c] = m->faces[k].corner[c];
}

// VtkMesh_PointValues must have run before this, since VtkMesh_Build only allocates m->values and
// the point arrays read it.
int VtkMesh_WriteVolume(const tVtkMesh *m, FILE *file) {
  const tVtuArray points[] = {{"density", VTU_FLOAT64, 1, fill<double, 1, pointDensity>, m},
                              {"velocity", VTU_FLOAT64, 3, fill<double, 3, pointVelocity>, m},
                              {"pressure", VTU_FLOAT64, 1, fill<double, 1, pointPressure>, m},
                              {"Mach", VTU_FLOAT64, 1, fill<double, 1, pointMach>, m}};
  const tVtuArray cells[] = {
      {"density", VTU_FLOAT64, 1, fill<double, 1, cellDensity>, m},
      {"velocity", VTU_FLOAT64, 3, fill<double, 3, cellVelocity>, m},
      {"pressure", VTU_FLOAT64, 1, fill<double, 1, cellPressure>, m},
      {"Mach", VTU_FLOAT64, 1, fill<double, 1, cellMach>, m},
      {"specific_internal_energy", VTU_FLOAT64, 1, fill<double, 1, cellEnergy>, m},
      {"volume", VTU_FLOAT64, 1, fill<double, 1, cellVolume>, m}};
  // The counts 4 and 6 are the lengths of points and cells above and must change with them.
  tVtuGrid grid = {m->nPoints, m->nCells, VTU_TETRA, 4,
                   {"Points", VTU_FLOAT64, 3, fill<double, 3, pointCoordinates>, m},
                   {"connectivity", VTU_INT64, 4, fill<int64_t, 4, cellCorners>, m},
                   points, 4, cells, 6, nullptr, nullptr, 0};
  return Vtu_Write(file, &grid);
}

int VtkMesh_WriteBoundary(const tVtkMesh *m, FILE *file) {
  const tVtuArray faces[] = {{"side", VTU_INT32, 1, fill<int32_t, 1, faceSide>, m},
                             {"pressure", VTU_FLOAT64, 1, fill<double, 1, facePressure>, m},
                             {"area_vector", VTU_FLOAT64, 3, fill<double, 3, faceArea>, m}};
  std::vector<std::string> names;
  std::vector<const char *> nameText;
  std::vector<int32_t> sides;
  for (int32_t i = 0; m->names && i < m->names->n; i++) {
    names.push_back(std::string("side ") + m->names->names[i].name);
    sides.push_back(m->names->names[i].side);
  }
  // The pointers are taken in a second loop, once names has stopped growing: a push_back can move
  // the strings and leave earlier c_str() results dangling.
  for (const std::string &n : names) nameText.push_back(n.c_str());
  // All mesh points are written, interior ones included, so that face corners need no renumbering.
  // The grid only points into the local vectors, which therefore have to stay unchanged until
  // Vtu_Write returns.
  tVtuGrid grid = {m->nPoints, m->nFaces, VTU_TRIANGLE, 3,
                   {"Points", VTU_FLOAT64, 3, fill<double, 3, pointCoordinates>, m},
                   {"connectivity", VTU_INT64, 3, fill<int64_t, 3, faceCorners>, m},
                   nullptr, 0, faces, 3, nameText.data(), sides.data(), (int)sides.size()};
  return Vtu_Write(file, &grid);
}
