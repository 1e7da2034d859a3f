// Section dispatch of the Gmsh reader: "$MeshFormat" first (version 2.2 or
// 4.1, file type 0 = ASCII), then the sections in any order as long as the
// nodes come before the elements; $PhysicalNames gives the side names,
// $Entities (4.1) the physical groups; sections this program does not use
// ($NodeData, $Periodic, ...) are passed over up to their "$End" line.
#include "gmshread.h"

#include <climits>
#include <cstring>

#include "console.h"
#include "elemtypes.h"
#include "memory.h"
#include "msh2.h"
#include "msh4.h"
#include "readerstate.h"

// Error without a line (the file as a whole).
static bool fileFails(const tGmshReader *r, const char *text) {
  Console_FreshLine();
  Console_Printf("Error: %s: %s\n", r->lines.name, text);
  return false;
}

// The next line that is not blank; false at the end of the file.
static bool nextFilled(tGmshReader *r) {
  while (Line_Next(&r->lines)) {
    tCursor c = Cursor_Start(&r->lines);
    if (!Cursor_AtEnd(&c)) return true;
  }
  // False also stands for a read failure; callers look at lines.failed to tell it from the end of
  // the file.
  return false;
}

// "version file-type data-size"; only ASCII 2.2 and 4.1 are taken.
static bool readVersion(tGmshReader *r) {
  if (!Reader_DataLine(r, "$MeshFormat", "the version line", 0, 0)) return false;
  char version[32];
  tCursor c = Cursor_Start(&r->lines);
  // The version is taken as text, between the start of the token and the cursor after the skip;
  // leading blanks are stepped over because the cursor may start on them.
  const char *from = c.at;
  if (!Cursor_Skip(&c)) return false;
  while (*from == ' ' || *from == '\t') from++;
  // A longer token is cut to 31 characters, which cannot turn it into one of the accepted
  // versions.
  snprintf(version, sizeof version, "%.*s", (int)(c.at - from), from);
  int64_t fileType, dataSize;
  if (!Cursor_Int(&c, &fileType) || !Cursor_Int(&c, &dataSize) || !Cursor_AtEnd(&c)) {
    Line_Fail(&r->lines, "'version file-type data-size' expected");
    return false;
  }
  // Compared as text, not as a number: "4.1" gives 41, while "4.10" or "4" gives 0 and is refused
  // below.
  r->version = strcmp(version, "2.2") == 0 ? 22 : strcmp(version, "4.1") == 0 ? 41 : 0;
  if (r->version == 0) {
    Line_Fail(&r->lines,
              "Gmsh format version %s is not supported: 2.2 or 4.1 expected (gmsh -format msh2, "
              "or gmsh's default format)",
              version);
    return false;
  }
  if (fileType != 0) {
    Line_Fail(&r->lines,
              "binary Gmsh file (file type %lli): only ASCII files are read (save "
              "without -bin)",
              (long long)fileType);
    return false;
  }
  return Reader_EndSection(r, "$MeshFormat");
}

static bool readFormat(tGmshReader *r) {
  if (!nextFilled(r)) {
    // A read failure has already printed its reason, so only a file that really holds nothing but
    // blank lines gets this message.
    return r->lines.failed ? false : fileFails(r, "empty file: not a Gmsh mesh");
  }
  if (strcmp(r->lines.text, "$MeshFormat") != 0) {
    Line_Fail(&r->lines, "not a Gmsh mesh file: '$MeshFormat' expected, found '%.40s'",
              r->lines.text);
    return false;
  }
  return readVersion(r);
}

// One line "dim tag \"name\"" of $PhysicalNames; surface names are kept.
static bool readName(tGmshReader *r, int64_t index, int64_t count) {
  if (!Reader_DataLine(r, "$PhysicalNames", "physical name", index, count)) return false;
  tCursor c = Cursor_Start(&r->lines);
  int64_t dim, tag;
  const char *open = nullptr, *close = nullptr;
  if (Cursor_Int(&c, &dim) && Cursor_Int(&c, &tag)) {
    // The name runs from the first quote to the last one on the line, so quotes inside it are
    // kept: 2 5 "a "b" c" gives a "b" c. A single quote leaves close null and the line is refused.
    open = strchr(c.at, '"');
    close = open ? strrchr(open + 1, '"') : nullptr;
  }
  if (!close) {
    Line_Fail(&r->lines, "physical name %lli of %lli: 'dim tag \"name\"' expected",
              (long long)index, (long long)count);
    return false;
  }
  // Names of other dimensions must still be well formed, but are then dropped, because only
  // surfaces supply side numbers.
  if (dim != 2) return true;
  char name[256];
  // At most 255 characters of a name are kept; the rest is cut off.
  snprintf(name, sizeof name, "%.*s", (int)(close - open - 1), open + 1);
  return GmshMesh_AddName(r->mesh, tag, name) || Reader_NoMemory(r);
}

static bool readNames(tGmshReader *r) {
  int64_t count;
  if (!Reader_DataLine(r, "$PhysicalNames", "the name count", 0, 0)) return false;
  tCursor c = Cursor_Start(&r->lines);
  if (!Reader_Count(r, &c, "name count", INT32_MAX, &count) ||
      !Reader_LineEnds(r, &c, "name count")) {
    return false;
  }
  // Counted from 1 because the index appears in messages, as in "physical name 2 of 5".
  for (int64_t i = 1; i <= count; i++) {
    if (!readName(r, i, count)) return false;
  }
  r->haveNames = true;
  return Reader_EndSection(r, "$PhysicalNames");
}

// Passes over a section up to its "$End" line.
static bool skipSection(tGmshReader *r, const char *section) {
  char end[96];
  // Leaving out the leading '$' turns "$Periodic" into "$EndPeriodic". The line must equal this
  // exactly, which works because the line reader has removed trailing blanks.
  snprintf(end, sizeof end, "$End%.80s", section + 1);
  while (Line_Next(&r->lines)) {
    if (strcmp(r->lines.text, end) == 0) return true;
  }
  if (r->lines.failed) return false;
  Line_Fail(&r->lines, "the file ends inside %.80s (no '%s')", section, end);
  return false;
}

// The result is false in all cases, so a caller can report the repeated section and stop with one
// return.
static bool twice(tGmshReader *r, const char *section) {
  Line_Fail(&r->lines, "a second %s section", section);
  return false;
}

static bool readSection(tGmshReader *r, const char *section) {
  bool v2 = r->version == 22;
  if (strcmp(section, "$Nodes") == 0) {
    if (r->haveNodes) return twice(r, section);
    return v2 ? Msh2_ReadNodes(r) : Msh4_ReadNodes(r);
  }
  if (strcmp(section, "$Elements") == 0) {
    if (r->haveElements) return twice(r, section);
    // Elements are stored with node indices, so the node tags in their lines can only be resolved
    // once the nodes are known.
    if (!r->haveNodes) {
      Line_Fail(&r->lines, "$Elements before $Nodes: elements refer to nodes read earlier");
      return false;
    }
    r->haveElements = v2 ? Msh2_ReadElements(r) : Msh4_ReadElements(r);
    return r->haveElements;
  }
  // In a 2.2 file a section of this name falls through to skipSection.
  if (!v2 && strcmp(section, "$Entities") == 0) {
    if (r->haveEntities) return twice(r, section);
    if (r->haveElements) {
      Line_Fail(&r->lines, "$Entities after $Elements: the elements needed their groups");
      return false;
    }
    return Msh4_ReadEntities(r);
  }
  if (strcmp(section, "$PhysicalNames") == 0) {
    return r->haveNames ? twice(r, section) : readNames(r);
  }
  if (strcmp(section, "$MeshFormat") == 0) return twice(r, section);
  // Must come before skipSection, which would take a stray "$EndNodes" for a section and search
  // the rest of the file for "$EndEndNodes".
  if (strncmp(section, "$End", 4) == 0) {
    Line_Fail(&r->lines, "'%.40s' without its section", section);
    return false;
  }
  return skipSection(r, section);
}

static bool readSections(tGmshReader *r) {
  char section[96];
  while (nextFilled(r)) {
    if (r->lines.text[0] != '$') {
      Line_Fail(&r->lines, "a section ('$Name') expected, found '%.40s'", r->lines.text);
      return false;
    }
    // The name is copied because lines.text changes with each line read, while readSection still
    // needs the name for comparisons and messages.
    snprintf(section, sizeof section, "%s", r->lines.text);
    if (!readSection(r, section)) return false;
  }
  // The loop ends both at the end of the file and on a read failure; only the first is a success.
  return !r->lines.failed;
}

// Without 4-node tetrahedra: a mesh of a higher order (its tetrahedra have
// more nodes) needs order 1, any other a 3D mesh.
static bool noTetrahedra(tGmshReader *r) {
  static const struct {
    int type, order;
  } higher[] = {{11, 2}, {29, 3}, {30, 4}, {31, 5}};
  // The lowest order present decides the message: with no elements of type 11 but 500 of type 29,
  // it reports order 3.
  for (const auto &h : higher) {
    uint64_t n = r->mesh->skipped[h.type];
    if (n == 0) continue;
    char text[200];
    snprintf(text, sizeof text,
             "no 4-node tetrahedra, but %llu of type %d (%s): the mesh is of order %d, and "
             "order 1 is needed (gmsh -3 -order 1)",
             (unsigned long long)n, h.type, ElemType_Name(h.type), h.order);
    return fileFails(r, text);
  }
  return fileFails(r, "no 4-node tetrahedra: a 3D mesh is needed (gmsh -3)");
}

// Can only be judged after the last section, as the order of sections is largely free. The missing
// sections are tested first, so that a file without $Elements is not reported as one without
// tetrahedra.
static bool checkComplete(tGmshReader *r) {
  if (!r->haveNodes) return fileFails(r, "no $Nodes section");
  if (!r->haveElements) return fileFails(r, "no $Elements section");
  if (r->mesh->nTets == 0) return noTetrahedra(r);
  return true;
}

tGmshMesh *Gmsh_Read(FILE *file, const char *name, const tGmshOptions *options) {
  tGmshReader r;
  // Zero means no section seen, no version known and nothing allocated, so the cleanup below can
  // run whichever step failed.
  memset(&r, 0, sizeof r);
  r.options = options;
  bool opened = Line_Open(&r.lines, file, name);
  r.mesh = opened ? GmshMesh_Create() : nullptr;
  if (!r.mesh) fileFails(&r, "not enough memory to read it");
  // The order matters: readFormat sets the version by which readSection chooses between the 2.2
  // and 4.1 readers. The chain stops at the first failure, so later steps add no further messages.
  bool ok = r.mesh && readFormat(&r) && readSections(&r) && checkComplete(&r);
  // The tag lookup and the surface table serve only the reading and go on success too. The mesh is
  // handed to the caller, who frees it with GmshMesh_Free, or is freed here after a failure.
  NodeTags_Free(&r.tags);
  Memory_Free(r.surfaces);
  Line_Close(&r.lines);
  if (ok) return r.mesh;
  GmshMesh_Free(r.mesh);
  return nullptr;
}
