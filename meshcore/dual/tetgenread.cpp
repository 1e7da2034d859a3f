// TetGen .node/.ele input: the points and tetrahedra of a TetGen run as a
// new dual mesh.
//
// Each .node record is "index x y z", then as many attributes and boundary
// markers as the header declares (TetGen writes "N 3 0 1" from a .node with
// markers, "N 3 0 0" from a .poly); each .ele record is "index k1 k2 k3 k4"
// plus its declared attributes. Point number k in the .ele is the k-th
// record of the .node, whatever the indices say. The headers are checked
// (dimension 3, four nodes per tetrahedron, no negative counts, counts that
// fit the bytes left in a seekable file), every record must be complete and
// every point number must lie in 1..N; a fault gives the error line, frees
// what was built and gives none. TetGen's closing "#" line follows the last
// record and is never read.
#include "console.h"
#include "dualmesh.h"
#include "memory.h"
#include "mesh.h"
#include "progress.h"
#include "token.h"

static const char *const op = "DualMesh_ReadTetGen";

struct tNodeHeader {
  int32_t n, dim, attrs, markers;
};

struct tEleHeader {
  int32_t m, nodes, attrs;
};

static long bytesLeft(FILE *file) {
  long here = ftell(file);
  if (here < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
  long end = ftell(file);
  if (fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

// 0 after the error line when a seekable file cannot hold count records of
// perRecord tokens (each token at least one character and a separator).
static int recordsFit(FILE *file, const char *kind, int32_t count, int32_t perRecord) {
  long left = bytesLeft(file);
  long long tokens = (long long)count * perRecord;
  if (left < 0 || 2 * tokens - 1 <= left) return 1;
  Console_Error(op,
                "The %s file declares %d records of %d values but only %ld bytes follow its header",
                kind, (int)count, (int)perRecord, left);
  return 0;
}

static int readHeaderInts(FILE *file, const char *kind, int32_t *v, int count) {
  for (int i = 0; i < count; i++) {
    char text[TOKEN_BUFFER];
    int got = Token_GetCount(file, &v[i], text);
    if (got == 0) {
      Console_Error(op, "The %s header is incomplete: %d of %d numbers", kind, i, count);
      return 0;
    }
    if (got < 0) {  // shown as written, not at the limit it was held to
      Console_Error(op, "The %s header's number %d is %s: it lies outside %d..%d", kind, i + 1,
                    text, (int)INT32_MIN, (int)INT32_MAX);
      return 0;
    }
  }
  return 1;
}

// 0 after the error line when a header value lies outside lo..hi.
static int inRange(const char *kind, int32_t value, int32_t lo, int32_t hi, const char *what) {
  if (value >= lo && value <= hi) return 1;
  if (lo == hi)
    Console_Error(op, "The %s header declares %d %s: expected %d", kind, (int)value, what, (int)lo);
  else if (hi == INT32_MAX)
    Console_Error(op, "The %s header declares %d %s: expected %d or more", kind, (int)value, what,
                  (int)lo);
  else
    Console_Error(op, "The %s header declares %d %s: expected %d..%d", kind, (int)value, what,
                  (int)lo, (int)hi);
  return 0;
}

// Attributes and markers beyond this are not a TetGen file but a wrong one.
enum { MAX_EXTRA = 1000 };

static int readNodeHeader(FILE *node, tNodeHeader *h) {
  int32_t v[4];
  if (!readHeaderInts(node, ".node", v, 4)) return 0;
  *h = {v[0], v[1], v[2], v[3]};
  return inRange(".node", h->n, 1, INT32_MAX, "points") &&
         inRange(".node", h->dim, 3, 3, "dimensions") &&
         inRange(".node", h->attrs, 0, MAX_EXTRA, "attributes per point") &&
         inRange(".node", h->markers, 0, MAX_EXTRA, "boundary markers per point") &&
         recordsFit(node, ".node", h->n, 4 + h->attrs + h->markers);
}

static int readEleHeader(FILE *ele, tEleHeader *h) {
  int32_t v[3];
  if (!readHeaderInts(ele, ".ele", v, 3)) return 0;
  *h = {v[0], v[1], v[2]};
  return inRange(".ele", h->m, 0, INT32_MAX, "tetrahedra") &&
         inRange(".ele", h->nodes, 4, 4, "nodes per tetrahedron") &&
         inRange(".ele", h->attrs, 0, MAX_EXTRA, "attributes per tetrahedron") &&
         recordsFit(ele, ".ele", h->m, 5 + h->attrs);
}

// Reads and drops count values; 0 when the file ends first.
static int skipValues(FILE *file, int32_t count) {
  double unused;
  for (int32_t i = 0; i < count; i++)
    if (!Token_GetDouble(file, &unused)) return 0;
  return 1;
}

static int readNodes(FILE *node, const tNodeHeader *h, tDualMesh *mesh) {
  for (int32_t i = 0; i < h->n; i++) {
    double index, x, y, z;
    if (!Token_GetDouble(node, &index) || !Token_GetDouble(node, &x) ||
        !Token_GetDouble(node, &y) || !Token_GetDouble(node, &z) ||
        !skipValues(node, h->attrs + h->markers)) {
      Console_Error(op, ".node record %d of %d is incomplete: the file ends early", (int)i + 1,
                    (int)h->n);
      return 0;
    }
    if (!Mesh_CheckFinitePoint(op, ".node record", i + 1, x, y, z)) return 0;
    if (!DualMesh_AddPoint(mesh, x, y, z)) return 0;
    Progress_Update((uint32_t)i + 1);
  }
  return 1;
}

static int readTetra(FILE *ele, int32_t j, const tNodeHeader *nh, const tEleHeader *eh,
                     int32_t *k) {
  int32_t index;
  int complete = Token_GetInt(ele, &index);
  for (int c = 0; c < 4 && complete; c++) complete = Token_GetInt(ele, &k[c]);
  if (!complete || !skipValues(ele, eh->attrs)) {
    Console_Error(op, ".ele record %d of %d is incomplete: the file ends early", (int)j + 1,
                  (int)eh->m);
    return 0;
  }
  for (int c = 0; c < 4; c++) {
    if (k[c] < 1 || k[c] > nh->n) {
      Console_Error(op, "Point number %d out of range 1..%d in .ele record %d", (int)k[c],
                    (int)nh->n, (int)j + 1);
      return 0;
    }
  }
  return 1;
}

static int readTetras(FILE *ele, const tNodeHeader *nh, const tEleHeader *eh, tDualMesh *mesh,
                      tDualPoint **table) {
  for (int32_t j = 0; j < eh->m; j++) {
    int32_t k[4];
    if (!readTetra(ele, j, nh, eh, k)) return 0;
    if (!DualMesh_AddElem(mesh, table[k[0] - 1], table[k[1] - 1], table[k[2] - 1],
                          table[k[3] - 1]))
      return 0;
    Progress_Update((uint32_t)nh->n + (uint32_t)j + 1);
  }
  return 1;
}

// A new dual mesh from TetGen's .node and .ele, or none (after the error
// line for a bad file).
tDualMesh *DualMesh_ReadTetGen(FILE *node, FILE *ele) {
  if (!node || !ele) return nullptr;
  tDualMesh *mesh = DualMesh_Create();
  if (!mesh) return nullptr;
  tNodeHeader nh;
  tEleHeader eh;
  if (!readNodeHeader(node, &nh) || !readEleHeader(ele, &eh)) {
    DualMesh_Free(mesh);
    return nullptr;
  }
  Console_Printf("%i points, %i volume element%s \n", (int)nh.n, (int)eh.m, eh.m >= 2 ? "s" : "");
  Progress_Start("Reading mesh", (uint32_t)nh.n + (uint32_t)eh.m);
  // The table of points by number follows the points themselves, so a
  // header count alone never reserves memory.
  tDualPoint **table = nullptr;
  int ok = readNodes(node, &nh, mesh) && (table = DualMesh_PointTable(mesh)) != nullptr &&
           readTetras(ele, &nh, &eh, mesh, table);
  Memory_Free(table);
  if (!ok) {
    DualMesh_Free(mesh);
    return nullptr;
  }
  Progress_Finish();
  return mesh;
}
