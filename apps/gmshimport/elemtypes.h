// Gmsh element types as numbered in both ASCII formats: the node count of
// each type this program knows (so that a line of a skipped element can be
// checked too) and a name for the line that counts skipped elements.
// Types 2 (3-node triangle) and 4 (4-node tetrahedron) are the ones kept.
#ifndef GMSHIMPORT_ELEMTYPES_H
#define GMSHIMPORT_ELEMTYPES_H

enum { GMSH_TRIANGLE = 2, GMSH_TETRAHEDRON = 4 };

// Number of nodes of an element of type, or 0 for a type not listed here.
int ElemType_Nodes(int type);
// Name such as "2-node line", or none for a type not listed here.
const char *ElemType_Name(int type);

#endif
