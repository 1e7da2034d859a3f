// A solver mesh from a Gmsh geometry (see gmshgrid.h).
#include "gmshgrid.h"

#include <cstdio>

#include "runprog.h"

namespace {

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

tMesh *Test_ReadGrid(const std::string &path) {
  tRead r = {fopen(path.c_str(), "rb"), nullptr};
  if (!r.file) return nullptr;
  Test_CaptureStdout(readGrid, &r);  // the reader's progress bars
  fclose(r.file);
  return r.mesh;
}
