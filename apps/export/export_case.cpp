// The exporters' reading of a keyed case file (see export_case.h).
#include "export_case.h"

#include <cstring>

#include "casefile.h"
#include "console.h"
#include "inputfile.h"
#include "memory.h"
#include "sides.h"

// Builds the export state from a case: its files are opened and the mesh read, the sides are set,
// then the forces and options go into the result before the final build. Each step returns zero to
// go on; the first other code ends the load and reaches the caller.
static char *copyOf(const std::string &text) {
  char *copy = (char *)Memory_Get(text.size() + 1);
  if (copy) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Opens path, named in messages as what ("gridfile"), as the positional
// reading does.
static int openInput(const std::string &path, const char *what, char **copy, FILE **file) {
  *copy = copyOf(path);
  // The path is copied because the case is a local of Export_LoadCase, while the result keeps the
  // solution and grid paths after it returns.
  if (!*copy) return Config_NoMemory();
  *file = InputFile_Open(path.c_str());
  if (*file) return EXPORT_OK;
  Console_Printf("Error: Can't open %s '%s'\n", what, path.c_str());
  return EXPORT_FILE;
}

static int readMesh(const tCase &c, tExportInputs *in) {
  int code = openInput(c.grid, "gridfile", &in->gridPath, &in->grid);
  if (!code) code = openInput(c.dual, "dmshfile", &in->dmshPath, &in->dmsh);
  if (!code) code = openInput(c.solution, "solfile", &in->solPath, &in->sol);
  if (code) return code;
  Console_Printf("Solution file: %s\n", in->solPath);
  in->mesh = Mesh_Read(in->grid, in->sol);
  if (in->mesh) {
    // Taken before defineSides runs, which passes kappa on with every side it defines.
    in->kappa = in->mesh->kappa;
    return EXPORT_OK;
  }
  Console_FreshLine();
  Console_Printf("Error: Can't read the mesh from gridfile '%s' and solfile '%s'\n", in->gridPath,
                 in->solPath);
  return EXPORT_MESH;
}

// The case's sides in the side table, each checked against the mesh.
static int defineSides(const tCase &c, tExportInputs *in) {
  int code = Export_CreateSides(in);
  uint32_t maxSide = code ? 0 : Sides_MaxSide(in->mesh);
  for (const tCaseSide &side : c.sides) {
    // Once a code is set, the remaining sides are passed over and that first error is returned.
    // Walls need no entry because the table starts with them.
    if (code || side.kind == CASE_WALL) continue;
    tSideEntry e = Case_SideEntry(side);
    code = Config_CheckSide(&e, maxSide);
    if (!code) Config_DefineSide(in->sides, &e, in->kappa);
  }
  return code;
}

int Export_LoadCase(const char *path, tExport *result) {
  memset(result, 0, sizeof *result);
  Console_Printf("Case file: %s\n", path);
  tCase c;
  int code = Case_Read(path, &c);
  if (code) return code;
  tExportInputs in;
  memset(&in, 0, sizeof in);
  in.removeOuter = c.removeOuter;
  in.rmi = c.rmi;
  in.heatCond = c.heatCond;
  in.integrator = c.integrator;
  code = readMesh(c, &in);
  if (!code) code = defineSides(c, &in);
  if (code) return code;
  int noMemory;
  result->forces = Case_ForceSpec(&c, &noMemory);
  // Lack of memory is told by this flag, not by the returned forces.
  if (noMemory) return Config_NoMemory();
  // Must precede Export_Build, which chooses the physics from result->options.
  result->options = c.options;
  return Export_Build(&in, result);
}
