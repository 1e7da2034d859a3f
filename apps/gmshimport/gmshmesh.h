// What gmshimport keeps of a Gmsh mesh between reading and writing: the
// nodes in file order (tag and position), the 4-node tetrahedra and the
// 3-node triangles as node indices (positions in the node arrays), the side
// number of every triangle, the number of skipped elements of each Gmsh
// type, and the names of the physical surfaces.
//
// Sized for meshes of 10^6 tetrahedra and more: flat arrays from the pool
// that double when full (a count in a file header is never trusted for an
// allocation). Counts stay within the mesh model's 32-bit counters.
#ifndef GMSHIMPORT_GMSHMESH_H
#define GMSHIMPORT_GMSHMESH_H

#include <cstdint>

#include "mesh.h"

enum { GMSH_TYPES = 256 };  // Gmsh element types are numbered below this

struct tPhysicalName {
  int64_t tag;          // physical surface number
  char *name;           // from the pool
  tPhysicalName *next;  // newest first
};

struct tGmshMesh {
  int64_t *nodeTag;  // per node, in file order
  double *xyz;       // 3 per node
  uint32_t nNodes, capNodes;
  uint32_t *tet;  // 4 node indices per tetrahedron
  uint32_t nTets, capTets;
  uint32_t *tri;  // 3 node indices per triangle
  int32_t *side;  // per triangle
  uint32_t nTris, capTris;
  uint64_t skipped[GMSH_TYPES];  // elements skipped, by Gmsh type
  tPhysicalName *names;          // dimension-2 physical names
};

// A new empty mesh, or none when memory runs out.
tGmshMesh *GmshMesh_Create(void);
// Gives everything back; none: nothing.
void GmshMesh_Free(tGmshMesh *mesh);
// Appends a node; its index, or -1 when memory runs out or the count would
// pass the mesh model's limit.
int64_t GmshMesh_AddNode(tGmshMesh *mesh, int64_t tag, double x, double y, double z);
// Appends a tetrahedron / a triangle by node indices; false as above.
bool GmshMesh_AddTet(tGmshMesh *mesh, const uint32_t *nodes);
bool GmshMesh_AddTri(tGmshMesh *mesh, const uint32_t *nodes, int32_t side);
// Records the name of a physical surface; false when memory runs out.
bool GmshMesh_AddName(tGmshMesh *mesh, int64_t tag, const char *name);
// The name of physical surface tag, or none.
const char *GmshMesh_Name(const tGmshMesh *mesh, int64_t tag);
// The solver mesh: points in node order, then the tetrahedra, then the
// triangles, all in file order, with zero state; none when memory runs out.
tMesh *GmshMesh_ToMesh(const tGmshMesh *mesh);

#endif
