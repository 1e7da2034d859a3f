// The state of one Gmsh file being read, shared by the section readers of
// both formats: the line reader, the mesh taking shape, the node-tag map
// (built when the nodes section ends, so elements may refer to nodes in any
// order) and, for format 4.1, the physical groups of the surface entities.
//
// Invariants: elements are read only after the nodes (the map exists); a
// triangle gets its side number from its physical group, or from its
// geometric entity when the options allow and there is no group.
#ifndef GMSHIMPORT_READERSTATE_H
#define GMSHIMPORT_READERSTATE_H

#include <cstdint>

#include "gmshmesh.h"
#include "gmshread.h"
#include "linereader.h"
#include "nodetags.h"

struct tSurfaceEntity {
  int64_t tag;
  int64_t physical;   // the first physical group, when there is one
  int64_t nPhysical;  // number of physical groups
};

struct tGmshReader {
  tLineReader lines;
  tGmshMesh *mesh;
  const tGmshOptions *options;
  int version;  // 22 or 41
  bool haveNodes, haveElements, haveEntities, haveNames;
  tNodeTags tags;
  tSurfaceEntity *surfaces;  // sorted by tag once $Entities is read
  uint32_t nSurfaces, capSurfaces;
};

// Where a triangle's side number may come from.
struct tSideSource {
  int64_t nPhysical;  // number of physical groups (0: none)
  int64_t physical;   // the first one
  int64_t entity;     // geometric entity (surface) number, 0 when unknown
};

// The next data line of section (blank lines are passed over); false after
// a message when the file ends or the section closes before item index of
// total of what (total 0: a header line, named by what alone).
bool Reader_DataLine(tGmshReader *r, const char *section, const char *what, int64_t index,
                     int64_t total);
// Reads the line that must close section ("$End" + name); false after a
// message otherwise.
bool Reader_EndSection(tGmshReader *r, const char *section);
// A count on a header line: a whole number 0..limit; false after a message.
bool Reader_Count(tGmshReader *r, tCursor *c, const char *what, int64_t limit, int64_t *value);
// True when the line ends at the cursor; false after a message naming what
// the line held.
bool Reader_LineEnds(tGmshReader *r, const tCursor *c, const char *what);
// Builds the node-tag map when the nodes section is complete; false after a
// message (a tag below 1 or given twice, memory).
bool Reader_FinishNodes(tGmshReader *r);
// One element of Gmsh type with its node tags at the cursor: kept
// (tetrahedron, triangle), or counted as skipped; false after a message.
bool Reader_Element(tGmshReader *r, tCursor *c, int64_t type, int64_t tag, const tSideSource *side);
// A count for the progress indicator (clamped to 32 bits).
uint32_t Reader_Progress(int64_t count);
// A message about memory running out while reading; false.
bool Reader_NoMemory(tGmshReader *r);
// Adds a surface entity of $Entities; false after a message.
bool Reader_AddSurface(tGmshReader *r, const tSurfaceEntity *surface);
// Sorts the surfaces by tag once they are all read; false after a message
// when a tag is listed twice.
bool Reader_SortSurfaces(tGmshReader *r);
// The surface entity with tag, or none.
const tSurfaceEntity *Reader_Surface(const tGmshReader *r, int64_t tag);

#endif
