// A .grid file as text, read without the library: points, tetrahedra and
// triangles with their side, as the file lists them (1-based corners), for
// tests that compare what a program wrote or read with the file itself.
#ifndef TESTS_COMMON_GRIDTEXT_H
#define TESTS_COMMON_GRIDTEXT_H

#include <array>
#include <sstream>
#include <string>
#include <vector>

typedef std::array<double, 3> tXyz;

struct tGridText {
  int nP = -1, nV = -1, nS = -1;
  std::vector<tXyz> points;
  std::vector<std::array<int, 4>> tets;
  std::vector<std::array<int, 4>> tris;  // three corners, then the side
  bool complete = false;                 // every record was there
};

inline tGridText Grid_Parse(const std::string &text) {
  tGridText g;
  std::istringstream in(text);
  if (!(in >> g.nP >> g.nV >> g.nS) || g.nP < 0 || g.nV < 0 || g.nS < 0) return g;
  g.points.resize(g.nP);
  g.tets.resize(g.nV);
  g.tris.resize(g.nS);
  for (tXyz &p : g.points) in >> p[0] >> p[1] >> p[2];
  for (auto &t : g.tets) in >> t[0] >> t[1] >> t[2] >> t[3];
  for (auto &t : g.tris) in >> t[0] >> t[1] >> t[2] >> t[3];
  g.complete = !in.fail();
  std::string rest;
  if (in >> rest) g.complete = false;
  return g;
}

#endif
