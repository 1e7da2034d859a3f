// TetGen round trip for dual meshes (see dualgen.h). Plain text handling
// only: tests/common is built once for both dual builds, so it must not see
// the dual mesh records.
#include "dualgen.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "runprog.h"

// Ordered lexicographically by std::array, which lets a std::set find repeated points.
typedef std::array<double, 3> tXyz;

static void addDistinct(std::vector<tXyz> &out, std::set<tXyz> &seen, const tXyz &p) {
  if (seen.insert(p).second) out.push_back(p);
}

// Boundary vertices first, then the centroids in ascending rank.
static std::vector<tXyz> seedPoints(const tMesh *mesh) {
  std::vector<tXyz> out;
  std::set<tXyz> seen;
  for (const tSurfElem *t = mesh->firstSurf; t; t = t->next)
    for (int k = 0; k < 3; k++)
      addDistinct(out, seen, tXyz{t->vertex[k]->x, t->vertex[k]->y, t->vertex[k]->z});
  // The tail-first walk gives the ascending rank; starting at firstVol would reverse the centroids
  // and with them the point numbers in the .node file.
  for (const tVolElem *e = mesh->lastVol; e; e = e->prev) {
    const tPoint *const *v = e->vertex;
    addDistinct(out, seen,
                tXyz{(v[0]->x + v[1]->x + v[2]->x + v[3]->x) * 0.25,
                     (v[0]->y + v[1]->y + v[2]->y + v[3]->y) * 0.25,
                     (v[0]->z + v[1]->z + v[2]->z + v[3]->z) * 0.25});
  }
  return out;
}

static bool writeNode(const std::string &path, const std::vector<tXyz> &points) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "%zu 3 0 0\n", points.size());
  // 17 significant digits bring each double back unchanged. Numbering starts at 1.
  for (size_t i = 0; i < points.size(); i++)
    fprintf(f, "%zu %.17g %.17g %.17g\n", i + 1, points[i][0], points[i][1], points[i][2]);
  // Buffered bytes may reach the disk only here, so a failing last flush makes the result false.
  return fclose(f) == 0;
}

// Next line that is not blank and not a '#' comment.
static bool dataLine(std::ifstream &in, std::istringstream &line) {
  std::string text;
  while (std::getline(in, text)) {
    size_t hash = text.find('#');
    // Cuts trailing comments too: "4 0 0 1 # x" becomes "4 0 0 1 ", and a line that is all comment
    // is then skipped as blank.
    if (hash != std::string::npos) text.erase(hash);
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Reading the previous line to its end leaves eofbit set, and str() does not reset it; without
    // clear() the next extraction would fail.
    line.clear();
    line.str(text);
    return true;
  }
  return false;
}

// TetGen .node: "n dim nattr nmarker", then "index x y z ...". base is the
// first index (0 or 1).
static bool readNodes(const std::string &path, std::vector<tXyz> &points, long &base) {
  std::ifstream in(path);
  std::istringstream line;
  long n = 0, dim = 0;
  // The sign of n is checked before the resize, where a negative count would turn into a huge
  // size.
  if (!dataLine(in, line) || !(line >> n >> dim) || n < 0 || dim != 3) return false;
  points.resize((size_t)n);
  for (long i = 0; i < n; i++) {
    long index;
    if (!dataLine(in, line) || !(line >> index >> points[i][0] >> points[i][1] >> points[i][2]))
      return false;
    // With no points base is not touched, so the caller's starting value holds.
    if (i == 0) base = index;
  }
  return true;
}

// Takes the first four corners of each element and ignores further ones on the line. They stay in
// the file's own numbering; writeDmsh shifts them.
static bool readElems(const std::string &path, std::vector<std::array<long, 4>> &elems) {
  std::ifstream in(path);
  std::istringstream line;
  long m = 0, per = 0;
  if (!dataLine(in, line) || !(line >> m >> per) || m < 0 || per < 4) return false;
  elems.resize((size_t)m);
  for (long i = 0; i < m; i++) {
    long index;
    std::array<long, 4> &e = elems[i];
    if (!dataLine(in, line) || !(line >> index >> e[0] >> e[1] >> e[2] >> e[3])) return false;
  }
  return true;
}

static bool writeDmsh(const std::string &path, const std::vector<tXyz> &points,
                      const std::vector<std::array<long, 4>> &elems, long base) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "%zu\n%zu\n", points.size(), elems.size());
  for (const tXyz &p : points) fprintf(f, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
  // Corners become 1-based whatever TetGen used: with base 0 corner 7 is written as 8, with base 1
  // it stays 7.
  for (const std::array<long, 4> &e : elems)
    fprintf(f, "%ld %ld %ld %ld\n", e[0] - base + 1, e[1] - base + 1, e[2] - base + 1,
            e[3] - base + 1);
  return fclose(f) == 0;
}

std::string Test_MakeDualMesh(const tMesh *mesh, const std::string &dir, const std::string &stem,
                              int timeoutSeconds) {
  if (!mesh) return "";
  std::string base = dir + "/" + stem;
  if (!writeNode(base + ".node", seedPoints(mesh))) return "";
  // The child starts inside dir, so it gets the bare file name; with base, a relative dir would be
  // applied twice.
  tRunResult run = Test_Run("/usr/bin/tetgen", {"-Q", stem + ".node"}, dir, "", timeoutSeconds);
  if (run.status != 0 || run.signalled) return "";
  std::vector<tXyz> points;
  std::vector<std::array<long, 4>> elems;
  long first = 1;
  if (!readNodes(base + ".1.node", points, first) || !readElems(base + ".1.ele", elems))
    return "";
  if (!writeDmsh(base + ".dmsh", points, elems, first)) return "";
  return base + ".dmsh";
}
