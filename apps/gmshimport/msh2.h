// Sections of Gmsh format 2.2: every node is "tag x y z", every element
// "tag type ntags tag1..tagN node1..nodeM" with the physical group as the
// first tag (0: none) and the geometric entity as the second.
#ifndef GMSHIMPORT_MSH2_H
#define GMSHIMPORT_MSH2_H

#include "readerstate.h"

// The body of $Nodes through "$EndNodes", then the node-tag map; false after
// a message.
bool Msh2_ReadNodes(tGmshReader *r);
// The body of $Elements through "$EndElements"; false after a message.
bool Msh2_ReadElements(tGmshReader *r);

#endif
