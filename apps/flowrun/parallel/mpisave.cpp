// The saves and the blow-up report of a run from part files (see
// mpiprivate.h). The save is the one-process save (saves.h) on every
// process's part, with the solution and Medit files written by all
// processes at once (mpiwrite.h): each process makes the lines of its own
// cells and dual points (and of the elements whose first corner it owns)
// with the writers' own line functions, at their places in the whole run's
// order. The first process opens and closes every file, prints every
// message and the progress bars of the passes one process would make, so
// the console stays that of one process; the others follow its codes.
#include <algorithm>
#include <climits>

#include "blowup.h"
#include "exitcodes.h"
#include "geom.h"
#include "linrecon.h"
#include "medit.h"
#include "mpiprivate.h"
#include "mpiwrite.h"
#include "progress.h"
#include "saves.h"

// The first process's code, on every process.
static int shared(int code) {
  MPI_Bcast(&code, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return code;
}

static tOutFile *openFirst(const tMpiRun *m, const char *path) {
  if (m->rank != 0) return nullptr;
  tOutFile *f = OutFile_Open(path);
  if (!f) Saves_FileError("create", path);
  return f;
}

// The first process puts f into place when every process wrote its share.
static int finish(const tMpiRun *m, tOutFile *f, int written, const char *path) {
  if (m->rank != 0) return shared(0);
  int code = FLOWRUN_FILE;
  if (f && !written) {
    OutFile_Discard(f);
    Saves_FileError("write", path);
  } else if (f) {
    int status = OutFile_Close(f);
    code = status ? Saves_FileError(OutFile_Verb(status), path) : 0;
  }
  return shared(code);
}

static void bar(const tMpiRun *m, const char *label, uint64_t total) {
  if (m->rank != 0) return;
  Progress_Start(label, (uint32_t)total);
  Progress_Finish();
}

static int solution(void *context, tRun *run, const char *path, int update) {
  tMpiRun *m = (tMpiRun *)context;
  const tSolver *s = run->solver;
  uint64_t cells = m->part.totals.cells;
  if (update) bar(m, "Updating mesh", cells);
  tOutFile *f = openFirst(m, path);
  tParFile *p = ParFile_Open(f);
  if (!p) return finish(m, f, 0, path);
  if (m->rank == 0) Progress_Start("Writing mesh", (uint32_t)cells);
  char line[MESH_LINE_MAX];
  ParFile_Text(p, line, (size_t)Mesh_SolutionHeader(line, (int32_t)cells, s->kappa));
  tParRecords mine;
  for (uint32_t k : m->ownCells) {
    double w[5];
    Solver_Primitive(s, s->elems[k].state, w);
    mine.add(m->part.cellGlobal[k], line, Mesh_StateLine(line, w));
  }
  ParFile_Records(p, cells, mine);
  int written = ParFile_Close(p);
  if (m->rank == 0) Progress_Finish();
  return finish(m, f, written, path);
}

// The .mesh: vertices of the own points, the kept triangles and the
// tetrahedra of the elements this process writes, a share of the corners.
static void meshSections(const tMpiRun *m, tParFile *p) {
  const tPartTotals &t = m->part.totals;
  char line[1024];
  ParFile_Text(p, line, (size_t)Medit_MeshHeader(line, sizeof line, Medit_DualComment, t.points));
  tParRecords vertices, triangles, tetrahedra, corners;
  for (size_t j = m->ownPoints.size(); j-- > 0;)  // ascending rank: the list's back first
    vertices.add(m->pointNumber[j] - 1, line, Medit_VertexLine(line, &m->localPoints[m->ownPoints[j]]->x));
  ParFile_Records(p, t.points, vertices);
  ParFile_Text(p, line, (size_t)Medit_TrianglesHeader(line, t.kept));
  const std::vector<tPartElemOut> &out = m->part.elemOut;
  for (size_t j = out.size(); j-- > 0;) {  // the list's back comes first in the file
    const int *c = (const int *)&m->elemNumbers[4 * j];
    const int face[4][3] = {{c[3], c[0], c[1]}, {c[2], c[3], c[0]}, {c[1], c[2], c[3]}, {c[0], c[1], c[2]}};
    uint64_t at = out[j].firstKept;
    for (int i = 0; i < 4; i++)
      if (out[j].kept >> i & 1) triangles.add(at++, line, Medit_TriangleLine(line, face[i]));
  }
  ParFile_Records(p, t.kept, triangles);
  ParFile_Text(p, line, (size_t)Medit_TetrahedraHeader(line, t.elems));
  for (size_t j = 0; j < out.size(); j++)
    tetrahedra.add(out[j].at, line, Medit_TetrahedronLine(line, (const int *)&m->elemNumbers[4 * j]));
  ParFile_Records(p, t.elems, tetrahedra);
  ParFile_Text(p, line, (size_t)Medit_CornersHeader(line, t.points));
  uint64_t from = t.points * (uint64_t)m->rank / m->size, to = t.points * (uint64_t)(m->rank + 1) / m->size;
  for (uint64_t i = from; i < to; i++) corners.add(i, line, Medit_CornerLine(line, i + 1));
  ParFile_Records(p, t.points, corners);
  ParFile_Text(p, line, (size_t)Medit_End(line));
}

// Value i (rho, v1, v2, v3, p) of the own points.
static void valueSections(const tMpiRun *m, tParFile *p, int i, double kappa) {
  char line[MEDIT_LINE_MAX];
  ParFile_Text(p, line, (size_t)Medit_ValuesHeader(line, m->part.totals.points));
  tParRecords values;
  for (size_t j = m->ownPoints.size(); j-- > 0;) {
    double value[5];
    Medit_PointValues(m->localPoints[m->ownPoints[j]]->q, kappa, value);
    values.add(m->pointNumber[j] - 1, line, Medit_ValueLine(line, value[i]));
  }
  ParFile_Records(p, m->part.totals.points, values);
}

static int medit(void *context, tRun *run) {
  tMpiRun *m = (tMpiRun *)context;
  tOutFile *files[MEDIT_DUAL_FILES] = {nullptr};
  int opened = 1;
  for (int i = 0; i < MEDIT_DUAL_FILES && m->rank == 0; i++)
    opened = (files[i] = Medit_OpenMember(run->settings->configPath, i, nullptr)) && opened;
  if (!shared(opened)) {
    if (m->rank == 0) Medit_FinishSet(files, MEDIT_DUAL_FILES, 0);
    return FLOWRUN_FILE;
  }
  const tPartTotals &t = m->part.totals;
  bar(m, "Sorting points", t.points);
  bar(m, "Removing doubled triangles", 4 * t.elems);
  if (m->rank == 0) Progress_Start("Writing dmesh", (uint32_t)(t.points + t.kept + t.elems));
  int written = 1;
  for (int i = 0; i < MEDIT_DUAL_FILES; i++) {
    tParFile *p = ParFile_Open(files[i]);
    if (!p) {
      written = 0;
      continue;
    }
    if (i == 0) meshSections(m, p);
    else valueSections(m, p, i - 1, run->solver->kappa);
    written = ParFile_Close(p) && written;
  }
  if (m->rank == 0) Progress_Finish();
  int code = m->rank == 0 && Medit_FinishSet(files, MEDIT_DUAL_FILES, written) ? FLOWRUN_FILE : 0;
  if (run->poolPeak < m->peakMedit) run->poolPeak = m->peakMedit;  // as one process's pool after a set
  return shared(code);
}

// The whole run's save on every process; the statistics count the
// fallbacks of every process.
static int save(void *context, tRun *run) {
  tMpiRun *m = (tMpiRun *)context;
  uint64_t mine = LinRecon_Fallbacks(run->solver), all = 0;
  MPI_Reduce(&mine, &all, 1, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
  if (m->rank == 0) LinRecon_SetFallbacks(run->solver, all);
  int code = Saves_Save(run);
  if (m->rank == 0) LinRecon_SetFallbacks(run->solver, mine);
  return code;
}

// The first cell of the whole run that blew up, reported by the first
// process with the centroid and state that its owner sends.
static int blowup(void *context, int64_t bad, int32_t step) {
  tMpiRun *m = (tMpiRun *)context;
  const std::vector<uint32_t> &global = m->part.cellGlobal;
  int64_t first = bad >= 0 ? (int64_t)global[bad] : INT64_MAX, least = first;
  MPI_Allreduce(&first, &least, 1, MPI_INT64_T, MPI_MIN, MPI_COMM_WORLD);
  if (least == INT64_MAX) return 0;
  size_t l = std::lower_bound(global.begin(), global.end(), (uint32_t)least) - global.begin();
  int own = l < global.size() && global[l] == (uint64_t)least && m->part.cellOwned[l];
  int mine = own ? m->rank : -1, owner = -1;
  MPI_Allreduce(&mine, &owner, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  double cell[8];
  if (own) {
    size_t j = std::lower_bound(m->ownCells.begin(), m->ownCells.end(), (uint32_t)l) - m->ownCells.begin();
    const double *v = &m->part.corners[12 * j];
    Geom_Centroid(v, v + 3, v + 6, v + 9, cell);
    std::copy(m->local.solver->elems[l].state, m->local.solver->elems[l].state + 5, cell + 3);
  }
  if (own && m->rank != 0) MPI_Send(cell, 8, MPI_DOUBLE, 0, 9, MPI_COMM_WORLD);
  if (m->rank == 0 && owner > 0)
    MPI_Recv(cell, 8, MPI_DOUBLE, owner, 9, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  tSolver *s = m->local.solver;
  // The statistics the loop writes next count every process's fallbacks.
  uint64_t fallbacks = LinRecon_Fallbacks(s), all = 0;
  MPI_Reduce(&fallbacks, &all, 1, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
  if (m->rank == 0) {
    Blowup_ReportCell(cell, cell + 3, s->kappa, s->time, least, step,
                      m->local.settings->outPath, m->local.visc);
    LinRecon_SetFallbacks(s, all);
  }
  return 1;
}

void MpiSave_Attach(tMpiRun *m) {
  m->output = tRunOutput{m, m->rank == 0, solution, medit};
  m->local.output = &m->output;
  m->runLink.save = save;
  m->runLink.blowup = blowup;
}
