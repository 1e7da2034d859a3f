// gmshimport: a Gmsh ASCII mesh (format 2.2 or 4.1) to a solver mesh
// (.grid), and the side-names file beside it (sidenames.h: "ramp.grid" ->
// "ramp.sides") with the physical names of the sides that have them. Nodes
// become the points in file order, 4-node tetrahedra the
// tetrahedra, 3-node triangles the boundary triangles with their physical
// surface as side number (with -e a triangle without physical group takes
// its surface number instead); other elements are counted and skipped.
// The mesh is checked for what the solver relies on; a mesh that fails a
// check is still written, and the faults are listed.
//
//   gmshimport mshfile gridfile [-e]
//
// The .grid and the side-names file are checked against the Gmsh file
// before any file is opened (fileguard.h: the same file under any name or
// link is refused, and so is a FIFO).
//
// Exit status: 0 success, 1 wrong arguments, 2 a file cannot be opened,
// created or written (also a result that is a FIFO or a link that is not
// followed), 3 the Gmsh file cannot be taken (its fault is shown), memory
// runs out or a result would overwrite the Gmsh file, 4 the .grid was
// written but the mesh fails a check.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cmdline.h"
#include "console.h"
#include "fileguard.h"
#include "outfile.h"
#include "elemtypes.h"
#include "gmshread.h"
#include "memory.h"
#include "mesh.h"
#include "meshcheck.h"
#include "sidenames.h"

#include <string>
#include <vector>

enum { MAX_SIDE_DIGIT = 9 };  // side codes of the dual mesh hold one digit per side

// Exit status.
enum {
  EXIT_OK = 0,
  EXIT_ARGS = 1,
  EXIT_FILE = 2,    // a file cannot be opened, created or written
  EXIT_MESH = 3,    // the Gmsh file cannot be taken, memory runs out or a result would overwrite it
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

// The names of the sides that have triangles, ascending: those a name of
// at most SIDENAMES_NAME_MAX characters without line ends gives, each name
// once (a later side of the same name is warned about and left unnamed).
static void namedSides(const tGmshMesh *m, std::vector<int32_t> *sides,
                       std::vector<const char *> *names) {
  std::vector<int32_t> all(m->side, m->side + m->nTris);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (int32_t side : all) {
    const char *name = GmshMesh_Name(m, side);
    if (!name || side < 1) continue;
    bool usable = name[0] && strlen(name) <= SIDENAMES_NAME_MAX && !strpbrk(name, "\r\n") &&
                  name[0] != ' ' && name[strlen(name) - 1] != ' ';
    for (const char *other : *names) usable = usable && strcmp(other, name) != 0;
    if (!usable) {
      Console_Printf("Warning: side %d keeps no name: '%s' is empty, too long, has blanks at an "
                     "end or names another side too\n", side, name);
      continue;
    }
    sides->push_back(side);
    names->push_back(name);
  }
}

// The side-names file beside the grid (sidenames.h), opened, or none when
// no side has a name (an old one is removed: it would name another mesh's
// sides); *failed after the error line when it cannot be created.
static tOutFile *openNames(const tGmshMesh *m, const std::string &path, std::vector<int32_t> *sides,
                           std::vector<const char *> *names, bool *failed) {
  *failed = false;
  namedSides(m, sides, names);
  OutFile_RemoveStale(path.c_str());
  if (sides->empty()) {
    if (remove(path.c_str()) == 0) Console_Printf("Removed the old side-names file '%s'\n", path.c_str());
    return nullptr;
  }
  tOutFile *f = OutFile_Open(path.c_str());
  if (!f) {
    Console_Printf("Error: Can't create file '%s'\n", path.c_str());
    *failed = true;
  }
  return f;
}

// Writes the .grid, and the side-names file beside it (namesPath), through
// the result-file module as one set (a failure leaves the previous files as
// they were); 0, or the exit status of the failure.
static int writeGrid(const tGmshMesh *m, const char *name, const std::string &namesPath) {
  tMesh *mesh = GmshMesh_ToMesh(m);
  if (!mesh) {
    Console_FreshLine();
    Console_Printf("Error: not enough memory for the solver mesh\n");
    return EXIT_MESH;
  }
  std::vector<int32_t> sides;
  std::vector<const char *> names;
  bool failed;
  tOutFile *namesFile = openNames(m, namesPath, &sides, &names, &failed);
  if (failed) return EXIT_FILE;
  OutFile_RemoveStale(name);
  tOutFile *grid = OutFile_Open(name);
  if (!grid) {
    OutFile_Discard(namesFile);
    Console_Printf("Error: Can't create file '%s'\n", name);
    return EXIT_FILE;
  }
  if (!Mesh_Write(mesh, grid->file, nullptr)) {
    OutFile_Discard(grid);
    OutFile_Discard(namesFile);
    Console_Printf("Error: not enough memory to write '%s'\n", name);
    return EXIT_MESH;
  }
  if (namesFile) SideNames_Write(namesFile->file, sides.data(), names.data(), (int32_t)sides.size());
  tOutFile *set[2] = {namesFile, grid};
  const char *paths[2] = {namesPath.c_str(), name};
  int first = namesFile ? 0 : 1, bad = 0;
  int status = OutFile_CloseSet(set + first, 2 - first, &bad);
  if (status) {
    Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), paths[first + bad]);
    return EXIT_FILE;
  }
  Console_Printf("Written '%s': %i points, %i tetrahedra, %i boundary triangles\n", name,
                 mesh->nPoints, mesh->nVol, mesh->nSurf);
  if (namesFile) Console_Printf("Written '%s': the names of %d sides\n", namesPath.c_str(), (int)sides.size());
  return EXIT_OK;
}

int main(int argc, char **argv) {
  static const char *const known[] = {"-e", nullptr};
  if (CmdLine_Refuse(CmdLine_UnknownOption(argc, argv, 1, known))) return syntax();
  bool entitySides = argc == 4 && strcmp(argv[3], "-e") == 0;
  if (argc != 3 && !entitySides) return syntax();
  const char *mshName = argv[1], *gridName = argv[2];
  std::string namesPath = SideNames_PathOf(gridName);
  const char *inputs[] = {mshName, nullptr}, *results[] = {gridName, namesPath.c_str(), nullptr};
  int guard = FileGuard_Files(inputs, results);
  if (guard == FILEGUARD_INPUT) return EXIT_MESH;
  if (guard) return EXIT_FILE;  // as for a result that cannot be created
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
  int status = writeGrid(m, gridName, namesPath);
  if (status != 0) return status;
  if (faults == 0) return EXIT_OK;
  Console_Printf(
      "The mesh fails %lli check%s: '%s' was written, but the solver needs a "
      "closed, conforming mesh\n",
      (long long)faults, faults == 1 ? "" : "s", gridName);
  return EXIT_CHECKS;
}
