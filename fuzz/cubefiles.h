// A unit cube of five tetrahedra with its twelve boundary triangles (side 1
// at x = 0, side 2 at x = 1, side 3 elsewhere), a solution for it and a
// dual mesh file: the files that the configuration corpus names.
#ifndef FUZZ_CUBEFILES_H
#define FUZZ_CUBEFILES_H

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

static const char kCubeDmsh[] =
    "5\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n1 2 3 4\n2 3 4 5\n";

#endif
