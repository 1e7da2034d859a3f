// The scheme's options (see scheme.h).
#include "scheme.h"

#include "implicit.h"
#include "linrecon.h"
#include "memory.h"
#include "shockswitch.h"

tSchemeChoice Scheme_Defaults(void) {
  tSchemeChoice c = {};
  c.limiter = LINRECON_BARTH;
  c.limiterK = 5;
  c.implicitCfl = 50;
  return c;
}

// Each step tests its own pointer first, so a second call attaches nothing twice. A failure
// returns at once and leaves what was already attached on the solver.
int Scheme_Attach(tSolver *solver, const tSchemeChoice *choice, const char **failed) {
  *failed = nullptr;
  if (!solver) return 0;
  LinRecon_SetLimiter(solver, choice->limiter, choice->limiterK);
  
  if (choice->hybrid && !solver->shock && !ShockSwitch_Attach(solver)) {
    *failed = "the shock switch";
    return 0;
  }
  // Comes after the plain attach because ShockSwitch_Strong returns 1 without doing anything when
  // there is no switch.
  if (choice->hybrid == 2 && !ShockSwitch_Strong(solver)) {
    *failed = "the shock switch";
    return 0;
  }
  if (choice->localSteps && !solver->localDt) {
    // An empty solver still asks for one double, so a null result means only that memory ran out.
    solver->localDt = (double *)Memory_GetZeroed(solver->nElems ? solver->nElems : 1, sizeof(double));
    if (!solver->localDt) {
      *failed = "the local time steps";
      return 0;
    }
  }
  if (choice->implicitStep && !solver->implicit && !Implicit_Attach(solver, choice->implicitCfl)) {
    *failed = "the implicit step";
    return 0;
  }
  return 1;
}
