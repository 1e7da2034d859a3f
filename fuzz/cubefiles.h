// A unit cube of five tetrahedra with its twelve boundary triangles (side 1
// at x = 0, side 2 at x = 1, side 3 elsewhere), a solution for it and a
// dual mesh: the files that the configuration corpora name.
#ifndef FUZZ_CUBEFILES_H
#define FUZZ_CUBEFILES_H

#include <cstddef>
#include <cstdint>

#include "memfiles.h"

static const char kCubeGrid[] =
    "8\n5\n12\n"
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"
    "2 3 5 8\n1 2 3 5\n4 2 3 8\n6 2 5 8\n7 3 5 8\n"
    "1 3 5 1\n3 5 7 1\n2 4 8 2\n2 6 8 2\n1 2 3 3\n2 3 4 3\n"
    "5 6 8 3\n5 7 8 3\n1 2 5 3\n2 5 6 3\n3 4 8 3\n3 7 8 3\n";

static const char kCubeSol[] =
    "5\n1.4\n"
    "1 0 0 0 1\n1 0.1 0 0 1\n0.5 0 0 0 0.4\n1 0 0 0 1\n0.125 0 0 0 0.1\n";

// A .sol whose element count does not match the cube.
static const char kWrongSol[] = "4\n1.4\n1 0 0 0 1\n1 0 0 0 1\n1 0 0 0 1\n1 0 0 0 1\n";

// A .grid that ends in its third tetrahedron.
static const char kShortGrid[] =
    "8\n5\n12\n"
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"
    "2 3 5 8\n1 2 3 5\n4 2";

// The dual mesh that seedout, TetGen and tetimport make of the cube.
static const char kCubeDmsh[] =
    "13\n"
    "36\n"
    "0 0 0\n"
    "1 0 1\n"
    "0 0 1\n"
    "1 0 0\n"
    "1 1 0\n"
    "1 1 1\n"
    "0 1 1\n"
    "0 1 0\n"
    "0.5 0.5 0.5\n"
    "0.25 0.25 0.25\n"
    "0.75 0.75 0.25\n"
    "0.75 0.25 0.75\n"
    "0.25 0.75 0.75\n"
    "4 9 10 12\n"
    "4 9 10 11\n"
    "4 9 11 12\n"
    "1 4 10 12\n"
    "1 4 10 11\n"
    "2 4 11 12\n"
    "1 2 4 12\n"
    "2 4 5 11\n"
    "3 9 10 12\n"
    "3 9 12 13\n"
    "3 9 10 13\n"
    "5 7 8 13\n"
    "5 6 7 13\n"
    "5 8 11 13\n"
    "5 6 11 13\n"
    "8 9 11 13\n"
    "1 4 5 11\n"
    "2 6 11 12\n"
    "1 3 10 12\n"
    "1 2 3 12\n"
    "2 3 12 13\n"
    "1 5 8 11\n"
    "6 9 11 13\n"
    "2 6 7 13\n"
    "2 3 7 13\n"
    "8 9 10 13\n"
    "1 3 10 13\n"
    "1 8 10 11\n"
    "1 3 7 13\n"
    "1 7 8 13\n"
    "8 9 10 11\n"
    "2 5 6 11\n"
    "2 6 12 13\n"
    "6 9 12 13\n"
    "6 9 11 12\n"
    "1 8 10 13\n";

// Serves the fuzz input as the configuration file name, beside the cube's
// files (and a wrong solution and a short grid), until MemFiles_End.
inline void CubeFiles_Serve(const char *name, const uint8_t *data, size_t size) {
  static tMemFile files[] = {
      {"", "", 0},
      {"cube.grid", kCubeGrid, sizeof kCubeGrid - 1},
      {"cube.sol", kCubeSol, sizeof kCubeSol - 1},
      {"cube.dmsh", kCubeDmsh, sizeof kCubeDmsh - 1},
      {"wrong.sol", kWrongSol, sizeof kWrongSol - 1},
      {"short.grid", kShortGrid, sizeof kShortGrid - 1},
  };
  files[0] = tMemFile{name, reinterpret_cast<const char *>(data), size};
  MemFiles_Begin(files, sizeof files / sizeof files[0]);
}

#endif
