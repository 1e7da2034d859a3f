// Start-up assembly shared by flowrun and the exporters (see assembly.h).
#include "assembly.h"

#include "config.h"
#include "console.h"
#include "couple.h"
#include "dmshbin.h"
#include "inputfile.h"
#include "outer.h"
#include "phasetime.h"
#include "sides.h"

// Sets up the solver first and then the dual mesh, because the coupling needs the finished solver.
// Either step reports failure by a null pointer. For the dual mesh, *coupling tells the reasons
// apart: still COUPLE_OK means the read failed, and another value is the verdict to pass to
// Assembly_CouplingFailed.
static const double kCfl = 0.85;

tSolver *Assembly_Solver(tMesh *mesh, tBoundSide *sides, uint8_t integrator) {
  tSolver *solver = Solver_Create(mesh, sides, kCfl, Config_IntegratorStep(integrator));
  if (solver) return solver;
  Console_FreshLine();
  Console_Printf("Error: Can't set up the solver\n");
  return nullptr;
}

tDualMesh *Assembly_Dual(FILE *dmsh, tSolver *solver, tMesh *mesh, int32_t removeOuter,
                         int *coupling) {
  return Assembly_DualWith(dmsh, nullptr, solver, mesh, removeOuter, 1, nullptr, coupling);
}

tDualMesh *Assembly_DualWith(FILE *dmsh, const char *dmshPath, tSolver *solver, tMesh *mesh,
                             int32_t removeOuter, int threads, tWorkers *workers, int *coupling) {
  *coupling = COUPLE_OK;
  Console_Printf("Reading Dual mesh...");
  Console_Flush();
  tDualMesh *dual = DmshBin_Read(dmsh, dmshPath, threads, workers);
  if (!dual) return nullptr;
  Console_Printf("Done.\n");
  *coupling = DualMesh_ConnectWith(solver, mesh, dual, SIDE_WALL, workers);
  if (*coupling) {
    InputFile_Close(dmsh);
    return nullptr;
  }
  // Removal follows the coupling, which therefore works on the mesh with its outer tetrahedra
  // still in it. Values other than 1 skip the step.
  if (removeOuter == 1) {
    PhaseTime_Begin("outer removal");
    DualMesh_RemoveOuter(dual, 0);
    PhaseTime_End("outer removal");
  }
  InputFile_Close(dmsh);
  return dual;
}

int Assembly_CouplingFailed(int coupling, const char *dmshPath) {
  Console_FreshLine();
  // Verdicts other than COUPLE_NO_MEMORY, even COUPLE_OK, fall through to the foreign-grid
  // message, so call this only after a failure.
  if (coupling == COUPLE_NO_MEMORY) {
    Console_Printf("Error: Not enough memory to couple the dual mesh '%s'\n", dmshPath);
    return CONFIG_SETUP;
  }
  Console_Printf("Error: The dual mesh '%s' does not belong to this grid\n", dmshPath);
  return CONFIG_MESH;
}
