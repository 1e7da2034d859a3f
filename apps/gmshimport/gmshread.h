// Reader of Gmsh ASCII mesh files, formats 2.2 and 4.1 (what gmsh writes
// with "-format msh2" and by default). It keeps the nodes, the 4-node
// tetrahedra and the 3-node triangles, counts every other element type, and
// stops at the first fault of the file with a message naming the file, the
// line and what was expected there.
#ifndef GMSHIMPORT_GMSHREAD_H
#define GMSHIMPORT_GMSHREAD_H

#include <cstdio>

#include "gmshmesh.h"

struct tGmshOptions {
  bool entitySides;  // a triangle without physical group takes its surface number
};

// Reads the whole open file (name for messages); the mesh, or none after a
// message when the file is not a mesh this program can take (also when it
// holds no tetrahedra).
tGmshMesh *Gmsh_Read(FILE *file, const char *name, const tGmshOptions *options);

#endif
