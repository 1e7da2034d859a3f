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
static int readViscosity(const char *value, tRunOptions *options);
static int readMuRef(const char *value, tRunOptions *options);
static int readTRef(const char *value, tRunOptions *options);
static int readSutherlandS(const char *value, tRunOptions *options);
static int readPrandtl(const char *value, tRunOptions *options);

namespace {

struct tIntegratorWord {
  const char *word;
  const char *name;  // as "Integrate using <name> formula" says it
  tSolver_Integrator step;
};

// What follows a side kind's word, read into the entry (CONFIG_OK, or
// CONFIG_INVALID after its message), with the "Side ..." line; and the
// entry's definition in the side table.
typedef int (*tSideRead)(FILE *config, const char *word, tSideEntry *entry);
typedef void (*tSideDefine)(tBoundSide *table, const tSideEntry *entry, double kappa);

struct tSideKindWord {
  const char *word;
  uint8_t kind;
  tSideRead read;
  tSideDefine define;
  const char *phrase;  // the kind in the legacy physics' refusal; none: both physics have it
};

// An option of the block after the sides: its key and the reader of its
// value (CONFIG_OK, or CONFIG_INVALID after its message).
struct tOptionKey {
  const char *key;
  int (*read)(const char *value, tRunOptions *options);
  uint8_t gas;  // a key of the sound physics' gas law
};

}  // namespace

static int readState(FILE *config, const char *word, tSideEntry *entry);
static int readNothing(FILE *config, const char *word, tSideEntry *entry);
static int readIsothermal(FILE *config, const char *word, tSideEntry *entry);
static int readMoving(FILE *config, const char *word, tSideEntry *entry);
static int readHeatFlux(FILE *config, const char *word, tSideEntry *entry);
static int readFarField(FILE *config, const char *word, tSideEntry *entry);

static void defineInlet(tBoundSide *t, const tSideEntry *e, double kappa) {
  Sides_SetInlet(t, e->side, e->rho, e->v1, e->v2, e->v3, e->p, e->fixed, kappa);
}
static void defineOutlet(tBoundSide *t, const tSideEntry *e, double kappa) {
  Sides_SetOutlet(t, e->side, e->rho, e->v1, e->v2, e->v3, e->p, e->fixed, kappa);
}
static void defineSymmetry(tBoundSide *t, const tSideEntry *e, double) {
  Sides_SetSymmetry(t, e->side);
}
static void defineIsothermal(tBoundSide *t, const tSideEntry *e, double) {
  Sides_SetIsothermal(t, e->side, e->T);
}
static void defineMoving(tBoundSide *t, const tSideEntry *e, double) {
  Sides_SetMoving(t, e->side, e->v1, e->v2, e->v3, e->T);
}
static void defineHeatFlux(tBoundSide *t, const tSideEntry *e, double) {
  Sides_SetHeatFlux(t, e->side, e->q);
}
static void defineFarField(tBoundSide *t, const tSideEntry *e, double kappa) {
  Sides_SetFarField(t, e->side, e->rho, e->v1, e->v2, e->v3, e->p, kappa);
}

namespace {

const tIntegratorWord integrators[CONFIG_INTEGRATORS] = {
    {"euler", "Euler", Solver_StepEuler},
    {"ec", "Euler-Cauchy", Solver_StepEulerCauchy},
    {"rk4", "Runge-Kutta 4", Solver_StepRK4}};

const tSideKindWord sideKinds[] = {
    {"inlet", SIDE_INLET, readState, defineInlet, nullptr},
    {"outlet", SIDE_OUTLET, readState, defineOutlet, nullptr},
    {"symmetry", SIDE_SYMMETRY, readNothing, defineSymmetry, "a symmetry side"},
    {"isothermal", SIDE_ISOTHERMAL, readIsothermal, defineIsothermal, "an isothermal wall"},
    {"moving", SIDE_MOVING, readMoving, defineMoving, "a moving wall"},
    {"heatflux", SIDE_HEATFLUX, readHeatFlux, defineHeatFlux, "a heat-flux wall"},
    {"farfield", SIDE_FARFIELD, readFarField, defineFarField, "a far field"}};
const int nSideKinds = sizeof sideKinds / sizeof sideKinds[0];

const char *const sideModes[2] = {"physical", "fixed"};  // index: the fixed flag

const char *const physicsWords[2] = {"legacy", "sound"};  // index: CONFIG_LEGACY, CONFIG_SOUND

const char *const orderWords[2] = {"1", "2"};  // index: order - 1

const char *const viscosityWords[2] = {"constant", "sutherland"};  // index: GAS_CONSTANT, ...

const tOptionKey optionKeys[] = {{"physics", readPhysics, 0},
                                 {"order", readOrder, 0},
                                 {"viscosity", readViscosity, 1},
                                 {"sutherland_mu", readMuRef, 1},
                                 {"sutherland_T", readTRef, 1},
                                 {"sutherland_S", readSutherlandS, 1},
                                 {"prandtl", readPrandtl, 1}};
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

static const tSideKindWord *readKind(FILE *config, char *word, tSideEntry *entry) {
  Token_ReadWord(config, word);
  const tSideKindWord *k = kindOfWord(word);
  if (k) {
    entry->kind = k->kind;
    return k;
  }
  const char *valid[nSideKinds];
  for (int i = 0; i < nSideKinds; i++) valid[i] = sideKinds[i].word;
  unknownWord("bound type", word, "types", valid, nSideKinds);
  return nullptr;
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

// An inlet's or outlet's mode and state.
static int readState(FILE *config, const char *kind, tSideEntry *entry) {
  char mode[TOKEN_BUFFER];
  int code = readMode(config, mode, entry);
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

static int readNothing(FILE *, const char *kind, tSideEntry *entry) {
  Console_Printf("Side %i: %s\n", entry->side, kind);
  return CONFIG_OK;
}

// What a value of a side entry must be.
enum { VALUE_FINITE = 0, VALUE_POSITIVE = 1 };

// The value named what of the entry's side: a whole number (strtod's, to
// the token's end), finite, and above 0 where it must be; else
// CONFIG_INVALID after the message.
static int readValue(FILE *config, const tSideEntry *entry, const char *what, int must,
                     double *value) {
  char word[TOKEN_BUFFER], *end = nullptr;
  Token_ReadWord(config, word);
  *value = strtod(word, &end);
  if (word[0] && *end == '\0' && std::isfinite(*value) && (must != VALUE_POSITIVE || *value > 0))
    return CONFIG_OK;
  Console_Printf("Error: Side %i: the %s must be a %snumber, not '%s'\n", entry->side, what,
                 must == VALUE_POSITIVE ? "positive finite " : "finite ", word);
  return CONFIG_INVALID;
}

static int readVelocity(FILE *config, tSideEntry *entry) {
  int code = readValue(config, entry, "velocity v1", VALUE_FINITE, &entry->v1);
  if (!code) code = readValue(config, entry, "velocity v2", VALUE_FINITE, &entry->v2);
  if (!code) code = readValue(config, entry, "velocity v3", VALUE_FINITE, &entry->v3);
  return code;
}

static int readIsothermal(FILE *config, const char *kind, tSideEntry *entry) {
  int code = readValue(config, entry, "wall temperature T", VALUE_POSITIVE, &entry->T);
  if (!code) Console_Printf("Side %i: %s, T %0.10g\n", entry->side, kind, entry->T);
  return code;
}

// The velocity, then the temperature or "-" (an adiabatic wall).
static int readMoving(FILE *config, const char *kind, tSideEntry *entry) {
  int code = readVelocity(config, entry);
  if (code) return code;
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  if (!Config_IsDash(word)) {
    char *end = nullptr;
    entry->T = strtod(word, &end);
    if (!word[0] || *end != '\0' || !std::isfinite(entry->T) || !(entry->T > 0)) {
      Console_Printf("Error: Side %i: the wall temperature T must be a positive finite number, "
                     "or '-' for an adiabatic wall, not '%s'\n",
                     entry->side, word);
      return CONFIG_INVALID;
    }
  }
  Console_Printf("Side %i: %s, v %0.10g,%0.10g,%0.10g, ", entry->side, kind, entry->v1, entry->v2,
                 entry->v3);
  if (entry->T > 0) Console_Printf("T %0.10g\n", entry->T);
  else Console_Printf("adiabatic\n");
  return CONFIG_OK;
}

static int readHeatFlux(FILE *config, const char *kind, tSideEntry *entry) {
  int code = readValue(config, entry, "heat flux q", VALUE_FINITE, &entry->q);
  if (!code) Console_Printf("Side %i: %s, q %0.10g\n", entry->side, kind, entry->q);
  return code;
}

static int readFarField(FILE *config, const char *kind, tSideEntry *entry) {
  int code = readValue(config, entry, "free stream's density rho", VALUE_POSITIVE, &entry->rho);
  if (!code) code = readVelocity(config, entry);
  if (!code) code = readValue(config, entry, "free stream's pressure p", VALUE_POSITIVE, &entry->p);
  if (!code)
    Console_Printf("Side %i: %s, rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g\n", entry->side,
                   kind, entry->rho, entry->v1, entry->v2, entry->v3, entry->p);
  return code;
}

int Config_ReadSide(FILE *config, tSideEntry *entry) {
  char kind[TOKEN_BUFFER];
  entry->side = Token_ReadInt(config);
  entry->next = nullptr;
  entry->fixed = 0;
  entry->rho = entry->v1 = entry->v2 = entry->v3 = entry->p = entry->T = entry->q = 0.0;
  const tSideKindWord *k = readKind(config, kind, entry);
  return k ? k->read(config, kind, entry) : CONFIG_INVALID;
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
    if (k.kind == entry->kind) k.define(table, entry, kappa);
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

// The value of "order": 1 or 2. Whether the physics has it is checked
// once the whole block is read (its lines come in any order).
static int readOrder(const char *value, tRunOptions *options) {
  for (int i = 0; i < 2; i++) {
    if (strcmp(value, orderWords[i]) != 0) continue;
    options->order = (uint8_t)(i + 1);
    Console_Printf("Order: %s\n", value);
    return CONFIG_OK;
  }
  return unknownWord("order", value, "values of 'order'", orderWords, 2);
}

// The value of "viscosity": one of the viscosity words.
static int readViscosity(const char *value, tRunOptions *options) {
  for (int i = 0; i < 2; i++) {
    if (strcmp(value, viscosityWords[i]) != 0) continue;
    options->gas.viscosity = (uint8_t)i;
    Console_Printf("Viscosity: %s\n", value);
    return CONFIG_OK;
  }
  return unknownWord("viscosity", value, "values of 'viscosity'", viscosityWords, 2);
}

// A gas constant's value: a whole finite number above 0 (at least 0 where
// zero is allowed), echoed as "<label>: <value>".
static int readConstant(const char *key, const char *label, const char *value, int zeroAllowed,
                        double *to) {
  char *end = nullptr;
  double v = strtod(value, &end);
  if (value[0] && *end == '\0' && std::isfinite(v) && (v > 0 || (zeroAllowed && v == 0))) {
    *to = v;
    Console_Printf("%s: %0.10g\n", label, v);
    return CONFIG_OK;
  }
  Console_Printf("Error: The value of '%s' must be a %s finite number, not '%s'\n", key,
                 zeroAllowed ? "non-negative" : "positive", value);
  return CONFIG_INVALID;
}

static int readMuRef(const char *value, tRunOptions *options) {
  return readConstant("sutherland_mu", "Sutherland mu_ref", value, 0, &options->gas.muRef);
}

static int readTRef(const char *value, tRunOptions *options) {
  return readConstant("sutherland_T", "Sutherland T_ref", value, 0, &options->gas.tRef);
}

static int readSutherlandS(const char *value, tRunOptions *options) {
  return readConstant("sutherland_S", "Sutherland S", value, 1, &options->gas.sutherland);
}

static int readPrandtl(const char *value, tRunOptions *options) {
  return readConstant("prandtl", "Prandtl", value, 0, &options->gas.prandtl);
}

// The first gas key (table order) the block named among the keys whose
// rows lie from first on; none when none.
static const char *namedGasKey(const tRunOptions *options, int first) {
  for (int i = first; i < nOptionKeys; i++)
    if (optionKeys[i].gas && (options->gasKeys >> i & 1u)) return optionKeys[i].key;
  return nullptr;
}

// The gas keys against the physics and the law, then the law's line.
static int checkGas(const tRunOptions *options) {
  const char *key = namedGasKey(options, 0);
  if (key && options->physics == CONFIG_LEGACY) {
    Console_Printf("Error: The option '%s' belongs to the physics 'sound', not to the physics "
                   "'%s': write the line 'physics sound' after the side entries\n",
                   key, Config_PhysicsName(options->physics));
    return CONFIG_INVALID;
  }
  const tGasLaw *g = &options->gas;
  for (int i = 0; i < nOptionKeys; i++) {
    int constant = optionKeys[i].read == readMuRef || optionKeys[i].read == readTRef ||
                   optionKeys[i].read == readSutherlandS;
    if (!constant || !(options->gasKeys >> i & 1u) || g->viscosity == GAS_SUTHERLAND) continue;
    Console_Printf("Error: The option '%s' is a constant of Sutherland's law: write the line "
                   "'viscosity sutherland' too, or leave it out\n",
                   optionKeys[i].key);
    return CONFIG_INVALID;
  }
  if (g->viscosity == GAS_SUTHERLAND)
    Console_Printf("Gas law: Sutherland's, mu_ref %0.10g at T_ref %0.10g, S %0.10g (T = p / rho; "
                   "rmi not used)\n",
                   g->muRef, g->tRef, g->sutherland);
  if (g->prandtl > 0)
    Console_Printf("Gas law: heat.cond = kappa mu / Pr, Pr %0.10g (heat.cond of the file not "
                   "used)\n",
                   g->prandtl);
  return CONFIG_OK;
}

int Config_ReadOptions(FILE *config, tRunOptions *options) {
  options->physics = CONFIG_LEGACY;
  options->order = 0;
  options->gas = tGasLaw{GAS_CONSTANT, GAS_AIR_MU_REF, GAS_AIR_T_REF, GAS_AIR_S, 0.0};
  options->gasKeys = 0;
  for (;;) {
    char key[TOKEN_BUFFER], value[TOKEN_BUFFER];
    Token_ReadWord(config, key);
    if (!key[0]) return checkGas(options);  // only the end of the file gives an empty token
    int option = -1;
    for (int i = 0; i < nOptionKeys; i++)
      if (strcmp(key, optionKeys[i].key) == 0) option = i;
    if (option < 0) {
      const char *valid[nOptionKeys];
      for (int i = 0; i < nOptionKeys; i++) valid[i] = optionKeys[i].key;
      return unknownWord("option", key, "options", valid, nOptionKeys);
    }
    Token_ReadWord(config, value);
    int code = optionKeys[option].read(value, options);
    if (code) return code;
    if (optionKeys[option].gas) options->gasKeys |= (uint8_t)(1u << option);
  }
}

int Config_CheckOrder(const tRunOptions *options, uint8_t integrator) {
  if (options->order && options->physics == CONFIG_LEGACY) {
    Console_Printf("Error: The option 'order' belongs to the physics 'sound', not to the physics "
                   "'%s': write the line 'physics sound' after the side entries\n",
                   Config_PhysicsName(options->physics));
    return CONFIG_INVALID;
  }
  if (options->order == 2 && integrator == CONFIG_EULER) {
    Console_Printf("Error: The option 'order 2' needs the integrator 'ec' or 'rk4', not '%s': "
                   "one Euler step of linear face states is unstable where the flow is smooth\n",
                   integrators[integrator].word);
    return CONFIG_INVALID;
  }
  return CONFIG_OK;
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
  choice.gas = options->gas;
  return choice;
}

int Config_CheckSideKind(int32_t side, uint8_t kind, const tRunOptions *options) {
  const char *phrase = nullptr;
  for (const tSideKindWord &k : sideKinds)
    if (k.kind == kind) phrase = k.phrase;
  if (!phrase || options->physics != CONFIG_LEGACY) return CONFIG_OK;
  Console_Printf("Error: Side %i is %s, which the physics '%s' does not have: "
                 "write the line 'physics sound' after the side entries\n",
                 side, phrase, Config_PhysicsName(options->physics));
  return CONFIG_INVALID;
}
