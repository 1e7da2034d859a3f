// plateprobe: a flat-plate solution against Blasius's laminar boundary
// layer (blasius.h). The plate lies on y = 0 from its leading edge at
// x = 0; the stream comes along +x with speed U, density rho and dynamic
// viscosity mu. Blasius's layer grows under the velocity U_e at its edge,
// which a finite domain's pressure field makes differ from U by some
// percent: the probe takes U_e from the cells above the layer (eta 7 to 12
// by U; U where there are none), and Re_x = rho U_e x / mu, eta = y
// sqrt(rho U_e / (mu x)), cf = tau_w / (rho U_e^2 / 2).
//
//   plateprobe friction gridfile solfile U rho mu x0 x1 bins datafile
//   plateprobe profile gridfile solfile U rho mu x datafile
//
// friction: the skin friction in bins of x from x0 to x1. Per bin, u is
// fitted as a y + c y^4 (least squares, volume-weighted: without a pressure
// gradient the wall's momentum balance makes u'' and u''' vanish there, and
// Blasius's u follows this form to 1.7% up to eta 2.5) over the bin's cells
// whose centroid lies below eta = 2.5, or below 2.5 times the lowest
// centroid where the mesh is coarser than that; tau_w = mu a. Lines "x Re_x
// cf blasius ratio U_e/U", and the ratio's range.
// profile: the cells whose centroid lies within 2% of x as lines "eta u/U_e
// blasius" by eta, and the largest difference of u / U_e from Blasius's f'
// for eta up to 8, of the cells' mean in bins of eta 0.5 wide (a cell's own
// value differs from the flow's by the first-order flux's pattern, some
// percent of U_e on the meshes of the tutorial).
//
// Exit status: 0 success, 1 syntax, 2 a file not opened, created or
// written, 3 the mesh or the solution not read, 4 no cell where the probe
// looks (a bin or the station without cells).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blasius.h"
#include "console.h"
#include "geom.h"
#include "mesh.h"
#include "outfile.h"

namespace {

enum { EXIT_OK = 0, EXIT_SYNTAX = 1, EXIT_FILE = 2, EXIT_MESH = 3, EXIT_EMPTY = 4 };

struct tCell {
  double x, y, u, volume;
};

struct tStream {
  double U, rho, mu;
  double reynolds(double x) const { return rho * U * x / mu; }
  double eta(double x, double y) const { return y * sqrt(rho * U / (mu * x)); }
  // The same stream with the edge velocity Ue.
  tStream at(double Ue) const { return tStream{Ue, rho, mu}; }
};

}  // namespace

static int syntax(void) {
  Console_Printf("Syntax: plateprobe friction gridfile solfile U rho mu x0 x1 bins datafile\n"
                 "        plateprobe profile gridfile solfile U rho mu x datafile\n");
  return EXIT_SYNTAX;
}

// The n arguments from argv[first] as positive finite reals into out, named
// by names in the message of the first that is none.
static bool positiveReals(char **argv, int first, int n, const char *const *names, double *out) {
  for (int k = 0; k < n; k++) {
    const char *text = argv[first + k];
    char *end = nullptr;
    out[k] = strtod(text, &end);
    if (!*text || *end != '\0' || !std::isfinite(out[k])) {
      Console_Printf("Error: %s must be a real number, got '%s'\n", names[k], text);
      return false;
    }
    if (!(out[k] > 0.0)) {
      Console_Printf("Error: %s must be above 0, got '%s'\n", names[k], text);
      return false;
    }
  }
  return true;
}

// The cells of grid with solution sol: centroid, axial velocity, volume.
// EXIT_OK, or the exit status after the message.
static int readCells(const char *grid, const char *sol, std::vector<tCell> *cells) {
  FILE *g = fopen(grid, "rb"), *s = fopen(sol, "rb");
  if (!g || !s) {
    Console_Printf("Error: Can't open file '%s'\n", !g ? grid : sol);
    if (g) fclose(g);
    if (s) fclose(s);
    return EXIT_FILE;
  }
  tMesh *mesh = Mesh_Read(g, s);
  fclose(g);
  fclose(s);
  if (!mesh) {
    Console_Printf("Error: Can't read the mesh and solution from '%s' and '%s'\n", grid, sol);
    return EXIT_MESH;
  }
  for (const tVolElem *e = mesh->firstVol; e; e = e->next) {
    tCell c = {0, 0, e->v1, fabs(Geom_TetraVolume(&e->vertex[0]->x, &e->vertex[1]->x,
                                                  &e->vertex[2]->x, &e->vertex[3]->x))};
    for (int k = 0; k < 4; k++) c.x += 0.25 * e->vertex[k]->x, c.y += 0.25 * e->vertex[k]->y;
    cells->push_back(c);
  }
  Mesh_Free(mesh);
  return EXIT_OK;
}

static int finish(tOutFile *f, const char *path) {
  int status = OutFile_Close(f);
  if (status == OUTFILE_OK) return EXIT_OK;
  Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), path);
  return EXIT_FILE;
}

static tOutFile *create(const char *path) {
  tOutFile *f = OutFile_Open(path);
  if (!f) Console_Printf("Error: Can't create file '%s'\n", path);
  return f;
}

// The edge velocity over the cells of [lo, hi) in x: the volume-weighted
// mean u of those at eta 7 to 12 by U (Blasius's f' is 1 there to 3e-6), or
// U without any.
static double edgeVelocity(const std::vector<tCell> &cells, const tStream &s, double lo, double hi) {
  double sum = 0, volume = 0;
  for (const tCell &c : cells) {
    if (c.x < lo || c.x >= hi || !(c.x > 0.0)) continue;
    double eta = s.eta(c.x, c.y);
    if (eta >= 7.0 && eta <= 12.0) sum += c.volume * c.u, volume += c.volume;
  }
  return volume > 0.0 ? sum / volume : s.U;
}

// The wall slope a of u = a y + c y^4 over the cells of [lo, hi) in x near
// the wall (see the head of the file); false when the bin has none.
static bool wallSlope(const std::vector<tCell> &cells, const tStream &s, double lo, double hi,
                      double *slope) {
  double x = 0.5 * (lo + hi), lowest = HUGE_VAL;
  for (const tCell &c : cells)
    if (c.x >= lo && c.x < hi && c.y > 0.0) lowest = fmin(lowest, c.y);
  if (!(lowest < HUGE_VAL)) return false;
  double band = fmax(2.5 / s.eta(x, 1.0), 2.5 * lowest);
  double m11 = 0, m12 = 0, m22 = 0, b1 = 0, b2 = 0;
  int n = 0;
  for (const tCell &c : cells) {
    if (c.x < lo || c.x >= hi || !(c.y > 0.0) || c.y > band) continue;
    double y = c.y / band, y4 = y * y * y * y, w = c.volume;  // y in units of the band
    m11 += w * y * y, m12 += w * y * y4, m22 += w * y4 * y4;
    b1 += w * y * c.u, b2 += w * y4 * c.u;
    n++;
  }
  double det = m11 * m22 - m12 * m12;
  if (n >= 3 && det > 1e-12 * m11 * m22) *slope = (b1 * m22 - b2 * m12) / det / band;
  else *slope = b1 / m11 / band;
  return true;
}

static int friction(int argc, char **argv) {
  static const char *const names[6] = {"U", "rho", "mu", "x0", "x1", "bins"};
  double v[6];
  if (argc != 11 || !positiveReals(argv, 4, 6, names, v)) return syntax();
  tStream s = {v[0], v[1], v[2]};
  double x0 = v[3], x1 = v[4], bins = v[5];
  if (!(x1 > x0) || bins != floor(bins) || bins > 10000) {
    Console_Printf("Error: need x0 < x1 and a whole number of bins up to 10000\n");
    return syntax();
  }
  std::vector<tCell> cells;
  int read = readCells(argv[2], argv[3], &cells);
  if (read) return read;
  tBlasius b;
  Blasius_Solve(&b);
  tOutFile *f = create(argv[10]);
  if (!f) return EXIT_FILE;
  fprintf(f->file, "# x Re_x cf blasius ratio U_e/U\n");
  double least = HUGE_VAL, most = 0;
  int n = (int)bins;
  for (int k = 0; k < n; k++) {
    double lo = x0 + (x1 - x0) * k / n, hi = x0 + (x1 - x0) * (k + 1) / n, x = 0.5 * (lo + hi);
    double slope;
    tStream e = s.at(edgeVelocity(cells, s, lo, hi));
    if (!wallSlope(cells, e, lo, hi, &slope)) {
      OutFile_Discard(f);
      Console_Printf("Error: no cell above the plate between x = %g and %g\n", lo, hi);
      return EXIT_EMPTY;
    }
    double cf = 2 * e.mu * slope / (e.rho * e.U * e.U), blasius = Blasius_Friction(&b, e.reynolds(x));
    fprintf(f->file, "%0.10g %0.10g %0.10g %0.10g %0.10g %0.10g\n", x, e.reynolds(x), cf, blasius,
            cf / blasius, e.U / s.U);
    least = fmin(least, cf / blasius), most = fmax(most, cf / blasius);
  }
  int code = finish(f, argv[10]);
  if (!code)
    Console_Printf("Skin friction over Blasius's: %.3f to %.3f for x %g to %g\n", least, most, x0,
                   x1);
  return code;
}

static int profile(int argc, char **argv) {
  static const char *const names[4] = {"U", "rho", "mu", "x"};
  double v[4];
  if (argc != 9 || !positiveReals(argv, 4, 4, names, v)) return syntax();
  tStream s = {v[0], v[1], v[2]};
  double x = v[3];
  std::vector<tCell> cells, near;
  int read = readCells(argv[2], argv[3], &cells);
  if (read) return read;
  for (const tCell &c : cells)
    if (fabs(c.x - x) <= 0.02 * x && c.y > 0.0) near.push_back(c);
  if (near.empty()) {
    Console_Printf("Error: no cell above the plate within 2%% of x = %g\n", x);
    return EXIT_EMPTY;
  }
  std::sort(near.begin(), near.end(), [](const tCell &a, const tCell &b) { return a.y < b.y; });
  tStream e = s.at(edgeVelocity(near, s, 0.98 * x, 1.02 * x + 1e-300));
  tBlasius b;
  Blasius_Solve(&b);
  tOutFile *f = create(argv[8]);
  if (!f) return EXIT_FILE;
  fprintf(f->file, "# eta u/U_e blasius\n");
  std::vector<double> sum(16, 0.0), volume(16, 0.0);  // per bin of eta up to 8
  for (const tCell &c : near) {
    double eta = e.eta(c.x, c.y), u = c.u / e.U, exact = Blasius_Velocity(&b, eta);
    fprintf(f->file, "%0.10g %0.10g %0.10g\n", eta, u, exact);
    if (eta < 8.0) sum[(int)(2 * eta)] += c.volume * (u - exact), volume[(int)(2 * eta)] += c.volume;
  }
  double worst = 0;
  for (int k = 0; k < 16; k++)
    if (volume[k] > 0.0) worst = fmax(worst, fabs(sum[k] / volume[k]));
  int code = finish(f, argv[8]);
  if (!code)
    Console_Printf("Velocity profile at x = %g (Re_x %.4g, U_e/U %.4f): %zu cells, largest "
                   "difference from Blasius's %.4f of U_e\n", x, e.reynolds(x), e.U / s.U,
                   near.size(), worst);
  return code;
}

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "friction") == 0) return friction(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "profile") == 0) return profile(argc, argv);
  return syntax();
}
