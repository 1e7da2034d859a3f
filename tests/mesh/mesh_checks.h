// Helpers shared by the mesh tests: a full structural check of a tMesh
// (lists, counts, ranks, incidence rings), in-memory streams, the console
// bytes of a progress pass, and small fixtures.
#ifndef TESTS_MESH_CHECKS_H
#define TESTS_MESH_CHECKS_H

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "console.h"
#include "mesh.h"
#include "runprog.h"
#include "textstream.h"

// A readable stream holding text (a seekable temporary file).
inline FILE *StreamOf(const std::string &text) { return Test_StreamOf(text); }

// Everything written to f so far.
inline std::string ContentOf(FILE *f) {
  fflush(f);
  rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Console bytes of one whole progress pass that draws cells cells (25, or 0
// for a total of 0).
inline std::string ProgressBytes(const std::string &label, int cells = 25) {
  std::string s = label + " [" + std::string(25, ' ') + "]" + std::string(26, '\b');
  s += std::string(cells, '*') + "]";
  for (size_t i = 0; i < label.size() + cells + 3; i++) s += "\b \b";
  return s;
}

// Runs fn with stdout captured, starting on a fresh console line.
template <class F>
std::string Captured(F fn) {
  struct tCall {
    F *fn;
    static void run(void *arg) { (*static_cast<tCall *>(arg)->fn)(); }
  };
  if (!Console_AtLineStart()) Console_Printf("\n");
  Console_Flush();
  tCall call{&fn};
  return Test_CaptureStdout(&tCall::run, &call);
}

inline bool HasCorner(tPoint *const *v, int n, const tPoint *p) {
  for (int k = 0; k < n; k++)
    if (v[k] == p) return true;
  return false;
}

inline int DistinctCorners(tPoint *const *v, int n) {
  std::set<const tPoint *> s(v, v + n);
  return static_cast<int>(s.size());
}

// Walks one incidence ring of p (tetrahedra or triangles): checks back
// links and membership, counts the visits of each element into seen.
template <class E>
std::string CheckRing(const tPoint *p, E *first, int n, int limit, std::map<const E *, int> &seen) {
  std::ostringstream err;
  const E *prev = nullptr;
  int steps = 0;
  for (const E *e = first; e; steps++) {
    if (steps > limit) return "ring does not end";
    int k = -1;
    for (int i = 0; i < n && k < 0; i++)
      if (e->vertex[i] == p) k = i;
    if (k < 0) return "ring member without the point";
    if (e->ringPrev[k] != prev) return "broken ringPrev link";
    for (int i = k + 1; i < n; i++) {
      if (e->vertex[i] == p && (e->ringPrev[i] || e->ringNext[i]))
        return "repeated corner slot is threaded";
    }
    seen[e]++;
    prev = e;
    e = e->ringNext[k];
  }
  return "";
}

// "" when the mesh is consistent, otherwise what is wrong.
inline std::string CheckMesh(const tMesh *m) {
  std::set<const tPoint *> points;
  std::set<const tVolElem *> vols;
  std::set<const tSurfElem *> surfs;
  int limit = m->nPoints + m->nVol + m->nSurf + 1;
  const tPoint *pp = nullptr;
  for (const tPoint *p = m->firstPoint; p; pp = p, p = p->next) {
    if ((int)points.size() > limit) return "point list does not end";
    if (p->prev != pp) return "broken point prev link";
    if (pp && !(pp->rank > p->rank)) return "point list not newest first";
    if (p->rank >= m->nextPointRank) return "point rank not from the counter";
    points.insert(p);
  }
  if ((int)points.size() != m->nPoints) return "nPoints differs from the list";
  const tVolElem *pv = nullptr;
  for (const tVolElem *e = m->firstVol; e; pv = e, e = e->next) {
    if ((int)vols.size() > limit) return "tetrahedron list does not end";
    if (e->prev != pv) return "broken tetrahedron prev link";
    if (pv && !(pv->rank > e->rank)) return "tetrahedron list not newest first";
    for (int k = 0; k < 4; k++) {
      if (!points.count(e->vertex[k])) return "tetrahedron corner not in the mesh";
      if (k && e->vertex[k - 1]->rank > e->vertex[k]->rank) return "tetrahedron corners not sorted";
    }
    vols.insert(e);
  }
  if (pv != m->lastVol) return "lastVol is not the oldest tetrahedron";
  if ((int)vols.size() != m->nVol) return "nVol differs from the list";
  const tSurfElem *ps = nullptr;
  for (const tSurfElem *s = m->firstSurf; s; ps = s, s = s->next) {
    if ((int)surfs.size() > limit) return "triangle list does not end";
    if (s->prev != ps) return "broken triangle prev link";
    for (int k = 0; k < 3; k++) {
      if (!points.count(s->vertex[k])) return "triangle corner not in the mesh";
      if (k && s->vertex[k - 1]->rank > s->vertex[k]->rank) return "triangle corners not sorted";
    }
    surfs.insert(s);
  }
  if ((int)surfs.size() != m->nSurf) return "nSurf differs from the list";
  long volVisits = 0, surfVisits = 0;
  for (const tPoint *p : points) {
    std::map<const tVolElem *, int> seenV;
    std::map<const tSurfElem *, int> seenS;
    std::string e = CheckRing(p, p->firstVol, 4, m->nVol + 1, seenV);
    if (e.empty()) e = CheckRing(p, p->firstSurf, 3, m->nSurf + 1, seenS);
    if (!e.empty()) return e;
    for (auto &kv : seenV) {
      if (kv.second != 1 || !vols.count(kv.first)) return "tetrahedron in a ring twice or not listed";
      volVisits++;
    }
    for (auto &kv : seenS) {
      if (kv.second != 1 || !surfs.count(kv.first)) return "triangle in a ring twice or not listed";
      surfVisits++;
    }
  }
  long wantV = 0, wantS = 0;
  for (const tVolElem *e : vols) wantV += DistinctCorners(e->vertex, 4);
  for (const tSurfElem *s : surfs) wantS += DistinctCorners(s->vertex, 3);
  if (volVisits != wantV) return "an element is missing from the ring of a corner";
  if (surfVisits != wantS) return "a triangle is missing from the ring of a corner";
  return "";
}

// Two tetrahedra 1 2 3 4 and 2 3 4 5 sharing face 2 3 4, with the six outer
// faces as triangles of sides 1..6 (its .grid text).
inline std::string TwoTetGrid() {
  return "5\n2\n6\n"
         "0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n"
         "1 2 3 4\n2 3 4 5\n"
         "1 2 3 1\n1 2 4 2\n1 3 4 3\n2 3 5 4\n2 4 5 5\n3 4 5 6\n";
}

inline std::string TwoTetSol() {
  return "2\n1.4\n1 0.5 -0.25 0 2.5\n0.125 1e-05 3 4 100000\n";
}

#endif
