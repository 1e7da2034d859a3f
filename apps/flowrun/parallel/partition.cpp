// The cell partition (see partition.h).
#include "partition.h"

#include <cstdlib>

#if FLOWRUN_METIS
#include <metis.h>
#endif

// Assigns each solver cell to a part. Partition_Cells chooses between metisParts, which balances
// weighted work over the face graph, and Partition_Ranges, which needs only the cell count and
// also stands in when METIS fails. Partition_Empty can then rewrite a finished owner list.
std::vector<int32_t> Partition_Ranges(uint32_t cells, int parts) {
  std::vector<int32_t> owner(cells, 0);
  // The product is taken in 64 bits so that it cannot wrap. With 10 cells and 4 parts the ranges
  // hold 3, 2, 3 and 2 cells.
  for (uint32_t c = 0; c < cells; c++) owner[c] = (int32_t)((uint64_t)c * parts / cells);
  return owner;
}

void Partition_Empty(std::vector<int32_t> *owner, int parts, int empty) {
  if (parts < 2 || empty < 0 || empty >= parts) return;
  // The modulo wraps the last part round to part 0.
  for (int32_t &o : *owner)
    if (o == empty) o = (empty + 1) % parts;
}

int Partition_EmptyPart(void) {
  const char *v = getenv("FLOWRUN_EMPTY_PART");
  return v ? atoi(v) : -1;
}

#if FLOWRUN_METIS
// Faces of every cell and the dual elements around each linked point.
static std::vector<idx_t> workOfCells(const tSolver *s, const tDualMesh *dual) {
  std::vector<idx_t> work(s->nElems, 0);
  for (int32_t j = 0; j < s->nFaces; j++) {
    work[s->faces[j].owner]++;
    // A face with side 0 joins two cells and counts for both; any other face counts for its owner
    // alone.
    if (s->faces[j].side == 0) work[s->faces[j].neighbour]++;
  }
  for (const tDualElem *e = dual ? dual->elems : nullptr; e; e = e->next)
    for (int i = 0; i < 4; i++) {
      int32_t c = e->corner[i]->solverElem;
      // A corner with no cell in range adds no work.
      if (c >= 0 && (uint32_t)c < s->nElems) work[c]++;
    }
  return work;
}

static std::vector<int32_t> metisParts(const tSolver *s, const tDualMesh *dual, int parts) {
  idx_t n = (idx_t)s->nElems, ncon = 1, nparts = parts, cut = 0;
  std::vector<idx_t> from(n + 1, 0), adj, part(n, 0), work = workOfCells(s, dual);
  for (int32_t j = 0; j < s->nFaces; j++)
    if (s->faces[j].side == 0) from[s->faces[j].owner + 1]++, from[s->faces[j].neighbour + 1]++;
  for (idx_t c = 0; c < n; c++) from[c + 1] += from[c];
  adj.resize(from[n] + 1);
  // A separate write position per cell leaves from intact for METIS.
  std::vector<idx_t> next(from.begin(), from.end() - 1);
  for (int32_t j = 0; j < s->nFaces; j++) {
    const tFace *f = &s->faces[j];
    if (f->side != 0) continue;
    adj[next[f->owner]++] = f->neighbour;
    adj[next[f->neighbour]++] = (idx_t)f->owner;
  }
  idx_t options[METIS_NOPTIONS];
  METIS_SetDefaultOptions(options);
  // A fixed seed keeps METIS from varying its random choices between calls.
  options[METIS_OPTION_SEED] = 1;
  int status = METIS_PartGraphKway(&n, &ncon, from.data(), adj.data(), work.data(), nullptr,
                                   nullptr, &nparts, nullptr, nullptr, options, &cut, part.data());
  if (status != METIS_OK) return Partition_Ranges(s->nElems, parts);
  return std::vector<int32_t>(part.begin(), part.end());
}
#endif

std::vector<int32_t> Partition_Cells(const tSolver *solver, const tDualMesh *dual, int parts) {
  if (!solver || parts < 1) return std::vector<int32_t>();
#if FLOWRUN_METIS
  if (parts > 1 && solver->nElems >= (uint32_t)parts) return metisParts(solver, dual, parts);
#else
  (void)dual;
#endif
  return Partition_Ranges(solver->nElems, parts);
}
