// Dual meshes for tests and benchmarks, made by the real TetGen: the
// distinct boundary-triangle vertices and the tetrahedron centroids of a
// solver mesh go to a .node file, "tetgen -Q" tetrahedralises them, and its
// .node/.ele output becomes a .dmsh text file.
#ifndef TESTS_DUALGEN_H
#define TESTS_DUALGEN_H

#include <string>

#include "mesh.h"

// Writes <dir>/<stem>.node (boundary vertices in triangle-list and vertex
// order, then the centroids (a + b + c + d) * 0.25 in ascending tetrahedron
// rank; exact duplicates left out), runs /usr/bin/tetgen -Q on it and
// converts <stem>.1.node/.1.ele into <dir>/<stem>.dmsh. Returns that path,
// or "" when a file cannot be written or TetGen fails.
std::string Test_MakeDualMesh(const tMesh *mesh, const std::string &dir, const std::string &stem,
                              int timeoutSeconds = 600);

#endif
