// gmshimport: a Gmsh ASCII mesh (format 2.2 or 4.1) to a solver mesh
// (.grid). Nodes become the points in file order, 4-node tetrahedra the
// tetrahedra, 3-node triangles the boundary triangles with their physical
// surface as side number (with -e a triangle without physical group takes
// its surface number instead); other elements are counted and skipped.
// The mesh is checked for what the solver relies on; a mesh that fails a
// check is still written, and the faults are listed.
//
//   gmshimport mshfile gridfile [-e]
//
// Exit status: 0 success, 1 wrong arguments, 2 a file cannot be opened,
// created or written, 3 the Gmsh file cannot be taken (its fault is shown)
// or memory runs out, 4 the .grid was written but the mesh fails a check.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cmdline.h"
#include "console.h"
#include "outfile.h"
#include "elemtypes.h"
#include "gmshread.h"
#include "memory.h"
#include "mesh.h"
#include "meshcheck.h"

enum { MAX_SIDE_DIGIT = 9 };  // side codes of the dual mesh hold one digit per side

// Exit status.
enum {
  EXIT_OK = 0,
  EXIT_ARGS = 1,
  EXIT_FILE = 2,    // a file cannot be opened, created or written
  EXIT_MESH = 3,    // the Gmsh file cannot be taken (or memory runs out)
  EXIT_CHECKS = 4   // written, but the mesh fails a check
};

static int syntax(void) {
  Console_Printf("Syntax: gmshimport mshfile gridfile [-e]\n");
  Console_Printf(
      "  Gmsh ASCII mesh (format 2.2 or 4.1) to .grid; boundary triangles take their\n"
      "  physical surface as side number; -e: a triangle without physical group takes\n"
      "  its geometric surface number instead\n");
  return EXIT_ARGS;
}

// "Skipped elements: 38 of type 1 (2-node line), 12 of type 15 (point)".
static void printSkipped(const tGmshMesh *m) {
  bool any = false;
  for (int type = 1; type < GMSH_TYPES; type++) {
    if (m->skipped[type] == 0) continue;
    const char *name = ElemType_Name(type);
    Console_Printf("%s %llu of type %i%s%s%s",
                   any ? "," : "Skipped elements:", (unsigned long long)m->skipped[type], type,
                   name ? " (" : "", name ? name : "", name ? ")" : "");
    any = true;
  }
  if (any) Console_Printf("\n");
}

// One line per side number, ascending, with its name and triangle count.
static bool printSides(const tGmshMesh *m) {
  int32_t *sides = static_cast<int32_t *>(Memory_Get((m->nTris ? m->nTris : 1) * sizeof(int32_t)));
  if (!sides) return false;
  memcpy(sides, m->side, m->nTris * sizeof(int32_t));
  std::sort(sides, sides + m->nTris);
  bool above = false;
  for (uint32_t i = 0, end = 0; i < m->nTris; i = end) {
    for (end = i; end < m->nTris && sides[end] == sides[i];) end++;
    const char *name = GmshMesh_Name(m, sides[i]);
    Console_Printf("Side %i%s%s%s: %u triangle%s\n", sides[i], name ? " \"" : "", name ? name : "",
                   name ? "\"" : "", end - i, end - i == 1 ? "" : "s");
    above = above || sides[i] > MAX_SIDE_DIGIT;
  }
  Memory_Free(sides);
  if (above) {
    Console_Printf(
        "Warning: side numbers above %i: the dual mesh tells sides apart by one "
        "digit each, so flowrun needs sides 1 to %i\n",
        MAX_SIDE_DIGIT, MAX_SIDE_DIGIT);
  }
  return true;
}

static void printFault(const tGmshMesh *m, const tFault *f, int corners, const char *what) {
  if (f->count == 0) return;
  Console_Printf("Fault: %s: %llu (first: nodes", what, (unsigned long long)f->count);
  for (int k = 0; k < corners; k++) Console_Printf(" %lli", (long long)m->nodeTag[f->first[k]]);
  Console_Printf(")\n");
}

// Runs the checks and prints their outcome; the number of faults, or -1
// when memory runs out.
static int64_t check(const tGmshMesh *m) {
  tMeshCheck c;
  if (!MeshCheck_Run(m, &c)) return -1;
  printFault(m, &c.uncovered, 3, "outer faces without a boundary triangle");
  printFault(m, &c.doubled, 3, "outer faces under two or more boundary triangles");
  printFault(m, &c.stray, 3, "boundary triangles on no outer face of the tetrahedra");
  printFault(m, &c.crowded, 3, "faces shared by three or more tetrahedra");
  printFault(m, &c.flat, 4, "flat tetrahedra");
  uint64_t total = MeshCheck_Total(&c);
  if (total == 0) {
    Console_Printf(
        "Checks passed: every outer face under one triangle, no face of three "
        "tetrahedra, no flat tetrahedron\n");
  }
  return static_cast<int64_t>(total);
}

// Writes the .grid through the result-file module (a failure leaves the
// previous file as it was); 0, or the exit status of the failure.
static int writeGrid(const tGmshMesh *m, const char *name) {
  tMesh *mesh = GmshMesh_ToMesh(m);
  if (!mesh) {
    Console_FreshLine();
    Console_Printf("Error: not enough memory for the solver mesh\n");
    return EXIT_MESH;
  }
  OutFile_RemoveStale(name);
  tOutFile *grid = OutFile_Open(name);
  if (!grid) {
    Console_Printf("Error: Can't create file '%s'\n", name);
    return EXIT_FILE;
  }
  if (!Mesh_Write(mesh, grid->file, nullptr)) {
    OutFile_Discard(grid);
    Console_Printf("Error: not enough memory to write '%s'\n", name);
    return EXIT_MESH;
  }
  int status = OutFile_Close(grid);
  if (status) {
    Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), name);
    return EXIT_FILE;
  }
  Console_Printf("Written '%s': %i points, %i tetrahedra, %i boundary triangles\n", name,
                 mesh->nPoints, mesh->nVol, mesh->nSurf);
  return EXIT_OK;
}

int main(int argc, char **argv) {
  static const char *const known[] = {"-e", nullptr};
  if (CmdLine_Refuse(CmdLine_UnknownOption(argc, argv, 1, known))) return syntax();
  bool entitySides = argc == 4 && strcmp(argv[3], "-e") == 0;
  if (argc != 3 && !entitySides) return syntax();
  const char *mshName = argv[1], *gridName = argv[2];
  FILE *msh = fopen(mshName, "rb");
  if (!msh) {
    Console_Printf("Error: Can't open file '%s'\n", mshName);
    return EXIT_FILE;
  }
  tGmshOptions options = {entitySides};
  tGmshMesh *m = Gmsh_Read(msh, mshName, &options);
  fclose(msh);
  if (!m) return EXIT_MESH;
  Console_Printf("'%s': %u nodes, %u tetrahedra, %u boundary triangles\n", mshName, m->nNodes,
                 m->nTets, m->nTris);
  printSkipped(m);
  int64_t faults = printSides(m) ? check(m) : -1;
  if (faults < 0) {
    Console_Printf("Error: not enough memory to check the mesh\n");
    return EXIT_MESH;
  }
  int status = writeGrid(m, gridName);
  if (status != 0) return status;
  if (faults == 0) return EXIT_OK;
  Console_Printf(
      "The mesh fails %lli check%s: '%s' was written, but the solver needs a "
      "closed, conforming mesh\n",
      (long long)faults, faults == 1 ? "" : "s", gridName);
  return EXIT_CHECKS;
}
