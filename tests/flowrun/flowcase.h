// Cases for flowrun runs: a lattice mesh with a per-tetrahedron initial
// state written as .grid/.sol, its TetGen dual mesh, a configuration text,
// and readers for the result files.
//
// Lattices are laid out on binary fractions (spacings such as 0.25 or
// 0.125) so that centroids and boundary vertices are exact doubles: TetGen
// then sees the lattice's coplanar points as exactly coplanar and makes no
// flat slivers, whose huge shape-function gradients would wreck the viscous
// step.
#ifndef TESTS_FLOWRUN_FLOWCASE_H
#define TESTS_FLOWRUN_FLOWCASE_H

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dualgen.h"
#include "geom.h"
#include "lattice.h"
#include "mesh.h"
#include "runprog.h"

typedef std::array<double, 5> tPrim;  // rho, v1, v2, v3, p
typedef std::array<double, 3> tXyz;

struct tCaseMesh {
  std::string grid, sol, dmsh;  // absolute paths
  std::vector<tXyz> centroid;   // per tetrahedron, in .grid/.sol order
  std::vector<double> volume;   // per tetrahedron, in .grid/.sol order
};

// Writes <dir>/<stem>.grid, .sol (state from init at each centroid, kappa)
// and .dmsh; mark, when given, may renumber the lattice's sides first.
// Tetrahedra appear in the files newest first, as Mesh_Write lists them; the
// returned tables follow that order.
inline tCaseMesh Case_MakeMesh(const tLatticeBox &box, const std::string &dir,
                               const std::string &stem, double kappa,
                               const std::function<tPrim(const tXyz &)> &init,
                               const std::function<void(tMesh *)> &mark = {}) {
  tCaseMesh out;
  tMesh *mesh = Lattice_Build(&box);
  if (!mesh) return out;
  if (mark) mark(mesh);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    tXyz c{0, 0, 0};
    for (int k = 0; k < 4; k++) {
      c[0] += e->vertex[k]->x * 0.25;
      c[1] += e->vertex[k]->y * 0.25;
      c[2] += e->vertex[k]->z * 0.25;
    }
    tPrim w = init(c);
    e->rho = w[0], e->v1 = w[1], e->v2 = w[2], e->v3 = w[3], e->p = w[4];
    out.centroid.push_back(c);
    out.volume.push_back(Geom_TetraVolume(&e->vertex[0]->x, &e->vertex[1]->x, &e->vertex[2]->x,
                                          &e->vertex[3]->x));
  }
  mesh->kappa = kappa;
  out.grid = dir + "/" + stem + ".grid";
  out.sol = dir + "/" + stem + ".sol";
  struct tWrite {
    tMesh *mesh;
    FILE *grid, *sol;
  } w{mesh, fopen(out.grid.c_str(), "wb"), fopen(out.sol.c_str(), "wb")};
  if (!w.grid || !w.sol) return out;
  // The writer's progress bars would only clutter the test log.
  Test_CaptureStdout([](void *a) {
    tWrite *w = static_cast<tWrite *>(a);
    Mesh_Write(w->mesh, w->grid, w->sol);
  }, &w);
  fclose(w.grid);
  fclose(w.sol);
  out.dmsh = Test_MakeDualMesh(mesh, dir, stem);
  Mesh_Free(mesh);
  return out;
}

// The entries of a configuration, as text; defaults give a short wall-only run.
struct tCaseConfig {
  std::string grid, dmsh;
  std::string removeOuter = "0";
  std::string init;           // "1 rho v1 v2 v3 p kappa" or "0 path.sol"
  std::string rmi = "0", heatCond = "0";
  std::string out = "res.sol", conv = "conv.txt", stat = "stat.txt";
  std::string lInf = "-", time = "-", snap = "-";
  std::string integrator = "euler";
  std::vector<std::string> sides;  // "1 inlet fixed 1 0.5 0 0 1"
  std::vector<std::string> options;  // lines after the sides: "physics sound"

  std::string text() const {
    std::ostringstream o;
    o << grid << "\n" << removeOuter << "\n" << dmsh << "\n" << init << "\n" << rmi << "\n"
      << heatCond << "\n" << out << "\n" << conv << "\n" << stat << "\n" << lInf << "\n" << time
      << "\n" << snap << "\n" << integrator << "\n" << sides.size() << "\n";
    for (const std::string &s : sides) o << s << "\n";
    for (const std::string &s : options) o << s << "\n";
    return o.str();
  }
};

inline tCaseConfig Case_Config(const tCaseMesh &m, bool fromSol) {
  tCaseConfig c;
  c.grid = m.grid;
  c.dmsh = m.dmsh;
  c.init = fromSol ? "0 " + m.sol : "1 1 0 0 0 1 1.4";
  return c;
}

// Writes <dir>/run.ini and runs flowrun on it in dir.
inline tRunResult Case_Run(const std::string &dir, const tCaseConfig &c,
                           const std::vector<std::string> &extra = {}, int timeout = 120) {
  Test_WriteFile(dir + "/run.ini", c.text());
  std::vector<std::string> args{"run.ini"};
  args.insert(args.end(), extra.begin(), extra.end());
  return Test_Run(Test_Program("flowrun"), args, dir, "", timeout);
}

// The states of a .sol file (empty when it is not complete).
inline std::vector<tPrim> Case_ReadSol(const std::string &path, double *kappa = nullptr) {
  std::istringstream in(Test_ReadFile(path));
  long n = -1;
  double k = 0;
  std::vector<tPrim> states;
  if (!(in >> n >> k) || n < 0) return states;
  for (long i = 0; i < n; i++) {
    tPrim w;
    std::string t;
    for (double &v : w) {
      if (!(in >> t)) return {};
      v = strtod(t.c_str(), nullptr);
    }
    states.push_back(w);
  }
  if (kappa) *kappa = k;
  return states;
}

inline std::vector<std::string> Case_Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Names in dir that start with prefix, sorted.
inline std::vector<std::string> Case_List(const std::string &dir, const std::string &prefix = "") {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != ".." && n.compare(0, prefix.size(), prefix) == 0) names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Removes dir and everything below it.
inline void Case_RemoveDir(const std::string &dir) {
  if (dir.empty()) return;
  nftw(dir.c_str(),
       [](const char *path, const struct stat *, int, struct FTW *) { return remove(path); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

// A temporary directory that goes when the test is done with it.
struct tCaseDir {
  std::string path;
  explicit tCaseDir(const std::string &tag) : path(Test_TempDir(tag)) {}
  ~tCaseDir() { Case_RemoveDir(path); }
  tCaseDir(const tCaseDir &) = delete;
  tCaseDir &operator=(const tCaseDir &) = delete;
};

// A suite over the bump case, built once: a 9 x 3 x 3 channel of length 4
// at rest with a Gaussian pressure bump in the middle (it sets the gas
// moving), and its dual mesh; each test gets a fresh directory dir.
class Case_BumpSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    meshDir = new std::string(Test_TempDir("flowrun-bump-mesh"));
    tLatticeBox box{9, 3, 3, 0.0, 4.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
    bump = new tCaseMesh(Case_MakeMesh(box, *meshDir, "bump", 1.4, [](const tXyz &c) {
      return tPrim{1.0, 0.0, 0.0, 0.0, 1.0 + 0.5 * exp(-4.0 * (c[0] - 2.0) * (c[0] - 2.0))};
    }));
  }
  static void TearDownTestSuite() { Case_RemoveDir(*meshDir); }
  void SetUp() override {
    ASSERT_FALSE(bump->dmsh.empty()) << "no dual mesh";
    dir = Test_TempDir("flowrun-case");
  }
  void TearDown() override { Case_RemoveDir(dir); }
  static inline std::string *meshDir;
  static inline tCaseMesh *bump;
  std::string dir;
};

// The progress bytes of one complete pass.
inline std::string Case_Progress(const std::string &label) {
  std::string s = label + " [" + std::string(25, ' ') + "]" + std::string(26, '\b');
  s += std::string(25, '*') + "]";
  for (size_t i = 0; i < label.size() + 28; i++) s += "\b \b";
  return s;
}

#endif
