/*
 * Collects a mesh of unknown size in flat arrays, then turns it into the solver mesh. An append
 * asks nextCap for the capacity, moves the arrays with resize when that differs from the present
 * one, writes the element and raises the count. Tetrahedra and triangles refer to nodes by the
 * index GmshMesh_AddNode returned; no append checks these, so the caller must pass only indices of
 * nodes already added. GmshMesh_ToMesh makes the points first, because the elements are built
 * through a table from node index to point.
 */
#include "gmshmesh.h"

#include <climits>
#include <cstring>

#include "memory.h"
#include "progress.h"

static const uint32_t kFirstCap = 4096;
static const uint32_t kMaxCount = INT32_MAX;  // the mesh model's counters

// Zeroed memory is already a valid empty mesh: no arrays, no names, counts and capacities of 0, so
// the first append of a kind allocates.
tGmshMesh *GmshMesh_Create(void) {
  return static_cast<tGmshMesh *>(Memory_GetZeroed(1, sizeof(tGmshMesh)));
}

void GmshMesh_Free(tGmshMesh *m) {
  if (!m) return;
  Memory_Free(m->nodeTag);
  Memory_Free(m->xyz);
  Memory_Free(m->tet);
  Memory_Free(m->tri);
  Memory_Free(m->side);
  while (m->names) {
    tPhysicalName *n = m->names;
    m->names = n->next;
    Memory_Free(n->name);
    Memory_Free(n);
  }
  Memory_Free(m);
}

// Moves *data (count elements of size bytes) into a block for cap elements.
static bool resize(void **data, uint32_t count, uint32_t cap, size_t size) {
  // The old block is released only after the copy; a failed request leaves *data as it was, still
  // owned by the mesh.
  void *block = Memory_Get(static_cast<size_t>(cap) * size);
  if (!block) return false;
  if (*data) memcpy(block, *data, static_cast<size_t>(count) * size);
  Memory_Free(*data);
  *data = block;
  return true;
}

// The capacity after cap when count elements are held and one more comes;
// 0 when the limit is reached.
static uint32_t nextCap(uint32_t count, uint32_t cap) {
  if (count >= kMaxCount) return 0;
  if (count < cap) return cap;
  // Capacities run 4096, 8192 and so on; doubling 2^30 gives 2^31, one above the limit, so it
  // becomes 2147483647.
  uint64_t want = cap == 0 ? kFirstCap : 2 * static_cast<uint64_t>(cap);
  return want > kMaxCount ? kMaxCount : static_cast<uint32_t>(want);
}

int64_t GmshMesh_AddNode(tGmshMesh *m, int64_t tag, double x, double y, double z) {
  uint32_t cap = nextCap(m->nNodes, m->capNodes);
  if (cap == 0) return -1;
  if (cap != m->capNodes) {
    void *tags = m->nodeTag, *xyz = m->xyz;
    bool ok = resize(&tags, m->nNodes, cap, sizeof(int64_t));
    // Stored back even if the next resize fails, since the old tag block is gone once the first
    // has succeeded. capNodes then keeps its smaller value, so a later append would enlarge both
    // arrays again.
    m->nodeTag = static_cast<int64_t *>(tags);
    ok = ok && resize(&xyz, m->nNodes, cap, 3 * sizeof(double));
    m->xyz = static_cast<double *>(xyz);
    if (!ok) return -1;
    m->capNodes = cap;
  }
  uint32_t i = m->nNodes++;
  m->nodeTag[i] = tag;
  m->xyz[3 * i] = x, m->xyz[3 * i + 1] = y, m->xyz[3 * i + 2] = z;
  return i;
}

bool GmshMesh_AddTet(tGmshMesh *m, const uint32_t *nodes) {
  uint32_t cap = nextCap(m->nTets, m->capTets);
  if (cap == 0) return false;
  if (cap != m->capTets) {
    void *tet = m->tet;
    bool ok = resize(&tet, m->nTets, cap, 4 * sizeof(uint32_t));
    m->tet = static_cast<uint32_t *>(tet);
    if (!ok) return false;
    m->capTets = cap;
  }
  memcpy(m->tet + 4 * static_cast<size_t>(m->nTets++), nodes, 4 * sizeof(uint32_t));
  return true;
}

bool GmshMesh_AddTri(tGmshMesh *m, const uint32_t *nodes, int32_t side) {
  uint32_t cap = nextCap(m->nTris, m->capTris);
  if (cap == 0) return false;
  if (cap != m->capTris) {
    void *tri = m->tri, *sides = m->side;
    bool ok = resize(&tri, m->nTris, cap, 3 * sizeof(uint32_t));
    m->tri = static_cast<uint32_t *>(tri);
    ok = ok && resize(&sides, m->nTris, cap, sizeof(int32_t));
    m->side = static_cast<int32_t *>(sides);
    if (!ok) return false;
    m->capTris = cap;
  }
  memcpy(m->tri + 3 * static_cast<size_t>(m->nTris), nodes, 3 * sizeof(uint32_t));
  // Nodes and side number go to the same index; the count rises only when both are in place.
  m->side[m->nTris++] = side;
  return true;
}

bool GmshMesh_AddName(tGmshMesh *m, int64_t tag, const char *name) {
  tPhysicalName *n = static_cast<tPhysicalName *>(Memory_Get(sizeof(tPhysicalName)));
  size_t length = strlen(name);
  char *copy = n ? static_cast<char *>(Memory_Get(length + 1)) : nullptr;
  if (!copy) {
    Memory_Free(n);
    return false;
  }
  memcpy(copy, name, length + 1);
  n->tag = tag;
  n->name = copy;
  n->next = m->names;
  m->names = n;
  return true;
}

const char *GmshMesh_Name(const tGmshMesh *m, int64_t tag) {
  // New names go to the front of the list, so of two names for one tag the later one is found.
  for (const tPhysicalName *n = m->names; n; n = n->next)
    if (n->tag == tag) return n->name;
  return nullptr;
}

// Progress counts over all three record kinds, clamped to 32 bits.
static uint32_t progressAt(uint64_t done) {
  return done > UINT32_MAX ? UINT32_MAX : (uint32_t)done;
}

static bool addElements(tMesh *out, const tGmshMesh *m, tPoint **points) {
  // Progress goes on from where addPoints stopped.
  uint64_t done = m->nNodes;
  for (uint32_t i = 0; i < m->nTets; i++) {
    const uint32_t *t = m->tet + 4 * static_cast<size_t>(i);
    if (!Mesh_AddVolElem(out, points[t[0]], points[t[1]], points[t[2]], points[t[3]], 0, 0, 0, 0,
                         0)) {
      return false;
    }
    Progress_Update(progressAt(++done));
  }
  for (uint32_t i = 0; i < m->nTris; i++) {
    const uint32_t *t = m->tri + 3 * static_cast<size_t>(i);
    if (!Mesh_AddSurfElem(out, points[t[0]], points[t[1]], points[t[2]], m->side[i])) return false;
    Progress_Update(progressAt(++done));
  }
  return true;
}

static bool addPoints(tMesh *out, const tGmshMesh *m, tPoint **points) {
  for (uint32_t i = 0; i < m->nNodes; i++) {
    points[i] = Mesh_AddPoint(out, m->xyz[3 * i], m->xyz[3 * i + 1], m->xyz[3 * i + 2]);
    if (!points[i]) return false;
    Progress_Update(i + 1);
  }
  return true;
}

tMesh *GmshMesh_ToMesh(const tGmshMesh *m) {
  tMesh *out = Mesh_Create();
  tPoint **points =
      static_cast<tPoint **>(Memory_Get((m->nNodes ? m->nNodes : 1) * sizeof(tPoint *)));
  bool ok = out && points;
  if (ok) {
    Progress_Start("Building mesh", progressAt((uint64_t)m->nNodes + m->nTets + m->nTris));
    ok = addPoints(out, m, points) && addElements(out, m, points);
    if (ok) Progress_Finish();
  }
  Memory_Free(points);
  if (ok) return out;
  Mesh_Free(out);
  return nullptr;
}
