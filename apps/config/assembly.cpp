// Start-up assembly shared by flowrun and the exporters (see assembly.h).
#include "assembly.h"

#include "config.h"
#include "console.h"
#include "couple.h"
#include "inputfile.h"
#include "outer.h"
#include "sides.h"

static const double kCfl = 0.85;

tSolver *Assembly_Solver(tMesh *mesh, tBoundSide *sides, uint8_t integrator) {
  tSolver *solver = Solver_Create(mesh, sides, kCfl, Config_IntegratorStep(integrator));
  if (solver) return solver;
  Console_FreshLine();
  Console_Printf("Error: Can't set up the solver\n");
  return nullptr;
}

tDualMesh *Assembly_Dual(FILE *dmsh, tSolver *solver, tMesh *mesh, int32_t removeOuter) {
  Console_Printf("Reading Dual mesh...");
  Console_Flush();
  tDualMesh *dual = DualMesh_Read(dmsh);
  if (!dual) return nullptr;
  Console_Printf("Done.\n");
  DualMesh_Connect(solver, mesh, dual, SIDE_WALL);
  if (removeOuter == 1) DualMesh_RemoveOuter(dual, 0);
  InputFile_Close(dmsh);
  return dual;
}
