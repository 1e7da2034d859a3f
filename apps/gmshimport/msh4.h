// Sections of Gmsh format 4.1. Physical groups belong to geometric entities
// ($Entities), so a triangle finds its group through the surface entity of
// its element block. Nodes come in blocks (first all tags of the block, one
// per line, then their coordinates), elements in blocks of one type and
// entity ("tag node1..nodeM" per line).
#ifndef GMSHIMPORT_MSH4_H
#define GMSHIMPORT_MSH4_H

#include "readerstate.h"

// The body of $Entities through "$EndEntities"; false after a message.
bool Msh4_ReadEntities(tGmshReader *r);
// The body of $Nodes through "$EndNodes", then the node-tag map.
bool Msh4_ReadNodes(tGmshReader *r);
// The body of $Elements through "$EndElements".
bool Msh4_ReadElements(tGmshReader *r);

#endif
