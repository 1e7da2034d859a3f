/*
 * Reads the node and element sections of format 2.2, one item per line after a line with their
 * count. Reader_DataLine finds each line, a cursor takes it apart, and the item is added to
 * r->mesh. Nodes must be read before elements, because Reader_Element resolves node tags through
 * the map that Reader_FinishNodes builds. The first fault leaves a message and ends the section
 * with false.
 */
#include "msh2.h"

#include <climits>

#include "progress.h"

enum { MAX_TAGS = 64 };  // gmsh writes 2 (more for partitioned meshes)

static bool readNode(tGmshReader *r, int64_t index, int64_t count) {
  if (!Reader_DataLine(r, "$Nodes", "node", index, count)) return false;
  tCursor c = Cursor_Start(&r->lines);
  int64_t tag;
  double x, y, z;
  if (!Cursor_Int(&c, &tag) || !Cursor_Real(&c, &x) || !Cursor_Real(&c, &y) ||
      !Cursor_Real(&c, &z) || !Cursor_AtEnd(&c)) {
    Line_Fail(&r->lines, "node %lli of %lli: 'tag x y z' expected", (long long)index,
              (long long)count);
    return false;
  }
  // A negative index is taken as lack of memory; Reader_NoMemory prints the message and supplies
  // the false.
  return GmshMesh_AddNode(r->mesh, tag, x, y, z) >= 0 || Reader_NoMemory(r);
}

bool Msh2_ReadNodes(tGmshReader *r) {
  int64_t count;
  if (!Reader_DataLine(r, "$Nodes", "the node count", 0, 0)) return false;
  tCursor c = Cursor_Start(&r->lines);
  // The direct tag table holds node indices as int32_t, hence this limit on the count.
  if (!Reader_Count(r, &c, "node count", INT32_MAX, &count) ||
      !Reader_LineEnds(r, &c, "node count")) {
    return false;
  }
  Progress_Start("Reading nodes", Reader_Progress(count));
  for (int64_t i = 1; i <= count; i++) {
    if (!readNode(r, i, count)) return false;
    Progress_Update(Reader_Progress(i));
  }
  Progress_Finish();
  // The map is built only once the end line has been seen and no further tag can come.
  return Reader_EndSection(r, "$Nodes") && Reader_FinishNodes(r);
}

static bool readElement(tGmshReader *r, int64_t index, int64_t count) {
  if (!Reader_DataLine(r, "$Elements", "element", index, count)) return false;
  tCursor c = Cursor_Start(&r->lines);
  int64_t tag, type, nTags, tags[MAX_TAGS];
  if (!Cursor_Int(&c, &tag) || !Cursor_Int(&c, &type) || !Cursor_Int(&c, &nTags)) {
    Line_Fail(&r->lines, "element %lli of %lli: 'tag type ntags ...' expected", (long long)index,
              (long long)count);
    return false;
  }
  // Must stay ahead of the loop below, which writes nTags entries into tags[MAX_TAGS].
  if (nTags < 0 || nTags > MAX_TAGS) {
    Line_Fail(&r->lines, "element %lli: tag count %lli out of range 0..%i", (long long)tag,
              (long long)nTags, MAX_TAGS);
    return false;
  }
  for (int64_t k = 0; k < nTags; k++) {
    if (!Cursor_Int(&c, &tags[k])) {
      Line_Fail(&r->lines, "element %lli: %lli tags expected", (long long)tag, (long long)nTags);
      return false;
    }
  }
  // Tags 7 12 give {1, 7, 12}, group 7 on surface 12; tags 0 12 give {0, 0, 12}, no group; without
  // tags all three are 0. Tags past the second are read just to bring the cursor to the nodes.
  tSideSource side = {nTags >= 1 && tags[0] != 0 ? 1 : 0, nTags >= 1 ? tags[0] : 0,
                      nTags >= 2 ? tags[1] : 0};
  return Reader_Element(r, &c, type, tag, &side);
}

bool Msh2_ReadElements(tGmshReader *r) {
  int64_t count;
  if (!Reader_DataLine(r, "$Elements", "the element count", 0, 0)) return false;
  tCursor c = Cursor_Start(&r->lines);
  if (!Reader_Count(r, &c, "element count", INT64_MAX / 2, &count) ||
      !Reader_LineEnds(r, &c, "element count")) {
    return false;
  }
  Progress_Start("Reading elements", Reader_Progress(count));
  for (int64_t i = 1; i <= count; i++) {
    if (!readElement(r, i, count)) return false;
    Progress_Update(Reader_Progress(i));
  }
  Progress_Finish();
  return Reader_EndSection(r, "$Elements");
}
