// Neighbour lookup: fills every tetrahedron's neighbour[] and boundary[]
// slots from the vertex incidence rings, once per mesh. Ring order is newest
// first, so among duplicate matches the most recently added wins.
#ifndef MESHCORE_TOPOLOGY_H
#define MESHCORE_TOPOLOGY_H

#include "mesh.h"
#include "workers.h"

// Whole mesh, newest tetrahedron first; nothing if absent or already done.
void Mesh_FindNeighbours(tMesh *mesh);
// The same with the tetrahedra shared among a team (none, or a team of one:
// Mesh_FindNeighbours); the same slots and console output for every team.
void Mesh_FindNeighboursWith(tMesh *mesh, tWorkers *workers);
// One tetrahedron.
void VolElem_FindNeighbours(tVolElem *elem);

#endif
