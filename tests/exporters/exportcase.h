// Cases and readers for the exporter runs: a finished flowrun computation
// on a small channel lattice (inlet, outlet, walls) with its TetGen dual
// mesh, plain-text readers of .dmsh, Tecplot and .bb files, and the plain
// rules the exporters' files must follow, written out independently of the
// programs: the first-meeting point numbering and the smoothing average.
#ifndef TESTS_EXPORTERS_EXPORTCASE_H
#define TESTS_EXPORTERS_EXPORTCASE_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "../converters/waitprobe.h"
#include "../flowrun/flowcase.h"

typedef std::array<int, 4> tCorners;  // 0-based point indices

// A .dmsh file as text: points in file order, elements in file order.
struct tDmshText {
  std::vector<tXyz> points;
  std::vector<tCorners> elems;
};

inline tDmshText Dmsh_Parse(const std::string &path) {
  tDmshText d;
  std::istringstream in(Test_ReadFile(path));
  long n = 0, m = 0;
  in >> n >> m;
  d.points.resize((size_t)n);
  for (tXyz &p : d.points) in >> p[0] >> p[1] >> p[2];
  d.elems.resize((size_t)m);
  for (tCorners &e : d.elems) {
    for (int &k : e) {
      in >> k;
      k--;
    }
  }
  if (!in) d = tDmshText();
  return d;
}

inline std::string Dmsh_Text(const tDmshText &d) {
  std::ostringstream o;
  char line[128];
  o << d.points.size() << "\n" << d.elems.size() << "\n";
  for (const tXyz &p : d.points) {
    snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
    o << line;
  }
  for (const tCorners &e : d.elems)
    o << e[0] + 1 << " " << e[1] + 1 << " " << e[2] + 1 << " " << e[3] + 1 << "\n";
  return o.str();
}

// A Tecplot point file as written by the exporters.
struct tTecplot {
  std::vector<std::string> lines;  // all lines, without line ends
  int n = -1, e = -1;              // from the zone line
  std::vector<std::array<double, 6>> points;  // x y z mach density press
  std::vector<std::string> pointText;         // the point lines
  std::vector<tCorners> elems;                // 1-based numbers
  bool ok = false;                            // header parsed, counts match
};

inline tTecplot Tec_Parse(const std::string &text) {
  tTecplot t;
  t.lines = Case_Lines(text);
  if (t.lines.size() < 2 ||
      sscanf(t.lines[1].c_str(), "ZONE N=%d,E=%d, F=FEPOINT, ET=TETRAHEDRON", &t.n, &t.e) != 2)
    return t;
  if (t.lines.size() != 2 + (size_t)t.n + (size_t)t.e) return t;
  for (int i = 0; i < t.n; i++) {
    const std::string &l = t.lines[2 + i];
    std::array<double, 6> v;
    std::istringstream in(l);
    for (double &x : v) {
      std::string word;
      in >> word;
      x = strtod(word.c_str(), nullptr);
    }
    t.points.push_back(v);
    t.pointText.push_back(l);
  }
  for (int i = 0; i < t.e; i++) {
    tCorners c;
    if (sscanf(t.lines[2 + t.n + i].c_str(), "%d %d %d %d", &c[0], &c[1], &c[2], &c[3]) != 4)
      return t;
    t.elems.push_back(c);
  }
  t.ok = true;
  return t;
}

// "%15g" of x, y and z: the first 45 characters of a point line.
inline std::string Tec_Xyz(const tXyz &p) {
  char text[64];
  snprintf(text, sizeof text, "%15g%15g%15g", p[0], p[1], p[2]);
  return text;
}

// The plain numbering rule: elements from the last in the file to the first
// (those kept), corners in ascending point index; a point is numbered when
// first met. Gives, per output number - 1, the point index, and per kept
// element (in walk order) its corners' numbers.
struct tNumbering {
  std::vector<int> pointOf;       // output number - 1 -> point index
  std::vector<int> numberOf;      // point index -> output number, 0 if none
  std::vector<tCorners> elems;    // 1-based numbers, in walk order
};

inline tNumbering Numbering_Plain(const tDmshText &d, const std::vector<bool> &kept = {}) {
  tNumbering r;
  r.numberOf.assign(d.points.size(), 0);
  for (size_t i = d.elems.size(); i-- > 0;) {
    if (!kept.empty() && !kept[i]) continue;
    tCorners c = d.elems[i];
    std::sort(c.begin(), c.end());
    tCorners numbers;
    for (int k = 0; k < 4; k++) {
      if (r.numberOf[c[k]] == 0) {
        r.pointOf.push_back(c[k]);
        r.numberOf[c[k]] = (int)r.pointOf.size();
      }
      numbers[k] = r.numberOf[c[k]];
    }
    r.elems.push_back(numbers);
  }
  return r;
}

inline double Tet_Volume(const tXyz &a, const tXyz &b, const tXyz &c, const tXyz &d) {
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; k++) u[k] = b[k] - a[k], v[k] = c[k] - a[k], w[k] = d[k] - a[k];
  return fabs(u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
              u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}

typedef std::array<double, 5> tState;  // rho, v1, v2, v3, e

// The plain smoothing rule: corner means per kept element, then per point
// the volume-weighted mean of the means of the kept elements around it.
// Points in no kept element get the zero state.
inline std::vector<tState> Smooth_Plain(const tDmshText &d, const std::vector<tState> &q,
                                        const std::vector<bool> &kept) {
  std::vector<tState> sum(d.points.size(), tState{0, 0, 0, 0, 0});
  std::vector<double> volume(d.points.size(), 0.0);
  for (size_t i = 0; i < d.elems.size(); i++) {
    if (!kept.empty() && !kept[i]) continue;
    const tCorners &c = d.elems[i];
    double v = Tet_Volume(d.points[c[0]], d.points[c[1]], d.points[c[2]], d.points[c[3]]);
    for (int j = 0; j < 5; j++) {
      double mean = 0.25 * (q[c[0]][j] + q[c[1]][j] + q[c[2]][j] + q[c[3]][j]);
      for (int k : c) sum[k][j] += v * mean;
    }
    for (int k : c) volume[k] += v;
  }
  for (size_t k = 0; k < sum.size(); k++)
    for (int j = 0; j < 5; j++) sum[k][j] = volume[k] > 0 ? sum[k][j] / volume[k] : 0.0;
  return sum;
}

// Mach number, density and pressure of a state, as the Tecplot file shows them.
inline std::array<double, 3> Tec_Values(const tState &q, double kappa) {
  double s = q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  double p = (q[4] - 0.5 * s * q[0]) * (kappa - 1);
  return {sqrt(s / (kappa * p / q[0])), q[0], p};
}

// |a - b| within six significant digits of b (the "%15g" print).
inline bool Six(double a, double b, double absTol = 1e-9) {
  return fabs(a - b) <= 6e-6 * fabs(b) + absTol;
}

// The values of a .bb file after its "3 1 N 2" header (empty if malformed).
inline std::vector<double> Bb_Values(const std::string &path, std::string *header = nullptr) {
  std::vector<std::string> lines = Case_Lines(Test_ReadFile(path));
  std::vector<double> values;
  if (lines.empty()) return values;
  if (header) *header = lines[0];
  for (size_t i = 1; i < lines.size(); i++) values.push_back(strtod(lines[i].c_str(), nullptr));
  return values;
}

// The finished computation every exporter test reads: a 9 x 3 x 3 lattice
// (x 0..4, y and z 0..0.5; side 1 at x = 0 an inlet, side 2 at x = 4 an
// outlet, side 3 walls) with a pressure bump, run by flowrun for a few
// steps with viscosity. dir holds run.ini and res.sol.
struct tFinishedRun {
  std::string dir;
  tCaseMesh mesh;
  tCaseConfig config;
  tRunResult flowrun;
};

inline tCaseConfig Export_Config(const tCaseMesh &m) {
  tCaseConfig c = Case_Config(m, true);
  c.rmi = "0.01";
  c.heatCond = "0.01";
  c.time = "0.05";
  c.integrator = "ec";
  c.sides = {"1 inlet fixed 1.2 0.3 0 0 1.1", "2 outlet physical 1 0 0 0 1"};
  return c;
}

inline tFinishedRun *Export_FinishedRun(const std::string &tag) {
  tFinishedRun *r = new tFinishedRun;
  r->dir = Test_TempDir(tag);
  tLatticeBox box{9, 3, 3, 0.0, 4.0, 0.0, 0.5, 0.0, 0.5, 1, 2, 3};
  r->mesh = Case_MakeMesh(box, r->dir, "bump", 1.4, [](const tXyz &c) {
    return tPrim{1.0, 0.1 * c[1], 0.0, 0.05, 1.0 + 0.5 * exp(-4.0 * (c[0] - 2.0) * (c[0] - 2.0))};
  });
  r->config = Export_Config(r->mesh);
  if (!r->mesh.dmsh.empty()) r->flowrun = Case_Run(r->dir, r->config);
  return r;
}

// Runs f with the console's output (the library's progress bars) kept out
// of the test log.
template <class F>
inline void Export_Quiet(F &&f) {
  typedef std::remove_reference_t<F> tF;
  Test_CaptureStdout([](void *arg) { (*static_cast<tF *>(arg))(); }, &f);
}

// Writes dir/name with the configuration text and runs program on it in dir.
inline tRunResult Export_Run(const std::string &program, const std::string &dir,
                             const tCaseConfig &c, const std::string &name,
                             const std::vector<std::string> &extra = {}) {
  Test_WriteFile(dir + "/" + name, c.text());
  std::vector<std::string> args{name};
  args.insert(args.end(), extra.begin(), extra.end());
  return Test_Run(Test_Program(program), args, dir, "", 120);
}

// Success when every piece occurs in text, each after the end of the one before.
inline ::testing::AssertionResult Export_InOrder(const std::string &text,
                                                 const std::vector<std::string> &pieces) {
  size_t at = 0;
  for (const std::string &piece : pieces) {
    size_t found = text.find(piece, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing \"" << piece << "\" after offset " << at
                                           << " in:\n" << text;
    at = found + piece.size();
  }
  return ::testing::AssertionSuccess();
}

#endif
