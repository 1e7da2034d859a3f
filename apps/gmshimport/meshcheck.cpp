/*
 * Tests each tetrahedron for flatness, then compares the faces of the tetrahedra with the boundary
 * triangles. Both face lists become keys of ascending node indices, so the same three nodes give
 * the same key whatever their winding, and both are sorted by one order. A merge walks them side
 * by side and judges each distinct face by how many tetrahedra and how many triangles share it.
 * Faults are gathered in the caller's tMeshCheck; printing them is left to the caller.
 */
#include "meshcheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "memory.h"

static const double kFlat = 1e-10;

namespace {

struct tFaceKey {
  uint32_t v[3];  // ascending node indices
};

}  // namespace

static bool before(const tFaceKey &a, const tFaceKey &b) {
  if (a.v[0] != b.v[0]) return a.v[0] < b.v[0];
  if (a.v[1] != b.v[1]) return a.v[1] < b.v[1];
  return a.v[2] < b.v[2];
}

static bool same(const tFaceKey &a, const tFaceKey &b) {
  return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2];
}

// Three compare-and-swap steps sort the indices: 7, 5, 2 becomes 5, 7, 2, then 5, 2, 7, then 2, 5,
// 7.
static tFaceKey makeKey(uint32_t a, uint32_t b, uint32_t c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
  return tFaceKey{{a, b, c}};
}

// Counts a fault and keeps the nodes of the first one alone. The count must start at 0, which the
// memset in MeshCheck_Run ensures; n is at most 4, the size of first.
static void note(tFault *f, const uint32_t *nodes, int n) {
  if (f->count++ == 0) memcpy(f->first, nodes, n * sizeof(uint32_t));
}

// Sorted keys of the 4 faces of every tetrahedron; none when memory runs out.
static tFaceKey *tetFaces(const tGmshMesh *m, size_t *n) {
  *n = 4 * static_cast<size_t>(m->nTets);
  // An empty mesh still asks for one key, so that a null result can be read as memory running out.
  tFaceKey *keys = static_cast<tFaceKey *>(Memory_Get((*n ? *n : 1) * sizeof(tFaceKey)));
  if (!keys) return nullptr;
  for (uint32_t i = 0; i < m->nTets; i++) {
    const uint32_t *t = m->tet + 4 * static_cast<size_t>(i);
    keys[4 * i] = makeKey(t[0], t[1], t[2]);
    keys[4 * i + 1] = makeKey(t[0], t[1], t[3]);
    keys[4 * i + 2] = makeKey(t[0], t[2], t[3]);
    keys[4 * i + 3] = makeKey(t[1], t[2], t[3]);
  }
  std::sort(keys, keys + *n, before);
  return keys;
}

static tFaceKey *triFaces(const tGmshMesh *m) {
  size_t n = m->nTris;
  tFaceKey *keys = static_cast<tFaceKey *>(Memory_Get((n ? n : 1) * sizeof(tFaceKey)));
  if (!keys) return nullptr;
  for (size_t i = 0; i < n; i++)
    keys[i] = makeKey(m->tri[3 * i], m->tri[3 * i + 1], m->tri[3 * i + 2]);
  std::sort(keys, keys + n, before);
  return keys;
}

// Length of the run of keys equal to keys[at].
static size_t runLength(const tFaceKey *keys, size_t n, size_t at) {
  size_t end = at + 1;
  while (end < n && same(keys[end], keys[at])) end++;
  return end - at;
}

// One merge over the sorted tetrahedron faces and triangles.
static void checkFaces(const tFaceKey *faces, size_t nFaces, const tFaceKey *tris, size_t nTris,
                       tMeshCheck *c) {
  size_t f = 0, t = 0;
  while (f < nFaces || t < nTris) {
    // The smaller key goes first; on a tie the face does, and match brings in the triangles with
    // the same key. A triangle key below faces[f] belongs to no tetrahedron, so tets is 0 for it.
    bool faceFirst = t == nTris || (f < nFaces && !before(tris[t], faces[f]));
    bool match = faceFirst && t < nTris && same(faces[f], tris[t]);
    size_t tets = faceFirst ? runLength(faces, nFaces, f) : 0;
    size_t cover = !faceFirst || match ? runLength(tris, nTris, t) : 0;
    const uint32_t *nodes = faceFirst ? faces[f].v : tris[t].v;
    if (tets >= 3) note(&c->crowded, nodes, 3);
    if (tets == 1 && cover == 0) note(&c->uncovered, nodes, 3);
    if (tets == 1 && cover >= 2) note(&c->doubled, nodes, 3);
    // Stray counts triangles, not faces: two triangles on an inner face (tets 2, cover 2) add 2
    // here, while two on an outer face add 1 to doubled.
    for (size_t k = 0; tets != 1 && k < cover; k++) note(&c->stray, nodes, 3);
    f += tets;
    t += cover;
  }
}

static bool isFlat(const double *xyz, const uint32_t *t) {
  const double *p[4];
  for (int k = 0; k < 4; k++) p[k] = xyz + 3 * static_cast<size_t>(t[k]);
  double e[3][3], longest = 0;
  for (int k = 0; k < 3; k++)
    for (int a = 0; a < 3; a++) e[k][a] = p[k + 1][a] - p[0][a];
  // The longest edge may be one that does not meet p[0], so all six pairs are measured, as squares
  // to need a single root.
  for (int i = 0; i < 4; i++) {
    for (int j = i + 1; j < 4; j++) {
      double dx = p[j][0] - p[i][0], dy = p[j][1] - p[i][1], dz = p[j][2] - p[i][2];
      longest = std::max(longest, dx * dx + dy * dy + dz * dz);
    }
  }
  double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
               e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
               e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  double l = std::sqrt(longest);
  // Corners at the origin and at 1 on each axis give det 1 against l^3 of about 2.83, far from
  // flat. Equality counts as flat so that four corners in one point, where both sides are 0, are
  // caught.
  return std::fabs(det) <= kFlat * l * l * l;
}

bool MeshCheck_Run(const tGmshMesh *m, tMeshCheck *c) {
  memset(c, 0, sizeof *c);
  for (uint32_t i = 0; i < m->nTets; i++) {
    const uint32_t *t = m->tet + 4 * static_cast<size_t>(i);
    if (isFlat(m->xyz, t)) note(&c->flat, t, 4);
  }
  size_t nFaces = 0;
  tFaceKey *faces = tetFaces(m, &nFaces);
  // tris is null if either list could not be had, so it alone tells whether the merge ran.
  tFaceKey *tris = faces ? triFaces(m) : nullptr;
  if (tris) checkFaces(faces, nFaces, tris, m->nTris, c);
  Memory_Free(faces);
  Memory_Free(tris);
  return tris != nullptr;
}

uint64_t MeshCheck_Total(const tMeshCheck *c) {
  return c->uncovered.count + c->doubled.count + c->stray.count + c->crowded.count + c->flat.count;
}
