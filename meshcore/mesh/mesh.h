// Solver mesh: points, tetrahedra (volume elements carrying the primitive
// state) and boundary triangles (carrying side numbers), with .grid/.sol I/O.
//
// Lists put new records at the front: the point and triangle lists run newest
// to oldest; the tetrahedron list is doubly ended (firstVol newest, lastVol
// oldest) so it can be walked in file order too. Every point heads two
// doubly linked incidence rings (its tetrahedra, its triangles) threaded
// through the elements' per-slot ringPrev/ringNext links. Every point and
// tetrahedron has a storage rank fixed at creation (later = higher); element
// corners are kept in ascending rank, writers number points by rank.
// All records come from the memory pool and belong to their mesh.
#ifndef MESHCORE_MESH_H
#define MESHCORE_MESH_H

#include <cstdint>
#include <cstdio>

struct tVolElem;
struct tSurfElem;

struct tPoint {
  double x, y, z;        // must stay first: geometry reads them as a triple
  tVolElem *firstVol;    // newest incident tetrahedron (ring head)
  tSurfElem *firstSurf;  // newest incident triangle (ring head)
  tPoint *prev;          // the point added after this one
  tPoint *next;          // the point added before this one
  uint32_t rank;         // storage rank
};

struct tVolElem {
  tPoint *vertex[4];        // corners in ascending storage rank
  double rho, v1, v2, v3, p;  // primitive state
  tVolElem *neighbour[4];   // across face i, or none (topology)
  tSurfElem *boundary[4];   // triangle on face i, or none (topology)
  tVolElem *ringPrev[4];    // slot k: previous in the ring of corner k
  tVolElem *ringNext[4];    // slot k: next in the ring of corner k
  tVolElem *prev;           // the tetrahedron added after this one
  tVolElem *next;           // the tetrahedron added before this one
  uint32_t rank;            // storage rank
};

struct tSurfElem {
  tPoint *vertex[3];        // corners in ascending storage rank
  int32_t side;             // side number from the .grid
  tSurfElem *ringPrev[3];
  tSurfElem *ringNext[3];
  tSurfElem *prev;          // the triangle added after this one
  tSurfElem *next;          // the triangle added before this one
};

struct tMesh {
  tPoint *firstPoint;       // newest point
  tVolElem *firstVol;       // newest tetrahedron
  tVolElem *lastVol;        // oldest tetrahedron
  tSurfElem *firstSurf;     // newest triangle
  double kappa;             // ratio of specific heats; 0 until set
  int32_t nPoints;
  int32_t nVol;
  int32_t nSurf;
  uint8_t neighboursDone;   // set once by Mesh_FindNeighbours
  uint32_t nextPointRank;   // rank the next point gets
  uint32_t nextVolRank;     // rank the next tetrahedron gets
};

// Face i of a tetrahedron is formed by these corner slots; it lies opposite
// slot 3 - i.
extern const int Mesh_FaceSlots[4][3];

tMesh *Mesh_Create(void);
void Mesh_Free(tMesh *mesh);
tPoint *Mesh_AddPoint(tMesh *mesh, double x, double y, double z);
void Mesh_RemovePoint(tMesh *mesh, tPoint *point);
tVolElem *Mesh_AddVolElem(tMesh *mesh, tPoint *a, tPoint *b, tPoint *c, tPoint *d,
                          double rho, double v1, double v2, double v3, double p);
void Mesh_UnlinkVolElem(tMesh *mesh, tVolElem *elem);
void Mesh_RemoveVolElem(tMesh *mesh, tVolElem *elem);
tSurfElem *Mesh_AddSurfElem(tMesh *mesh, tPoint *a, tPoint *b, tPoint *c, int32_t side);
void Mesh_RemoveSurfElem(tMesh *mesh, tSurfElem *surf);
// Reads a .grid (and, when given, its .sol); none on failure, after the
// error line "Error (Mesh_Read): ..." naming what is wrong (also a
// coordinate, state or kappa that is not a finite number).
tMesh *Mesh_Read(FILE *grid, FILE *sol);
// 1 when x, y, z are finite; 0 after "Error (op): <record> <number> has the
// coordinates x y z: expected finite numbers" (the readers' common check).
int Mesh_CheckFinitePoint(const char *op, const char *record, int32_t number, double x, double y,
                          double z);
// Writes the .grid and/or the .sol that the given streams ask for; 1, or 0
// with nothing written without mesh or stream or when memory for the point
// numbering runs out (write errors are the streams' own, see outfile.h).
int Mesh_Write(tMesh *mesh, FILE *grid, FILE *sol);
// The lines of a .sol as Mesh_Write writes them, into out (at least
// MESH_LINE_MAX bytes); their length: the header (tetrahedra, kappa) and
// the state of one tetrahedron.
enum { MESH_LINE_MAX = 160 };
int Mesh_SolutionHeader(char *out, int32_t nVol, double kappa);
int Mesh_StateLine(char *out, const double *w);
// Reads a further .sol into a mesh read before (same tetrahedron count; its
// kappa and states, in the .grid's order); false after the "Mesh_Read"
// error line, the states up to the faulty one then replaced.
bool Mesh_ReadSolution(tMesh *mesh, FILE *sol);
// Sets kappa and the same primitive state in every tetrahedron.
void Mesh_SetInitialState(tMesh *mesh, double rho, double v1, double v2, double v3,
                          double p, double kappa);

#endif
