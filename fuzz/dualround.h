// Checks of a dual mesh that a fuzz target read: the round trip through
// .dmsh (written, read back with the same counts, and after two more turns,
// which reverse the element order twice, the same bytes) and, in the
// extended build, every point's element list against the elements.
#ifndef FUZZ_DUALROUND_H
#define FUZZ_DUALROUND_H

#include <string>

#include "dualmesh.h"
#include "fuzzinput.h"

namespace {

void writeDual(FILE *stream, void *mesh) { DualMesh_Write(static_cast<tDualMesh *>(mesh), stream); }

tDualMesh *readDual(const std::string &text) {
  FILE *f = Fuzz_Open(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  tDualMesh *mesh = DualMesh_Read(f);
  fclose(f);
  return mesh;
}

void checkBalls(tDualMesh *mesh) {
#if MESHCORE_DUAL_EXTENDED
  uint64_t entries = 0;
  for (tDualPoint *p = mesh->points; p; p = p->next) {
    entries += p->VolBallNum;
    for (uint32_t i = 0; i < p->VolBallNum; i++) {
      tDualElem *e = DualPoint_BallElem(p, i);
      Fuzz_Check(e && (e->corner[0] == p || e->corner[1] == p || e->corner[2] == p ||
                       e->corner[3] == p),
                 "a ball element has the point as a corner");
    }
  }
  Fuzz_Check(entries == 4 * static_cast<uint64_t>(mesh->nElems), "ball entries = 4 per element");
#else
  (void)mesh;
#endif
}

void checkDualRoundTrip(tDualMesh *mesh) {
  checkBalls(mesh);
  std::string first = Fuzz_Capture(writeDual, mesh);
  tDualMesh *again = readDual(first);
  Fuzz_Check(again && again->nPoints == mesh->nPoints && again->nElems == mesh->nElems,
             "a written dual mesh reads back with its counts");
  std::string second = Fuzz_Capture(writeDual, again);
  DualMesh_Free(again);
  tDualMesh *third = readDual(second);
  Fuzz_Check(third != nullptr, "a rewritten dual mesh reads back");
  std::string last = Fuzz_Capture(writeDual, third);
  DualMesh_Free(third);
  Fuzz_Check(last == first, "two more turns give the same bytes");
}

}  // namespace

#endif
