/*
 * Reads the entity, node and element sections of format 4.1. Each starts with a line of counts;
 * nodes and elements then come in blocks with headers of their own, and done carries the number of
 * items taken from block to block, to number messages and to bound the next block. Surfaces have
 * to be read and sorted before elements, since a triangle block looks up its physical group there.
 * Nodes have to come before elements too, because element nodes are resolved through the tag map.
 */
#include "msh4.h"

#include <climits>

#include "progress.h"

static const char *const kEntityNames[4] = {"point entity", "curve entity", "surface entity",
                                            "volume entity"};

// A header line of counts: n whole numbers 0..limit each.
static bool readCounts(tGmshReader *r, const char *section, const char *what, int n,
                       const char *const *names, int64_t limit, int64_t *values) {
  if (!Reader_DataLine(r, section, what, 0, 0)) return false;
  tCursor c = Cursor_Start(&r->lines);
  for (int k = 0; k < n; k++) {
    if (!Reader_Count(r, &c, names[k], limit, &values[k])) return false;
  }
  return Reader_LineEnds(r, &c, what);
}

// "count tag1..tagN" at the cursor: the count and the first tag (0: none).
static bool readTagList(tGmshReader *r, tCursor *c, const char *what, int64_t *count,
                        int64_t *first) {
  // With "3 4 5 6" at the cursor, *count becomes 3, *first 4, and the cursor ends behind the 6. A
  // count above 1 lets the caller see later that the first tag is not the only one. Just one tag
  // is kept, so the count needs no array bound.
  if (!Reader_Count(r, c, what, INT32_MAX, count)) return false;
  *first = 0;
  for (int64_t k = 0; k < *count; k++) {
    int64_t tag;
    if (!Cursor_Int(c, &tag)) {
      Line_Fail(&r->lines, "%lli %s expected", (long long)*count, what);
      return false;
    }
    if (k == 0) *first = tag;
  }
  return true;
}

// One entity line of dimension dim; surfaces are kept with their groups.
static bool readEntity(tGmshReader *r, int dim, int64_t index, int64_t count) {
  if (!Reader_DataLine(r, "$Entities", kEntityNames[dim], index, count)) return false;
  tCursor c = Cursor_Start(&r->lines);
  tSurfaceEntity e;
  double box[6];
  // A point line holds its position, the others the two corners of a bounding box. The values are
  // read to check the line and move the cursor, then dropped.
  int reals = dim == 0 ? 3 : 6;
  // ok stops the reading at the first bad value, so one message serves for the tag and the
  // coordinates.
  bool ok = Cursor_Int(&c, &e.tag);
  for (int k = 0; ok && k < reals; k++) ok = Cursor_Real(&c, &box[k]);
  if (!ok) {
    Line_Fail(&r->lines, "%s %lli of %lli: its tag and %i coordinates expected", kEntityNames[dim],
              (long long)index, (long long)count, reals);
    return false;
  }
  if (!readTagList(r, &c, "physical tags", &e.nPhysical, &e.physical)) return false;
  // Point lines end after their physical tags. For the other dimensions the list of bounding
  // entities is checked for form and dropped.
  if (dim > 0) {
    int64_t n, first;
    if (!readTagList(r, &c, "bounding entities", &n, &first)) return false;
  }
  if (!Reader_LineEnds(r, &c, kEntityNames[dim])) return false;
  // Other dimensions succeed without being stored: side numbers are needed for triangles alone,
  // and those look at surfaces.
  return dim != 2 || Reader_AddSurface(r, &e);
}

bool Msh4_ReadEntities(tGmshReader *r) {
  static const char *const names[4] = {"point count", "curve count", "surface count",
                                       "volume count"};
  int64_t counts[4];
  if (!readCounts(r, "$Entities", "the entity counts", 4, names, INT32_MAX, counts)) return false;
  // Entities follow in ascending dimension without any marker between them, so the counts alone
  // decide how a line is to be read.
  for (int dim = 0; dim < 4; dim++) {
    for (int64_t i = 1; i <= counts[dim]; i++) {
      if (!readEntity(r, dim, i, counts[dim])) return false;
    }
  }
  r->haveEntities = true;
  // Sorting waits until the last surface is in, because Reader_Surface searches by halving.
  return Reader_EndSection(r, "$Entities") && Reader_SortSurfaces(r);
}

// The same four numbers head node and element blocks. readBlock leaves kind unchecked:
// Msh4_ReadNodes accepts 0 and 1, and Reader_Element judges the element type.
struct tBlock {
  int64_t dim, tag, kind, count;  // kind: parametric flag or element type
};

// A block header "entityDim entityTag x count"; count within what is left.
static bool readBlock(tGmshReader *r, const char *section, int64_t index, int64_t blocks,
                      int64_t left, tBlock *b) {
  if (!Reader_DataLine(r, section, "block", index, blocks)) return false;
  tCursor c = Cursor_Start(&r->lines);
  if (!Cursor_Int(&c, &b->dim) || !Cursor_Int(&c, &b->tag) || !Cursor_Int(&c, &b->kind) ||
      !Cursor_Int(&c, &b->count) || !Cursor_AtEnd(&c)) {
    // The character after the '$' tells $Nodes from $Elements and picks the name of the third
    // number.
    Line_Fail(&r->lines, "block %lli of %lli: 'entityDim entityTag %s count' expected",
              (long long)index, (long long)blocks,
              section[1] == 'N' ? "parametric" : "elementType");
    return false;
  }
  // With 100 items declared and 60 done, left is 40 and a count of 41 is refused, so done cannot
  // pass the header's count. The range of dim also keeps readNodeCoordinates within its array of
  // 6.
  if (b->dim < 0 || b->dim > 3 || b->count < 0 || b->count > left) {
    Line_Fail(&r->lines,
              "block %lli of %lli: dimension %lli or count %lli out of range (%lli left)",
              (long long)index, (long long)blocks, (long long)b->dim, (long long)b->count,
              (long long)left);
    return false;
  }
  return true;
}

// First half of a node block: adds a node for each tag, with coordinates 0 that
// readNodeCoordinates overwrites. After 60 nodes in earlier blocks, the first tag here is number
// 61 in messages and gets index 60.
static bool readNodeTags(tGmshReader *r, const tBlock *b, int64_t done, int64_t total) {
  for (int64_t k = 0; k < b->count; k++) {
    if (!Reader_DataLine(r, "$Nodes", "node tag", done + k + 1, total)) return false;
    tCursor c = Cursor_Start(&r->lines);
    int64_t tag;
    if (!Cursor_Int(&c, &tag) || !Cursor_AtEnd(&c)) {
      Line_Fail(&r->lines, "node tag %lli of %lli expected", (long long)(done + k + 1),
                (long long)total);
      return false;
    }
    if (GmshMesh_AddNode(r->mesh, tag, 0, 0, 0) < 0) return Reader_NoMemory(r);
  }
  return true;
}

// Second half of a node block: line k holds the coordinates of the k-th tag just added, so this
// must follow readNodeTags with the same block and the same done.
static bool readNodeCoordinates(tGmshReader *r, const tBlock *b, int64_t done, int64_t total) {
  // A parametric node carries one parameter per dimension of its entity after x y z: 3 + 2 = 5
  // reals on a surface, and at most 3 + 3 = 6, the size of v.
  int reals = b->kind ? 3 + static_cast<int>(b->dim) : 3;
  for (int64_t k = 0; k < b->count; k++) {
    if (!Reader_DataLine(r, "$Nodes", "node coordinates", done + k + 1, total)) return false;
    tCursor c = Cursor_Start(&r->lines);
    double v[6];
    bool ok = true;
    for (int i = 0; ok && i < reals; i++) ok = Cursor_Real(&c, &v[i]);
    if (!ok || !Cursor_AtEnd(&c)) {
      Line_Fail(&r->lines, "node %lli of %lli: %i coordinates expected", (long long)(done + k + 1),
                (long long)total, reals);
      return false;
    }
    // Node indices run on across blocks in file order, so done + k is the index of this node.
    // Parameters from v[3] on are not kept.
    double *xyz = r->mesh->xyz + 3 * static_cast<size_t>(done + k);
    xyz[0] = v[0], xyz[1] = v[1], xyz[2] = v[2];
    Progress_Update(Reader_Progress(done + k + 1));
  }
  return true;
}

// The totals of the blocks must add up to the header's count.
static bool checkTotal(tGmshReader *r, const char *what, int64_t declared, int64_t found) {
  // readBlock lets no block exceed what is left, so a difference at this point means that the
  // blocks hold too few.
  if (found == declared) return true;
  Line_Fail(&r->lines, "the header gives %lli %s, its blocks hold %lli", (long long)declared, what,
            (long long)found);
  return false;
}

bool Msh4_ReadNodes(tGmshReader *r) {
  static const char *const names[4] = {"block count", "node count", "lowest node tag",
                                       "highest node tag"};
  int64_t h[4];
  if (!readCounts(r, "$Nodes", "the nodes header", 4, names, INT64_MAX, h)) return false;
  // The four header numbers share one limit in readCounts, and tags may be far larger than the
  // number of nodes. The node count gets this tighter limit because node indices are kept in 32
  // bits.
  if (h[1] > INT32_MAX) {
    Line_Fail(&r->lines, "%lli nodes: at most %i can be taken", (long long)h[1], INT32_MAX);
    return false;
  }
  Progress_Start("Reading nodes", Reader_Progress(h[1]));
  int64_t done = 0;
  for (int64_t b = 1; b <= h[0]; b++) {
    tBlock block;
    if (!readBlock(r, "$Nodes", b, h[0], h[1] - done, &block)) return false;
    if (block.kind != 0 && block.kind != 1) {
      Line_Fail(&r->lines, "block %lli: parametric flag %lli, 0 or 1 expected", (long long)b,
                (long long)block.kind);
      return false;
    }
    if (!readNodeTags(r, &block, done, h[1]) || !readNodeCoordinates(r, &block, done, h[1])) {
      return false;
    }
    // Advanced after both halves, since tags and coordinates are numbered from the same start.
    done += block.count;
  }
  Progress_Finish();
  return checkTotal(r, "nodes", h[1], done) && Reader_EndSection(r, "$Nodes") &&
         Reader_FinishNodes(r);
}

// Where the triangles of a block get their side numbers.
static tSideSource sideSource(const tGmshReader *r, const tBlock *b) {
  // A block on a curve or volume gets entity 0, as its tag is not a surface number. A surface that
  // the list does not hold keeps nPhysical 0, which leaves its own number as the only possible
  // side.
  tSideSource s = {0, 0, b->dim == 2 ? b->tag : 0};
  const tSurfaceEntity *surface = b->dim == 2 ? Reader_Surface(r, b->tag) : nullptr;
  if (surface) s.nPhysical = surface->nPhysical, s.physical = surface->physical;
  return s;
}

// Looks the side source up once, since the elements of a block share one entity. It is handed on
// for every element type, though Reader_Element uses it for triangles alone.
static bool readElementBlock(tGmshReader *r, const tBlock *b, int64_t done, int64_t total) {
  tSideSource side = sideSource(r, b);
  for (int64_t k = 0; k < b->count; k++) {
    if (!Reader_DataLine(r, "$Elements", "element", done + k + 1, total)) return false;
    tCursor c = Cursor_Start(&r->lines);
    int64_t tag;
    if (!Cursor_Int(&c, &tag)) {
      Line_Fail(&r->lines, "element %lli of %lli: its tag expected", (long long)(done + k + 1),
                (long long)total);
      return false;
    }
    if (!Reader_Element(r, &c, b->kind, tag, &side)) return false;
    Progress_Update(Reader_Progress(done + k + 1));
  }
  return true;
}

bool Msh4_ReadElements(tGmshReader *r) {
  static const char *const names[4] = {"block count", "element count", "lowest element tag",
                                       "highest element tag"};
  int64_t h[4];
  if (!readCounts(r, "$Elements", "the elements header", 4, names, INT64_MAX, h)) return false;
  Progress_Start("Reading elements", Reader_Progress(h[1]));
  int64_t done = 0;
  for (int64_t b = 1; b <= h[0]; b++) {
    tBlock block;
    // readBlock comes first because it fills block. A block of 0 elements is accepted and leaves
    // done as it was.
    if (!readBlock(r, "$Elements", b, h[0], h[1] - done, &block) ||
        !readElementBlock(r, &block, done, h[1])) {
      return false;
    }
    done += block.count;
  }
  Progress_Finish();
  return checkTotal(r, "elements", h[1], done) && Reader_EndSection(r, "$Elements");
}
