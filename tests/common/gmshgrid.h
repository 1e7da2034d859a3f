// A solver mesh from a Gmsh geometry, for tests that need an unstructured
// mesh: gmsh meshes it, gmshimport turns it into a .grid, the library reads
// it back.
#ifndef TESTS_GMSHGRID_H
#define TESTS_GMSHGRID_H

#include <string>
#include <vector>

#include "mesh.h"

// The mesh of the geometry file geo (gmsh -3 with the extra arguments, into
// dir as mesh.msh and mesh.grid); none when gmsh, gmshimport or the reader
// fails.
tMesh *Test_GmshMesh(const std::string &dir, const std::string &geo,
                     const std::vector<std::string> &extra = {});
// The Gmsh geometry of a duct length x 1 x 1 at mesh size lc (both as
// written into the file), every face a wall (side 1).
std::string Test_GmshDuct(const std::string &length, const std::string &lc);
// The .grid at path read again (the reader's progress bars captured); none
// when it cannot be opened or read.
tMesh *Test_ReadGrid(const std::string &path);

#endif
