// The configuration's rules (see config.h). The words a program accepts
// are the rows of small tables; the error messages list them in table
// order ("'a', 'b' and 'c'"), so a new integrator, side kind or option is
// one row here and the messages follow.
#include "config.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "inputfile.h"
#include "sides.h"
#include "token.h"

static int readPhysics(const char *value, tRunOptions *options);
static int readOrder(const char *value, tRunOptions *options);
static int readViscous(const char *value, tRunOptions *options);

namespace {

struct tIntegratorWord {
  const char *word;
  const char *name;  // as "Integrate using <name> formula" says it
  tSolver_Integrator step;
};

typedef void (*tSideDefine)(tBoundSide *table, int32_t side, double rho, double v1, double v2,
                            double v3, double p, int fixedFlag, double kappa);

struct tSideKindWord {
  const char *word;
  uint8_t kind;
  tSideDefine define;
  uint8_t stateless;  // no mode and no state follow the word
};

// An option of the block after the sides: its key and the reader of its
// value (CONFIG_OK, or CONFIG_INVALID after its message).
struct tOptionKey {
  const char *key;
  int (*read)(const char *value, tRunOptions *options);
};

// A symmetry side has no state: the arguments of the other kinds pass by.
void defineSymmetry(tBoundSide *table, int32_t side, double, double, double, double, double, int,
                    double) {
  Sides_SetSymmetry(table, side);
}

const tIntegratorWord integrators[CONFIG_INTEGRATORS] = {
    {"euler", "Euler", Solver_StepEuler},
    {"ec", "Euler-Cauchy", Solver_StepEulerCauchy},
    {"rk4", "Runge-Kutta 4", Solver_StepRK4}};

const tSideKindWord sideKinds[] = {{"inlet", SIDE_INLET, Sides_SetInlet, 0},
                                   {"outlet", SIDE_OUTLET, Sides_SetOutlet, 0},
                                   {"symmetry", SIDE_SYMMETRY, defineSymmetry, 1}};
const int nSideKinds = sizeof sideKinds / sizeof sideKinds[0];

const char *const sideModes[2] = {"physical", "fixed"};  // index: the fixed flag

const char *const physicsWords[2] = {"legacy", "sound"};  // index: CONFIG_LEGACY, CONFIG_SOUND

const char *const orderWords[2] = {"1", "2"};  // index: order - 1

// index: CONFIG_EXPLICIT - 1, CONFIG_IMPLICIT - 1
const char *const viscousWords[2] = {"explicit", "implicit"};

const tOptionKey optionKeys[] = {
    {"physics", readPhysics}, {"order", readOrder}, {"viscous", readViscous}};
const int nOptionKeys = sizeof optionKeys / sizeof optionKeys[0];

}  // namespace

int Config_Given(double value) { return fabs(value + 1.0) >= 1e-20; }

int Config_IsDash(const char *word) { return strcmp(word, "-") == 0; }

int Config_NoMemory(void) {
  Console_FreshLine();
  Console_Printf("Error: Not enough memory to read the configuration\n");
  return CONFIG_SETUP;
}

FILE *Config_Open(const char *path) {
  FILE *file = InputFile_Open(path);
  if (!file) Console_Printf("Error: Can't open file '%s'\n", path);
  return file;
}

int Config_OpenEntry(FILE *config, const char *label, const char *what, char **path,
                     FILE **file) {
  *file = nullptr;
  *path = Token_ReadString(config);
  if (!*path) return Config_NoMemory();
  Console_Printf("%s%s\n", label, *path);
  *file = InputFile_Open(*path);
  if (*file) return CONFIG_OK;
  Console_Printf("Error: Can't open %s '%s'\n", what, *path);
  return CONFIG_FILE;
}

double Config_ReadOptional(FILE *config, int *dash) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  *dash = Config_IsDash(word);
  return *dash ? -1.0 : strtod(word, nullptr);
}

int Config_CheckStopping(double lInfStop, double timeStop) {
  if (Config_Given(lInfStop) || Config_Given(timeStop)) return CONFIG_OK;
  Console_Printf("Error: No stopping criterion defined\n");
  return CONFIG_INVALID;
}

// "Error: Unknown <what> '<word>'\nValid <kinds> are 'a', 'b' and 'c'\n",
// the valid words in table order.
static int unknownWord(const char *what, const char *word, const char *kinds,
                       const char *const *valid, int n) {
  Console_Printf("Error: Unknown %s '%s'\nValid %s are ", what, word, kinds);
  for (int i = 0; i < n; i++)
    Console_Printf("%s'%s'", i == 0 ? "" : i == n - 1 ? " and " : ", ", valid[i]);
  Console_Printf("\n");
  return CONFIG_INVALID;
}

int Config_ReadIntegrator(FILE *config, uint8_t *integrator) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  const char *valid[CONFIG_INTEGRATORS];
  for (int i = 0; i < CONFIG_INTEGRATORS; i++) {
    if (strcmp(word, integrators[i].word) == 0) {
      *integrator = (uint8_t)i;
      return CONFIG_OK;
    }
    valid[i] = integrators[i].word;
  }
  return unknownWord("integrate formula", word, "formulae", valid, CONFIG_INTEGRATORS);
}

const char *Config_IntegratorName(uint8_t integrator) {
  return integrator < CONFIG_INTEGRATORS ? integrators[integrator].name : "";
}

tSolver_Integrator Config_IntegratorStep(uint8_t integrator) {
  return integrator < CONFIG_INTEGRATORS ? integrators[integrator].step : nullptr;
}

int Config_CheckSideCount(int32_t n) {
  if (n >= 0) return CONFIG_OK;
  Console_Printf("Error: Negative number of inlet/outlet sides: %i\n", n);
  return CONFIG_INVALID;
}

// The row of a side kind word, or none.
static const tSideKindWord *kindOfWord(const char *word) {
  for (const tSideKindWord &k : sideKinds)
    if (strcmp(word, k.word) == 0) return &k;
  return nullptr;
}

static int readKind(FILE *config, char *word, tSideEntry *entry) {
  Token_ReadWord(config, word);
  const tSideKindWord *k = kindOfWord(word);
  if (k) {
    entry->kind = k->kind;
    return CONFIG_OK;
  }
  const char *valid[nSideKinds];
  for (int i = 0; i < nSideKinds; i++) valid[i] = sideKinds[i].word;
  return unknownWord("bound type", word, "types", valid, nSideKinds);
}

static int readMode(FILE *config, char *word, tSideEntry *entry) {
  Token_ReadWord(config, word);
  for (int fixed = 0; fixed < 2; fixed++) {
    if (strcmp(word, sideModes[fixed]) != 0) continue;
    entry->fixed = (uint8_t)fixed;
    return CONFIG_OK;
  }
  return unknownWord("inlet/outlet type", word, "types", sideModes, 2);
}

int Config_ReadSide(FILE *config, tSideEntry *entry) {
  char kind[TOKEN_BUFFER], mode[TOKEN_BUFFER];
  entry->side = Token_ReadInt(config);
  entry->next = nullptr;
  int code = readKind(config, kind, entry);
  if (!code && kindOfWord(kind)->stateless) {
    entry->fixed = 0;
    entry->rho = entry->v1 = entry->v2 = entry->v3 = entry->p = 0.0;
    Console_Printf("Side %i: %s\n", entry->side, kind);
    return CONFIG_OK;
  }
  if (!code) code = readMode(config, mode, entry);
  if (code) return code;
  entry->rho = Token_ReadDouble(config);
  entry->v1 = Token_ReadDouble(config);
  entry->v2 = Token_ReadDouble(config);
  entry->v3 = Token_ReadDouble(config);
  entry->p = Token_ReadDouble(config);
  Console_Printf("Side %i: %s %s, rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g\n", entry->side,
                 kind, mode, entry->rho, entry->v1, entry->v2, entry->v3, entry->p);
  return CONFIG_OK;
}

const char *Config_SideWord(uint8_t kind) {
  for (const tSideKindWord &k : sideKinds)
    if (k.kind == kind) return k.word;
  return nullptr;
}

int Config_CheckSide(const tSideEntry *entry, uint32_t maxSide) {
  if (entry->side >= 1 && (uint32_t)entry->side <= maxSide) return CONFIG_OK;
  if (maxSide == 0)
    Console_Printf("Error: Side %i is not a side of the mesh: it has no boundary triangles\n",
                   entry->side);
  else
    Console_Printf("Error: Side %i is not a side of the mesh: its sides are 1 to %u\n",
                   entry->side, maxSide);
  return CONFIG_INVALID;
}

void Config_DefineSide(tBoundSide *table, const tSideEntry *entry, double kappa) {
  for (const tSideKindWord &k : sideKinds)
    if (k.kind == entry->kind)
      k.define(table, entry->side, entry->rho, entry->v1, entry->v2, entry->v3, entry->p,
               entry->fixed, kappa);
}

// The value of "physics": one of the physics words.
static int readPhysics(const char *value, tRunOptions *options) {
  for (int i = 0; i < 2; i++) {
    if (strcmp(value, physicsWords[i]) != 0) continue;
    options->physics = (uint8_t)i;
    Console_Printf("Physics: %s\n", value);
    return CONFIG_OK;
  }
  return unknownWord("physics", value, "values of 'physics'", physicsWords, 2);
}

// value as one of the two words (index i: *field = i + 1), with its echo
// line "<echo>: <value>"; else CONFIG_INVALID after the message that lists
// them ("Unknown <what> ...", "Valid values of '<key>' are ...").
static int readOneOfTwo(const char *value, const char *const *words, uint8_t *field,
                        const char *echo, const char *what, const char *kinds) {
  for (int i = 0; i < 2; i++) {
    if (strcmp(value, words[i]) != 0) continue;
    *field = (uint8_t)(i + 1);
    Console_Printf("%s: %s\n", echo, value);
    return CONFIG_OK;
  }
  return unknownWord(what, value, kinds, words, 2);
}

// The value of "order": 1 or 2. Whether the physics has it is checked
// once the whole block is read (its lines come in any order).
static int readOrder(const char *value, tRunOptions *options) {
  return readOneOfTwo(value, orderWords, &options->order, "Order", "order", "values of 'order'");
}

// The value of "viscous": explicit or implicit (of the sound physics too).
static int readViscous(const char *value, tRunOptions *options) {
  return readOneOfTwo(value, viscousWords, &options->viscous, "Viscous step", "viscous step",
                      "values of 'viscous'");
}

int Config_ReadOptions(FILE *config, tRunOptions *options) {
  options->physics = CONFIG_LEGACY;
  options->order = 0;
  options->viscous = 0;
  for (;;) {
    char key[TOKEN_BUFFER], value[TOKEN_BUFFER];
    Token_ReadWord(config, key);
    if (!key[0]) return CONFIG_OK;  // only the end of the file gives an empty token
    const tOptionKey *option = nullptr;
    for (const tOptionKey &k : optionKeys)
      if (strcmp(key, k.key) == 0) option = &k;
    if (!option) {
      const char *valid[nOptionKeys];
      for (int i = 0; i < nOptionKeys; i++) valid[i] = optionKeys[i].key;
      return unknownWord("option", key, "options", valid, nOptionKeys);
    }
    Token_ReadWord(config, value);
    int code = option->read(value, options);
    if (code) return code;
  }
}

// "Error: The option '<key>' belongs to the physics 'sound' ..." for a
// line of the sound physics under the legacy one.
static int soundOnly(const char *key, const tRunOptions *options) {
  Console_Printf("Error: The option '%s' belongs to the physics 'sound', not to the physics "
                 "'%s': write the line 'physics sound' after the side entries\n",
                 key, Config_PhysicsName(options->physics));
  return CONFIG_INVALID;
}

int Config_CheckOrder(const tRunOptions *options, uint8_t integrator) {
  if (options->order && options->physics == CONFIG_LEGACY) return soundOnly("order", options);
  if (options->viscous && options->physics == CONFIG_LEGACY) return soundOnly("viscous", options);
  if (options->order == 2 && integrator == CONFIG_EULER) {
    Console_Printf("Error: The option 'order 2' needs the integrator 'ec' or 'rk4', not '%s': "
                   "one Euler step of linear face states is unstable where the flow is smooth\n",
                   integrators[integrator].word);
    return CONFIG_INVALID;
  }
  return CONFIG_OK;
}

int Config_CheckProcesses(const tRunOptions *options) {
  if (options->viscous != CONFIG_IMPLICIT) return CONFIG_OK;
  Console_Printf("Error: The option 'viscous implicit' does not run under mpirun: its solver's "
                 "sums over the processes would not give the bits of one process; run it in "
                 "one process (with threads: -j N)\n");
  return CONFIG_INVALID;
}

const char *Config_PhysicsName(uint8_t physics) {
  return physics < 2 ? physicsWords[physics] : "";
}

tPhysicsChoice Config_Physics(const tRunOptions *options, double rmi, double heatCond) {
  tPhysicsChoice choice;
  choice.kind = options->physics == CONFIG_SOUND ? PHYSICS_SOUND : PHYSICS_LEGACY;
  choice.order = options->order == 2 ? 2 : 1;
  choice.rmi = rmi;
  choice.heatCond = heatCond;
  choice.viscous = options->viscous == CONFIG_IMPLICIT ? PHYSICS_IMPLICIT : PHYSICS_EXPLICIT;
  return choice;
}

int Config_CheckSideKind(int32_t side, uint8_t kind, const tRunOptions *options) {
  if (kind != SIDE_SYMMETRY || options->physics != CONFIG_LEGACY) return CONFIG_OK;
  Console_Printf("Error: Side %i is a symmetry side, which the physics '%s' does not have: "
                 "write the line 'physics sound' after the side entries\n",
                 side, Config_PhysicsName(options->physics));
  return CONFIG_INVALID;
}
