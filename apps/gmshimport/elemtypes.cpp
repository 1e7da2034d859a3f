/*
 * Answers questions about Gmsh element types from one constant table, with both public lookups
 * going through the same linear search and turning a miss into 0 or null.
 */
#include "elemtypes.h"

struct tElemType {
  int type;
  int nodes;
  const char *name;
};

// The type numbers jump from 31 to 92, so rows are found by their type field and not by position:
// type 92 sits at index 31.
static const tElemType kTypes[] = {
    {1, 2, "2-node line"},
    {2, 3, "3-node triangle"},
    {3, 4, "4-node quadrangle"},
    {4, 4, "4-node tetrahedron"},
    {5, 8, "8-node hexahedron"},
    {6, 6, "6-node prism"},
    {7, 5, "5-node pyramid"},
    {8, 3, "3-node line"},
    {9, 6, "6-node triangle"},
    {10, 9, "9-node quadrangle"},
    {11, 10, "10-node tetrahedron"},
    {12, 27, "27-node hexahedron"},
    {13, 18, "18-node prism"},
    {14, 14, "14-node pyramid"},
    {15, 1, "point"},
    {16, 8, "8-node quadrangle"},
    {17, 20, "20-node hexahedron"},
    {18, 15, "15-node prism"},
    {19, 13, "13-node pyramid"},
    {20, 9, "9-node triangle"},
    {21, 10, "10-node triangle"},
    {22, 12, "12-node triangle"},
    {23, 15, "15-node triangle"},
    {24, 15, "15-node incomplete triangle"},
    {25, 21, "21-node triangle"},
    {26, 4, "4-node line"},
    {27, 5, "5-node line"},
    {28, 6, "6-node line"},
    {29, 20, "20-node tetrahedron"},
    {30, 35, "35-node tetrahedron"},
    {31, 56, "56-node tetrahedron"},
    {92, 64, "64-node hexahedron"},
    {93, 125, "125-node hexahedron"},
};

static const tElemType *find(int type) {
  for (const tElemType &t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

int ElemType_Nodes(int type) {
  const tElemType *t = find(type);
  // Each row has at least one node, so a caller can take 0 as "not listed" without confusing it
  // with a listed type.
  return t ? t->nodes : 0;
}

const char *ElemType_Name(int type) {
  const tElemType *t = find(type);
  return t ? t->name : nullptr;
}
