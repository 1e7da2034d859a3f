// shearmode: the shear mode u = U sin(pi y') sin(pi z') along a duct (y', z'
// the cross-section coordinates scaled to 0..1 from the grid's extent), for
// the main job's viscous case.
//
//   shearmode init gridfile solfile U
//   shearmode decay gridfile rho mu stem step count datafile
//
// init writes the .sol of the mode at rest otherwise (rho 1, p 1, kappa
// 1.4). decay reads the snapshots "<stem><t>" for t = 0, step, ..., count
// step (the names flowrun gives them), fits the mode's amplitude over the
// tetrahedra in the middle half of the duct (volume-weighted least
// squares), and writes "t amplitude analytic" lines: the analytic decay of
// the mode is exp(-(1/Ly^2 + 1/Lz^2) pi^2 mu / rho t). It prints the decay
// rate fitted to ln amplitude and the analytic one.
//
// Exit status: 0 success, 1 syntax, 2 a file not opened, created or written,
// 3 a mesh or snapshot not read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console.h"
#include "geom.h"
#include "mesh.h"

namespace {

enum { EXIT_OK = 0, EXIT_SYNTAX = 1, EXIT_FILE = 2, EXIT_MESH = 3 };

const double kPi = 3.14159265358979323846;

struct tBox {
  double lo[3], hi[3];
};

}  // namespace

static int syntax(void) {
  Console_Printf("Syntax: shearmode init gridfile solfile U\n"
                 "        shearmode decay gridfile rho mu stem step count datafile\n");
  return EXIT_SYNTAX;
}

static bool parseReal(const char *text, const char *what, double *value) {
  char *end = nullptr;
  *value = strtod(text, &end);
  if (*text && *end == '\0' && std::isfinite(*value)) return true;
  Console_Printf("Error: %s must be a real number, got '%s'\n", what, text);
  return false;
}

// The grid (with the solution sol, when given); none after the message.
static tMesh *readMesh(const char *grid, const char *sol) {
  FILE *g = fopen(grid, "rb"), *s = sol ? fopen(sol, "rb") : nullptr;
  if (!g || (sol && !s)) {
    Console_Printf("Error: Can't open file '%s'\n", !g ? grid : sol);
    if (g) fclose(g);
    if (s) fclose(s);
    return nullptr;
  }
  tMesh *mesh = Mesh_Read(g, s);
  fclose(g);
  if (s) fclose(s);
  if (!mesh) Console_Printf("Error: Can't read the mesh from '%s'\n", sol ? sol : grid);
  return mesh;
}

static tBox extent(const tMesh *mesh) {
  tBox b = {{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
  for (const tPoint *p = mesh->firstPoint; p; p = p->next) {
    const double c[3] = {p->x, p->y, p->z};
    for (int a = 0; a < 3; a++) b.lo[a] = fmin(b.lo[a], c[a]), b.hi[a] = fmax(b.hi[a], c[a]);
  }
  return b;
}

static void centroid(const tVolElem *e, double *c) {
  for (int a = 0; a < 3; a++) c[a] = 0;
  for (int k = 0; k < 4; k++) {
    c[0] += 0.25 * e->vertex[k]->x;
    c[1] += 0.25 * e->vertex[k]->y;
    c[2] += 0.25 * e->vertex[k]->z;
  }
}

// The mode's shape at c: sin(pi y') sin(pi z').
static double shape(const tBox &b, const double *c) {
  return sin(kPi * (c[1] - b.lo[1]) / (b.hi[1] - b.lo[1])) *
         sin(kPi * (c[2] - b.lo[2]) / (b.hi[2] - b.lo[2]));
}

static int writeMode(tMesh *mesh, const char *solName, double amplitude) {
  tBox b = extent(mesh);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    double c[3];
    centroid(e, c);
    e->rho = 1, e->v1 = amplitude * shape(b, c), e->v2 = e->v3 = 0, e->p = 1;
  }
  mesh->kappa = 1.4;
  FILE *f = fopen(solName, "wb");
  if (!f) {
    Console_Printf("Error: Can't create file '%s'\n", solName);
    return EXIT_FILE;
  }
  Mesh_Write(mesh, nullptr, f);
  bool ok = !ferror(f) && fclose(f) == 0;
  if (ok) return EXIT_OK;
  Console_Printf("Error: Can't write file '%s'\n", solName);
  return EXIT_FILE;
}

static int init(int argc, char **argv) {
  double amplitude;
  if (argc != 5 || !parseReal(argv[4], "U", &amplitude)) return syntax();
  tMesh *mesh = readMesh(argv[2], nullptr);
  if (!mesh) return EXIT_MESH;
  int code = writeMode(mesh, argv[3], amplitude);
  if (!code) Console_Printf("Shear mode of amplitude %g written to '%s'\n", amplitude, argv[3]);
  Mesh_Free(mesh);
  return code;
}

// Least-squares amplitude of v1 against the shape over the middle half of
// the duct's length.
static double amplitudeOf(const tMesh *mesh, const tBox &b) {
  double x0 = b.lo[0] + 0.25 * (b.hi[0] - b.lo[0]), x1 = b.hi[0] - 0.25 * (b.hi[0] - b.lo[0]);
  double num = 0, den = 0;
  for (const tVolElem *e = mesh->firstVol; e; e = e->next) {
    double c[3];
    centroid(e, c);
    if (c[0] < x0 || c[0] > x1) continue;
    double s = shape(b, c), V = fabs(Geom_TetraVolume(&e->vertex[0]->x, &e->vertex[1]->x,
                                                      &e->vertex[2]->x, &e->vertex[3]->x));
    num += e->v1 * s * V;
    den += s * s * V;
  }
  return num / den;
}

// Slope of the least-squares line through (t, ln a).
static double fittedRate(const std::vector<double> &t, const std::vector<double> &a) {
  double st = 0, sa = 0, stt = 0, sta = 0, n = (double)t.size();
  for (size_t i = 0; i < t.size(); i++) {
    double l = log(a[i]);
    st += t[i], sa += l, stt += t[i] * t[i], sta += t[i] * l;
  }
  return -(n * sta - st * sa) / (n * stt - st * st);
}

static int decay(int argc, char **argv) {
  double rho, mu, step, count;
  if (argc != 9 || !parseReal(argv[3], "rho", &rho) || !parseReal(argv[4], "mu", &mu) ||
      !parseReal(argv[6], "step", &step) || !parseReal(argv[7], "count", &count) ||
      !(step > 0) || !(count >= 2) || count > 10000)
    return syntax();
  std::vector<double> t, a;
  tBox b = {};
  for (int k = 0; k <= (int)count; k++) {
    char time[64];
    snprintf(time, sizeof time, "%0.10g", k * step);
    std::string name = std::string(argv[5]) + time;
    tMesh *mesh = readMesh(argv[2], name.c_str());
    if (!mesh) return EXIT_MESH;
    if (k == 0) b = extent(mesh);
    t.push_back(k * step);
    a.push_back(amplitudeOf(mesh, b));
    Mesh_Free(mesh);
  }
  double ly = b.hi[1] - b.lo[1], lz = b.hi[2] - b.lo[2];
  double physical = (1 / (ly * ly) + 1 / (lz * lz)) * kPi * kPi * mu / rho;
  FILE *f = fopen(argv[8], "wb");
  if (!f) {
    Console_Printf("Error: Can't create file '%s'\n", argv[8]);
    return EXIT_FILE;
  }
  fprintf(f, "# t amplitude analytic\n");
  for (size_t i = 0; i < t.size(); i++)
    fprintf(f, "%0.10g %0.10g %0.10g\n", t[i], a[i], a[0] * exp(-physical * t[i]));
  if (ferror(f) | (fclose(f) != 0)) {
    Console_Printf("Error: Can't write file '%s'\n", argv[8]);
    return EXIT_FILE;
  }
  double rate = fittedRate(t, a);
  Console_Printf("Decay rate: computed %.5g, analytic %.5g, ratio %.4f\n", rate, physical,
                 rate / physical);
  return EXIT_OK;
}

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "init") == 0) return init(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "decay") == 0) return decay(argc, argv);
  return syntax();
}
