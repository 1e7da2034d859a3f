// Neighbour lookup: fills every tetrahedron's neighbour[] and boundary[]
// slots from the vertex incidence rings, once per mesh. Ring order is newest
// first, so among duplicate matches the most recently added wins.
#ifndef MESHCORE_TOPOLOGY_H
#define MESHCORE_TOPOLOGY_H

#include "mesh.h"

// Whole mesh, newest tetrahedron first; nothing if absent or already done.
void Mesh_FindNeighbours(tMesh *mesh);
// One tetrahedron.
void VolElem_FindNeighbours(tVolElem *elem);

#endif
