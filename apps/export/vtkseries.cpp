// vtkdump's job (see vtkseries.h).
//
// Every file goes through the result-file module (outfile.h): a solution's
// boundary and volume files are one set, the volume file its key (written
// last), and so are the two collections; a failed write keeps the old set.
//
// A further solution replaces the state of the one loaded before: its
// values go into the mesh (Mesh_ReadSolution), the solver (Solver_LoadMesh)
// and the dual mesh (transfer and the exporters' boundary pass), so the
// coupling is built once for the whole series.
#include "vtkseries.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "couple.h"
#include "export_walls.h"
#include "inputfile.h"
#include "memory.h"
#include "outfile.h"
#include "vtkmesh.h"
#include "vtu.h"

static const char *baseName(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

const char *VtkSeries_TimeOf(const char *solution, const char *outPath) {
  const char *name = baseName(solution), *stem = baseName(outPath);
  size_t n = strlen(stem);
  if (strncmp(name, stem, n) != 0) return nullptr;
  const char *time = name + n;
  if (!*time || strspn(time, "0123456789.eE+-") != strlen(time)) return nullptr;
  char *end;
  strtod(time, &end);
  return *end ? nullptr : time;
}

// The output name without a final ".vtu".
static std::string stemOf(const char *out) {
  std::string s = out;
  if (s.size() > 4 && s.compare(s.size() - 4, 4, ".vtu") == 0) s.resize(s.size() - 4);
  return s;
}

// One result file: its name, the word of its message and its writer (1
// when every write went through).
struct tResult {
  std::string path;
  const char *what;
  std::function<int(FILE *)> write;
};

static int discardAll(const std::vector<tOutFile *> &files) {
  for (tOutFile *f : files) OutFile_Discard(f);
  return EXPORT_FILE;
}

// Writes a set of files that belong together, the key (the one a reader
// opens) last: each replaces its old file only when all were written.
static int writeSet(const std::vector<tResult> &set) {
  std::vector<tOutFile *> files;
  for (const tResult &r : set) {
    Console_Printf("Creating output %s file %s\n", r.what, r.path.c_str());
    tOutFile *f = OutFile_Open(r.path.c_str());
    if (!f) {
      Console_Printf("Error: Can't create file '%s'\n", r.path.c_str());
      return discardAll(files);
    }
    files.push_back(f);
    if (!r.write(f->file) && !OutFile_Failed(f)) {
      Console_Printf("Error: Not enough memory to write file '%s'\n", r.path.c_str());
      discardAll(files);
      return EXPORT_SETUP;
    }
  }
  int failed = 0, status = OutFile_CloseSet(files.data(), (int)files.size(), &failed);
  if (status == OUTFILE_OK) return EXPORT_OK;
  Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), set[failed].path.c_str());
  return EXPORT_FILE;
}

// The boundary file, then the volume file (the key of the pair).
static int writeGrids(const tVtkMesh *m, const std::string &volume, const std::string &boundary) {
  return writeSet({{boundary, "VTU", [m](FILE *f) { return VtkMesh_WriteBoundary(m, f); }},
                   {volume, "VTU", [m](FILE *f) { return VtkMesh_WriteVolume(m, f); }}});
}

// A solution file named with its time, that can be opened: EXPORT_OK and
// the time, else the exit status after the message.
static int checkSolution(const char *path, const char *outPath, const char **time) {
  *time = VtkSeries_TimeOf(path, outPath);
  if (!*time) {
    Console_Printf("Error: Solution file '%s' is not named '%s<time>': its physical time is unknown\n",
                   path, baseName(outPath));
    return EXPORT_ARGS;
  }
  FILE *sol = InputFile_Open(path);
  if (!sol) {
    Console_Printf("Error: Can't open solfile '%s'\n", path);
    return EXPORT_FILE;
  }
  InputFile_Close(sol);
  return EXPORT_OK;
}

// The state of a further solution file.
static int loadSolution(tExport *state, const char *path, const char *time) {
  Console_Printf("Solution file: %s, physical time %s\n", path, time);
  FILE *sol = InputFile_Open(path);
  if (!sol) {
    Console_Printf("Error: Can't open solfile '%s'\n", path);
    return EXPORT_FILE;
  }
  int ok = Mesh_ReadSolution(state->mesh, sol);
  InputFile_Close(sol);
  if (!ok) {
    Console_FreshLine();
    Console_Printf("Error: Can't read the solution from solfile '%s'\n", path);
    return EXPORT_MESH;
  }
  state->kappa = state->mesh->kappa;
  Solver_LoadMesh(state->solver);
  DualMesh_FromSolver(state->dual, state->solver);
  Export_SetBoundaryValues(state);
  return EXPORT_OK;
}

static void printForces(const tVtkMesh *m) {
  double *forces = (double *)Memory_Get((m->maxSide + 1) * 3 * sizeof(double));
  std::vector<char> present(m->maxSide + 1, 0);
  if (!forces) {
    Console_Printf("Error: Not enough memory for the forces of %u sides\n", m->maxSide);
    return;
  }
  VtkMesh_Forces(m, forces);
  for (uint32_t i = 0; i < m->nFaces; i++)
    if (m->faces[i].side > 0) present[m->faces[i].side] = 1;
  for (uint32_t s = 1; s <= m->maxSide; s++)
    if (present[s])
      Console_Printf("Pressure force on side %u: %0.10g %0.10g %0.10g\n", s, forces[3 * s],
                     forces[3 * s + 1], forces[3 * s + 2]);
  Memory_Free(forces);
}

static int writeSeries(tExport *state, tVtkMesh *m, const std::string &stem, int n,
                       char **solutions, const char **times) {
  std::vector<std::string> volumes, boundaries;
  for (int i = 0; i < n; i++) {
    int code = loadSolution(state, solutions[i], times[i]);
    if (code) return code;
    VtkMesh_PointValues(m);
    volumes.push_back(stem + "." + std::to_string(i) + ".vtu");
    boundaries.push_back(stem + "." + std::to_string(i) + ".boundary.vtu");
    code = writeGrids(m, volumes.back(), boundaries.back());
    if (code) return code;
  }
  std::vector<const char *> volumeNames, boundaryNames;
  for (int i = 0; i < n; i++) {
    volumeNames.push_back(baseName(volumes[i].c_str()));
    boundaryNames.push_back(baseName(boundaries[i].c_str()));
  }
  return writeSet({{stem + ".boundary.pvd", "PVD",
                    [&](FILE *f) { return Vtu_WriteCollection(f, boundaryNames.data(), times, n); }},
                   {stem + ".pvd", "PVD",
                    [&](FILE *f) { return Vtu_WriteCollection(f, volumeNames.data(), times, n); }}});
}

void VtkSeries_Results(const char *, int nArgs, char **args, std::vector<std::string> *names) {
  std::string stem = stemOf(args[0]);
  int n = nArgs - 1;
  if (n == 0) {
    names->push_back(args[0]);
    names->push_back(stem + ".boundary.vtu");
    return;
  }
  for (int i = 0; i < n; i++) {
    names->push_back(stem + "." + std::to_string(i) + ".vtu");
    names->push_back(stem + "." + std::to_string(i) + ".boundary.vtu");
  }
  names->push_back(stem + ".boundary.pvd");
  names->push_back(stem + ".pvd");
}

// The results against every input, the solutions of the series among them.
static int checkResults(int nArgs, char **args) {
  std::vector<std::string> names;
  VtkSeries_Results(nullptr, nArgs, args, &names);
  for (const std::string &name : names) {
    int code = Config_CheckResult(name.c_str());
    if (code) return code;
  }
  return EXPORT_OK;
}

int VtkSeries_Write(tExport *state, int nArgs, char **args) {
  int n = nArgs - 1;
  std::vector<const char *> times((size_t)(n > 0 ? n : 1));
  for (int i = 0; i < n; i++) {
    int code = checkSolution(args[1 + i], state->solPath, &times[i]);
    if (code) return code;
  }
  int checked = checkResults(nArgs, args);
  if (checked) return checked;
  tVtkMesh m;
  if (!VtkMesh_Build(&m, state)) return EXPORT_SETUP;
  OutFile_RemoveStale(args[0]);
  std::string stem = stemOf(args[0]);
  int code;
  if (n == 0) {
    VtkMesh_PointValues(&m);
    code = writeGrids(&m, args[0], stem + ".boundary.vtu");
  } else {
    code = writeSeries(state, &m, stem, n, args + 1, times.data());
  }
  if (!code) printForces(&m);
  return code;
}
