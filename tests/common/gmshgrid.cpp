// A solver mesh from a Gmsh geometry (see gmshgrid.h).
#include "gmshgrid.h"

#include <cstdio>

#include "runprog.h"

namespace {

// Passes the open file in and the mesh out through the single void pointer that Test_CaptureStdout
// hands on.
struct tRead {
  FILE *file;
  tMesh *mesh;
};

void readGrid(void *arg) {
  tRead *r = (tRead *)arg;
  r->mesh = Mesh_Read(r->file, nullptr);
}

}  // namespace

tMesh *Test_GmshMesh(const std::string &dir, const std::string &geo,
                     const std::vector<std::string> &extra) {
  std::vector<std::string> args = {"-3", geo};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-o", "mesh.msh"});
  if (Test_Run("/usr/bin/gmsh", args, dir, "", 120).status != 0) return nullptr;
  tRunResult i = Test_Run(Test_Program("gmshimport"), {"mesh.msh", "mesh.grid"}, dir, "", 120);
  if (i.status != 0) return nullptr;
  return Test_ReadGrid(dir + "/mesh.grid");
}

std::string Test_GmshDuct(const std::string &length, const std::string &lc) {
  return "lc = " + lc + ";\n"
         "Point(1) = {0, 0, 0, lc}; Point(2) = {" + length + ", 0, 0, lc};\n"
         "Point(3) = {" + length + ", 1, 0, lc}; Point(4) = {0, 1, 0, lc};\n"
         "Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};\n"
         "Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};\n"
         "out[] = Extrude {0, 0, 1} { Surface{1}; };\n"
         "Physical Surface(\"walls\", 1) = {1, out[0], out[2], out[3], out[4], out[5]};\n"
         "Physical Volume(\"gas\", 1) = {out[1]};\n";
}

tMesh *Test_ReadGrid(const std::string &path) {
  tRead r = {fopen(path.c_str(), "rb"), nullptr};
  if (!r.file) return nullptr;
  Test_CaptureStdout(readGrid, &r);  // the reader's progress bars
  fclose(r.file);
  return r.mesh;
}
