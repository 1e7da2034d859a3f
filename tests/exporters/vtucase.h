// vtkdump's files as a third-party reader sees them: tests/exporters/
// vturead.py (meshio for .vtu, the XML parser for .pvd) prints them as text,
// read back here into plain tables.
#ifndef TESTS_EXPORTERS_VTUCASE_H
#define TESTS_EXPORTERS_VTUCASE_H

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gridtext.h"
#include "runprog.h"

const char *const kPython = "/usr/bin/python3";

struct tVtuField {
  size_t n = 0, width = 0;
  std::vector<double> values;  // n * width
  const double *at(size_t k) const { return &values[k * width]; }
};

struct tVtuText {
  bool ok = false;
  std::string error;  // the reader's message when not ok
  std::vector<tXyz> points;
  std::string cellType;
  std::vector<std::vector<long>> cells;  // 0-based point numbers
  std::map<std::string, tVtuField> pointData, cellData;
};

inline bool Vtu_ReaderPresent() {
  return Test_Run(kPython, {"-c", "import meshio"}).status == 0;
}

inline tVtuText Vtu_Read(const std::string &path) {
  tVtuText v;
  tRunResult r = Test_Run(kPython, {Test_SourcePath("tests/exporters/vturead.py"), path}, "", "", 120);
  if (r.status != 0) {
    v.error = r.err;
    return v;
  }
  std::istringstream in(r.out);
  std::string word;
  while (in >> word) {
    size_t n = 0, width = 0;
    if (word == "points") {
      in >> n;
      v.points.resize(n);
      for (tXyz &p : v.points) in >> p[0] >> p[1] >> p[2];
    } else if (word == "cells") {
      in >> v.cellType >> n;
      width = v.cellType == "tetra" ? 4 : 3;
      v.cells.assign(n, std::vector<long>(width));
      for (std::vector<long> &c : v.cells)
        for (long &k : c) in >> k;
    } else if (word == "point_data" || word == "cell_data") {
      std::string name;
      in >> name >> n >> width;
      tVtuField &f = (word == "point_data" ? v.pointData : v.cellData)[name];
      f.n = n, f.width = width;
      f.values.resize(n * width);
      for (double &x : f.values) in >> x;
    } else {
      v.error = "unexpected word " + word;
      return v;
    }
  }
  v.ok = !in.bad();
  return v;
}

// The data sets of a .pvd: (timestep, file), in file order.
inline std::vector<std::pair<std::string, std::string>> Pvd_Read(const std::string &path) {
  std::vector<std::pair<std::string, std::string>> sets;
  tRunResult r = Test_Run(kPython, {Test_SourcePath("tests/exporters/vturead.py"), "--pvd", path});
  std::istringstream in(r.out);
  std::string word, time, file;
  while (in >> word >> time >> file) sets.push_back({time, file});
  return sets;
}

// (b - a) x (c - a)
inline tXyz Vtu_Cross(const tXyz &a, const tXyz &b, const tXyz &c) {
  double u[3], w[3];
  for (int k = 0; k < 3; k++) u[k] = b[k] - a[k], w[k] = c[k] - a[k];
  return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

inline double Vtu_Dot(const tXyz &a, const tXyz &b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

#endif
