// caseconvert's reading of the positional file (see positional.h): the
// entries flowrun reads, with its checks of each entry; the side entries
// and the option block print their lines as flowrun prints them.
#include "positional.h"

#include "token.h"

// A path entry as a string.
static int readPath(FILE *config, std::string *path) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  *path = word;
  return CONFIG_OK;
}

// Entries 1 to 7: the meshes, the initial state, the coefficients.
static int readState(FILE *config, tCase *c) {
  static const char *const name[6] = {
      "Entry 5 (the initial state's rho)", "Entry 5 (the initial state's v1)",
      "Entry 5 (the initial state's v2)",  "Entry 5 (the initial state's v3)",
      "Entry 5 (the initial state's p)",   "Entry 5 (the initial state's kappa)"};
  int32_t kind;
  readPath(config, &c->grid);
  int code = Config_ReadWhole(config, "Entry 2 (the switch for the outer tetrahedra)", &c->removeOuter);
  if (!code) readPath(config, &c->dual);
  if (!code) code = Config_ReadWhole(config, "Entry 4 (the kind of the initial state)", &kind);
  // Must return before the test below: kind has a value only once entry 4 has been read.
  if (code) return code;
  // Only kind 1 has the six numbers in the file itself; every other value makes entry 5 a single
  // path, and freeStream stays as the reset in Positional_Read left it.
  if (kind != 1) {
    readPath(config, &c->initialSolution);
  } else {
    double *value[6] = {&c->rho, &c->velocity[0], &c->velocity[1], &c->velocity[2], &c->p, &c->kappa};
    for (int i = 0; i < 6 && !code; i++) code = Config_ReadReal(config, name[i], value[i]);
    if (!code) code = Config_CheckKappa(name[5], c->kappa);
    c->freeStream = 1;
  }
  if (!code) code = Config_ReadReal(config, "Entry 6 (rmi)", &c->rmi);
  if (!code) code = Config_ReadReal(config, "Entry 7 (heat.cond)", &c->heatCond);
  return code;
}

// Entries 8 to 14: the results, the stops, the integrator.
static int readRun(FILE *config, tCase *c) {
  int dash, code;
  readPath(config, &c->solution);
  readPath(config, &c->convergence);
  readPath(config, &c->statistics);
  code = Config_ReadOptional(config, "Entry 11 (the L^infty norm to stop at)", &c->lInfStop, &dash);
  if (!code) code = Config_ReadOptional(config, "Entry 12 (the stopping time)", &c->timeStop, &dash);
  // Needs both limits, so it waits until entries 11 and 12 have been read.
  if (!code) code = Config_CheckStopping(c->lInfStop, c->timeStop);
  if (!code) code = Config_ReadOptional(config, "Entry 13 (the snapshot step)", &c->snapStep, &dash);
  if (!code) code = Config_ReadIntegrator(config, &c->integrator);
  return code;
}

// Entries 15 and 16 and the option block.
static int readSides(FILE *config, tCase *c) {
  int32_t n;
  int code = Config_ReadWhole(config, "Entry 15 (the number of side entries)", &n);
  if (!code) code = Config_CheckSideCount(n);
  // The count is checked before this loop, which reads that many entries from the stream; with a
  // count of 0 the option block follows at once. Entries are numbered from 1 for the reader, so i
  // = 0 is passed as 1.
  for (int32_t i = 0; i < n && !code; i++) {
    tSideEntry e;
    code = Config_ReadSide(config, (int)i + 1, &e);
    if (code) break;
    tCaseSide s;
    s.side = e.side, s.kind = e.kind, s.fixed = e.fixed, s.line = 0, s.T = e.T, s.q = e.q;
    double state[5] = {e.rho, e.v1, e.v2, e.v3, e.p};
    for (int k = 0; k < 5; k++) s.state[k] = state[k];
    c->sides.push_back(s);
  }
  if (!code) code = Config_ReadOptions(config, &c->options);
  // The options are checked against entries read earlier: the integrator from readRun, rmi and
  // heatCond from readState.
  if (!code) code = Config_CheckOrder(&c->options, c->integrator);
  if (!code) code = Config_CheckScheme(&c->options, c->rmi, c->heatCond);
  // The side kinds are checked against the options, which come after the sides in the file, hence
  // this second pass. The first failing side ends the checks and its code is returned.
  for (const tCaseSide &s : c->sides)
    if (!code) code = Config_CheckSideKind(s.side, s.kind, &c->options);
  return code;
}

// The three readers share one stream and must run in file order. The first nonzero code skips the
// rest, and *c then keeps the entries stored so far.
int Positional_Read(FILE *config, const char *path, tCase *c) {
  *c = tCase();
  c->path = path;
  // Set here because no entry read below assigns cfl.
  c->cfl = 0.85;
  int code = readState(config, c);
  if (!code) code = readRun(config, c);
  if (!code) code = readSides(config, c);
  return code;
}
