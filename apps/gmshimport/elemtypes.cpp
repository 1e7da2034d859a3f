#include "elemtypes.h"

struct tElemType {
  int type;
  int nodes;
  const char *name;
};

static const tElemType kTypes[] = {
    {1, 2, "2-node lines"},          {2, 3, "3-node triangles"},
    {3, 4, "4-node quadrangles"},    {4, 4, "4-node tetrahedra"},
    {5, 8, "8-node hexahedra"},      {6, 6, "6-node prisms"},
    {7, 5, "5-node pyramids"},       {8, 3, "3-node lines"},
    {9, 6, "6-node triangles"},      {10, 9, "9-node quadrangles"},
    {11, 10, "10-node tetrahedra"},  {12, 27, "27-node hexahedra"},
    {13, 18, "18-node prisms"},      {14, 14, "14-node pyramids"},
    {15, 1, "points"},               {16, 8, "8-node quadrangles"},
    {17, 20, "20-node hexahedra"},   {18, 15, "15-node prisms"},
    {19, 13, "13-node pyramids"},    {20, 9, "9-node triangles"},
    {21, 10, "10-node triangles"},   {22, 12, "12-node triangles"},
    {23, 15, "15-node triangles"},   {24, 15, "15-node incomplete triangles"},
    {25, 21, "21-node triangles"},   {26, 4, "4-node lines"},
    {27, 5, "5-node lines"},         {28, 6, "6-node lines"},
    {29, 20, "20-node tetrahedra"},  {30, 35, "35-node tetrahedra"},
    {31, 56, "56-node tetrahedra"},  {92, 64, "64-node hexahedra"},
    {93, 125, "125-node hexahedra"},
};

static const tElemType *find(int type) {
  for (const tElemType &t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

int ElemType_Nodes(int type) {
  const tElemType *t = find(type);
  return t ? t->nodes : 0;
}

const char *ElemType_Name(int type) {
  const tElemType *t = find(type);
  return t ? t->name : nullptr;
}
