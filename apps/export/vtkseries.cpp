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

#include <algorithm>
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

// The figures of the forces a keyed case names, as flowrun's history
// gives them for the same state.
static void printCaseForces(const tExport *state) {
  const tForceSpec *spec = state->forces;
  if (!spec) return;
  tForceFaces *faces = Forces_Faces(state->solver, spec->wanted, spec->maxWanted);
  if (!faces) {
    Console_Printf("Error: Not enough memory for the force faces\n");
    return;
  }
  tForceSum sum;
  Forces_Sum(faces, state->solver, spec->mu, &spec->gas, spec->point, &sum);
  tForceFigures figures;
  ForceReport_Figures(spec, &sum, &figures);
  ForceReport_Print(spec, &figures);
  Forces_FreeFaces(faces);
}

static int writeSeries(tExport *state, tVtkMesh *m, const std::string &stem, int n,
                       char **solutions, const char **times) {
  std::vector<std::string> volumes, boundaries;
  for (int i = 0; i < n; i++) {
    int code = loadSolution(state, solutions[i], times[i]);
    if (code) return code;
    VtkMesh_PointValues(m);
    volumes.push_back(stem + "." + std::to_string(i) + ".vtu");
    boundaries.push_back(stem + "_boundary." + std::to_string(i) + ".vtu");
    code = writeGrids(m, volumes.back(), boundaries.back());
    if (code) return code;
  }
  std::vector<const char *> volumeNames, boundaryNames;
  for (int i = 0; i < n; i++) {
    volumeNames.push_back(baseName(volumes[i].c_str()));
    boundaryNames.push_back(baseName(boundaries[i].c_str()));
  }
  return writeSet({{stem + "_boundary.pvd", "PVD",
                    [&](FILE *f) { return Vtu_WriteCollection(f, boundaryNames.data(), times, n); }},
                   {stem + ".pvd", "PVD",
                    [&](FILE *f) { return Vtu_WriteCollection(f, volumeNames.data(), times, n); }}});
}

// 1 for a name that is one of this export's own outputs (a glob such as
// "ramp*" holds them): the volume and boundary files and collections.
static int isOwnOutput(const char *path, const std::string &stem) {
  std::string name = baseName(path), own = baseName(stem.c_str());
  if (name.compare(0, own.size(), own) != 0) return 0;
  std::string rest = name.substr(own.size());
  if (rest == ".vtu" || rest == ".pvd" || rest == "_boundary.vtu" || rest == "_boundary.pvd") return 1;
  size_t dot = rest.rfind(".vtu");
  if (dot == std::string::npos || dot + 4 != rest.size()) return 0;
  std::string middle = rest.compare(0, 10, "_boundary.") == 0 ? rest.substr(10, dot - 10)
                       : rest[0] == '.'                       ? rest.substr(1, dot - 1)
                                                              : "";
  return !middle.empty() && strspn(middle.c_str(), "0123456789") == middle.size();
}

// The solutions to export: the arguments without this export's own
// outputs and without the run's final solution (entry 8 itself, which has
// no time in its name: "ramp.sol*" holds it), each said; in time order
// (stable for equal times).
static std::vector<char *> seriesOf(int n, char **solutions, const std::string &stem,
                                    const char *outPath) {
  std::vector<char *> kept;
  for (int i = 0; i < n; i++) {
    const char *s = solutions[i];
    if (isOwnOutput(s, stem)) {
      Console_Printf("Skipping '%s': an output of this export\n", s);
    } else if (strcmp(baseName(s), baseName(outPath)) == 0) {
      Console_Printf("Skipping '%s': the run's final solution has no time in its name\n", s);
    } else {
      kept.push_back(solutions[i]);
    }
  }
  auto timeOf = [outPath](const char *s) {
    const char *t = VtkSeries_TimeOf(s, outPath);
    return t ? strtod(t, nullptr) : 0.0;
  };
  std::stable_sort(kept.begin(), kept.end(),
                   [&](const char *a, const char *b) { return timeOf(a) < timeOf(b); });
  return kept;
}

void VtkSeries_Results(const char *, int nArgs, char **args, std::vector<std::string> *names) {
  std::string stem = stemOf(args[0]);
  int n = nArgs - 1;
  if (n == 0) {
    names->push_back(args[0]);
    names->push_back(stem + "_boundary.vtu");
    return;
  }
  // As many as the arguments (a superset of what the kept series writes).
  for (int i = 0; i < n; i++) {
    names->push_back(stem + "." + std::to_string(i) + ".vtu");
    names->push_back(stem + "_boundary." + std::to_string(i) + ".vtu");
  }
  names->push_back(stem + "_boundary.pvd");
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
  std::string stem = stemOf(args[0]);
  int given = nArgs - 1;
  std::vector<char *> series = seriesOf(given, args + 1, stem, state->solPath);
  int n = (int)series.size();
  if (given > 0 && n == 0) {
    Console_Printf("Error: No solution file to export among the %d named\n", given);
    return EXPORT_ARGS;
  }
  std::vector<const char *> times((size_t)(n > 0 ? n : 1));
  for (int i = 0; i < n; i++) {
    int code = checkSolution(series[i], state->solPath, &times[i]);
    if (code) return code;
  }
  int checked = checkResults(nArgs, args);
  if (checked) return checked;
  tVtkMesh m;
  if (!VtkMesh_Build(&m, state)) return EXPORT_SETUP;
  OutFile_RemoveStale(args[0]);
  int code;
  if (n == 0) {
    VtkMesh_PointValues(&m);
    code = writeGrids(&m, args[0], stem + "_boundary.vtu");
  } else {
    code = writeSeries(state, &m, stem, n, series.data(), times.data());
  }
  if (!code) printForces(&m);
  if (!code) printCaseForces(state);
  return code;
}
