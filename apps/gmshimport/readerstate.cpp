/*
 * Supplies the steps that the section readers of both formats share: finding the next line with
 * content, reading and bounding counts, closing sections, and turning an element line into a
 * tetrahedron, a triangle or a skipped count. They work on one tGmshReader with the line reader,
 * the mesh, the tag map and the list of surfaces. Reader_FinishNodes has to succeed before
 * elements are read, and Reader_SortSurfaces has to run before Reader_Surface is asked. A failing
 * step leaves a message and returns false or 0, so callers just pass the failure up.
 */
#include "readerstate.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "elemtypes.h"
#include "memory.h"

// "before node 31 of 64", or "before the node count" for a header (total 0).
static void describeItem(char *text, size_t size, const char *what, int64_t index, int64_t total) {
  if (total > 0) {
    snprintf(text, size, "%s %lli of %lli", what, (long long)index, (long long)total);
  } else {
    snprintf(text, size, "%s", what);
  }
}

// Passes over blank lines and leaves the next line with content as the current one, for the caller
// to start a cursor on. A line starting with '$' means that the section holds fewer items than
// announced. index and total are used for messages only.
bool Reader_DataLine(tGmshReader *r, const char *section, const char *what, int64_t index,
                     int64_t total) {
  char item[128];
  for (;;) {
    if (!Line_Next(&r->lines)) {
      // Line_Next has already printed the reason here; a plain end of file still needs a message.
      if (r->lines.failed) return false;
      describeItem(item, sizeof item, what, index, total);
      Line_Fail(&r->lines, "the file ends inside %s, before %s", section, item);
      return false;
    }
    const char *text = r->lines.text;
    if (text[0] == '$') {
      describeItem(item, sizeof item, what, index, total);
      Line_Fail(&r->lines, "%s closes before %s ('%.40s')", section, item, text);
      return false;
    }
    tCursor c = Cursor_Start(&r->lines);
    if (!Cursor_AtEnd(&c)) return true;
  }
}

// Passes over blank lines, then insists on the end line: for "$Nodes", section + 1 drops the '$'
// and expected becomes "$EndNodes". An item beyond the announced count is caught here as the text
// found instead.
bool Reader_EndSection(tGmshReader *r, const char *section) {
  char expected[64];
  snprintf(expected, sizeof expected, "$End%s", section + 1);
  while (Line_Next(&r->lines)) {
    tCursor c = Cursor_Start(&r->lines);
    if (Cursor_AtEnd(&c)) continue;
    // The whole line can be compared because the line reader has removed the line end and trailing
    // blanks.
    if (strcmp(r->lines.text, expected) == 0) return true;
    Line_Fail(&r->lines, "'%s' expected after the last item of %s, found '%.40s'", expected,
              section, r->lines.text);
    return false;
  }
  if (!r->lines.failed) Line_Fail(&r->lines, "the file ends before '%s'", expected);
  return false;
}

// Reads one whole number in 0..limit. *value may be written even when the range test fails, so it
// counts only after true.
bool Reader_Count(tGmshReader *r, tCursor *c, const char *what, int64_t limit, int64_t *value) {
  if (!Cursor_Int(c, value)) {
    Line_Fail(&r->lines, "%s expected (a whole number)", what);
    return false;
  }
  if (*value < 0 || *value > limit) {
    Line_Fail(&r->lines, "%s %lli out of range 0..%lli", what, (long long)*value, (long long)limit);
    return false;
  }
  return true;
}

bool Reader_LineEnds(tGmshReader *r, const tCursor *c, const char *what) {
  if (Cursor_AtEnd(c)) return true;
  Line_Fail(&r->lines, "unexpected text after the %s: '%.40s'", what, c->at);
  return false;
}

// Fits 64-bit counts to the 32-bit progress display: 5000000000 becomes 4294967295. n must not be
// negative.
uint32_t Reader_Progress(int64_t n) { return n > UINT32_MAX ? UINT32_MAX : (uint32_t)n; }

// Returns false in every case, so that "added || Reader_NoMemory(r)" prints and fails in one
// expression.
bool Reader_NoMemory(tGmshReader *r) {
  Line_Fail(&r->lines, "not enough memory for the mesh");
  return false;
}

// Maps each tag to its position in nodeTag, which is the node index. Both formats call this after
// the end line of $Nodes, so its messages carry that line's number and name the tag to look for.
bool Reader_FinishNodes(tGmshReader *r) {
  int64_t bad = 0;
  tTagsResult result = NodeTags_Build(&r->tags, r->mesh->nodeTag, r->mesh->nNodes, &bad);
  if (result == TAGS_BELOW_ONE) {
    Line_Fail(&r->lines, "node tag %lli: node tags start at 1", (long long)bad);
  } else if (result == TAGS_TWICE) {
    Line_Fail(&r->lines, "node tag %lli is given to two nodes", (long long)bad);
  } else if (result == TAGS_NO_MEMORY) {
    Reader_NoMemory(r);
  }
  r->haveNodes = result == TAGS_OK;
  return r->haveNodes;
}

// Resolves n node tags at the cursor into node indices; the line must end
// after them.
static bool readNodes(tGmshReader *r, tCursor *c, int n, int64_t tag, uint32_t *out) {
  for (int k = 0; k < n; k++) {
    int64_t nodeTag = 0;
    if (!Cursor_Int(c, &nodeTag)) {
      Line_Fail(&r->lines, "element %lli: %i node tags expected, %s", (long long)tag, n,
                Cursor_AtEnd(c) ? "the line ends early" : "found something else");
      return false;
    }
    // A tag that no node has gives -1. It must be caught before the cast below, which would turn
    // it into 4294967295.
    int64_t index = NodeTags_Find(&r->tags, nodeTag);
    if (index < 0) {
      Line_Fail(&r->lines, "element %lli refers to node %lli, which is not in $Nodes",
                (long long)tag, (long long)nodeTag);
      return false;
    }
    out[k] = static_cast<uint32_t>(index);
  }
  if (Cursor_AtEnd(c)) return true;
  Line_Fail(&r->lines, "element %lli: more than its %i node tags on the line", (long long)tag, n);
  return false;
}

// The side number of a triangle, or 0 after a message.
static int32_t sideOf(tGmshReader *r, int64_t tag, const tSideSource *s) {
  // One group gives its number, several are refused, and none falls back on the surface number if
  // the option allows it. {1, 7, 12} gives side 7 with or without -e; {0, 0, 12} gives 12 with -e
  // and a message without.
  int64_t side = s->physical;
  if (s->nPhysical > 1) {
    Line_Fail(&r->lines,
              "triangle %lli lies on surface %lli, which belongs to %lli physical groups: one "
              "side number is needed",
              (long long)tag, (long long)s->entity, (long long)s->nPhysical);
    return 0;
  }
  if (s->nPhysical == 0) {
    // Comes before the test of the option, since with entity 0 even -e has no number to offer.
    if (s->entity == 0) {
      Line_Fail(&r->lines, "triangle %lli has neither a physical group nor a surface number",
                (long long)tag);
      return 0;
    }
    if (!r->options->entitySides) {
      Line_Fail(&r->lines,
                "triangle %lli (surface %lli) has no physical group: put its surface in a "
                "Physical Surface, or use -e to take the surface number as side number",
                (long long)tag, (long long)s->entity);
      return 0;
    }
    side = s->entity;
  }
  // Refuses negative group numbers and values that int32_t cannot hold, and keeps 0 free as the
  // sign of failure.
  if (side < 1 || side > INT32_MAX) {
    Line_Fail(&r->lines, "triangle %lli: side number %lli out of range 1..%i", (long long)tag,
              (long long)side, INT32_MAX);
    return 0;
  }
  return static_cast<int32_t>(side);
}

// Checks and counts an element that the mesh does not keep. Its node tags must be integers in the
// right number, but they are not looked up in the map. The range test comes first because type is
// the index into skipped.
static bool skipElement(tGmshReader *r, tCursor *c, int64_t type, int64_t tag) {
  if (type < 1 || type >= GMSH_TYPES) {
    Line_Fail(&r->lines, "element %lli has the unknown type %lli", (long long)tag, (long long)type);
    return false;
  }
  int n = ElemType_Nodes(static_cast<int>(type));
  for (int k = 0; k < n; k++) {
    int64_t nodeTag;
    if (!Cursor_Int(c, &nodeTag)) {
      Line_Fail(&r->lines, "element %lli: %i node tags expected", (long long)tag, n);
      return false;
    }
  }
  // For a type whose node count is given as 0, the rest of the line is left unread and unchecked.
  if (n > 0 && !Cursor_AtEnd(c)) {
    Line_Fail(&r->lines, "element %lli: more than its %i node tags on the line", (long long)tag, n);
    return false;
  }
  r->mesh->skipped[type]++;
  return true;
}

// Takes the rest of an element line, with the cursor standing before the first node tag. tag is
// used for messages only. Tetrahedra and triangles are resolved to node indices and stored; other
// types go to skipElement.
bool Reader_Element(tGmshReader *r, tCursor *c, int64_t type, int64_t tag,
                    const tSideSource *side) {
  uint32_t nodes[4];
  if (type == GMSH_TETRAHEDRON) {
    if (!readNodes(r, c, 4, tag, nodes)) return false;
    return GmshMesh_AddTet(r->mesh, nodes) || Reader_NoMemory(r);
  }
  if (type == GMSH_TRIANGLE) {
    if (!readNodes(r, c, 3, tag, nodes)) return false;
    int32_t number = sideOf(r, tag, side);
    // sideOf has already told the reason.
    if (number == 0) return false;
    return GmshMesh_AddTri(r->mesh, nodes, number) || Reader_NoMemory(r);
  }
  return skipElement(r, c, type, tag);
}

// Appends a copy of the surface. Growing moves the array, so pointers obtained from Reader_Surface
// do not outlast a call, and the new entry may break the sorted order.
bool Reader_AddSurface(tGmshReader *r, const tSurfaceEntity *surface) {
  if (r->nSurfaces == r->capSurfaces) {
    // The room doubles from 64 to 128, 256 and so on, which keeps the copying in proportion to the
    // number of surfaces.
    uint32_t cap = r->capSurfaces ? 2 * r->capSurfaces : 64;
    tSurfaceEntity *grown = static_cast<tSurfaceEntity *>(Memory_Get(cap * sizeof *grown));
    if (!grown) return Reader_NoMemory(r);
    if (r->surfaces) memcpy(grown, r->surfaces, r->nSurfaces * sizeof *grown);
    // The old array goes only after its entries are copied; if no memory was had above, it is
    // still in place in r->surfaces.
    Memory_Free(r->surfaces);
    r->surfaces = grown;
    r->capSurfaces = cap;
  }
  r->surfaces[r->nSurfaces++] = *surface;
  return true;
}

// Orders the surfaces by tag for the binary search. Equal tags end up side by side, where one pass
// finds them; they are refused because the group of such a surface would depend on which entry the
// search met.
bool Reader_SortSurfaces(tGmshReader *r) {
  std::sort(r->surfaces, r->surfaces + r->nSurfaces,
            [](const tSurfaceEntity &a, const tSurfaceEntity &b) { return a.tag < b.tag; });
  for (uint32_t i = 1; i < r->nSurfaces; i++) {
    if (r->surfaces[i].tag == r->surfaces[i - 1].tag) {
      Line_Fail(&r->lines, "surface %lli is listed twice in $Entities",
                (long long)r->surfaces[i].tag);
      return false;
    }
  }
  return true;
}

// Needs the list sorted by tag. lower_bound gives the first entry not below tag, which may be a
// higher one or the end, hence both tests: with surfaces 2, 5 and 9, asking for 6 lands on 9 and
// returns null. The result points into r->surfaces.
const tSurfaceEntity *Reader_Surface(const tGmshReader *r, int64_t tag) {
  const tSurfaceEntity *begin = r->surfaces, *end = r->surfaces + r->nSurfaces;
  const tSurfaceEntity *at = std::lower_bound(
      begin, end, tag, [](const tSurfaceEntity &s, int64_t t) { return s.tag < t; });
  return at != end && at->tag == tag ? at : nullptr;
}
