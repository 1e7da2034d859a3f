// The configuration's rules (see config.h). The words a program accepts
// are the rows of small tables; the error messages list them in table
// order ("'a', 'b' and 'c'"), so a new integrator, side kind or option is
// one row here and the messages follow.
#include "config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "fileguard.h"
#include "inputfile.h"
#include "linrecon.h"
#include "scheme.h"
#include "sides.h"
#include "token.h"

// Reads the positional configuration token by token and holds rules that the keyed case files
// share. Small tables tie the words to their constants and functions, so readers and messages walk
// the same rows. Config_ReadSide and Config_ReadOptions find a row and let its function read the
// value, echo it and store it. Option lines come in free order, so checks of how they fit together
// run after the block is read, and Config_Physics then turns them into the solver's choice. A
// refusal prints its message where it is found and returns a code for the caller to pass on.
static int readPhysics(const char *value, tRunOptions *options);
static int readOrder(const char *value, tRunOptions *options);
static int readTimestep(const char *value, tRunOptions *options);
static int readConverge(const char *value, tRunOptions *options);
static int readLimiter(const char *value, tRunOptions *options);
static int readLimiterK(const char *value, tRunOptions *options);
static int readFreeze(const char *value, tRunOptions *options);
static int readFlux(const char *value, tRunOptions *options);
static int readAcceleration(const char *value, tRunOptions *options);
static int readImplicitCfl(const char *value, tRunOptions *options);
static int readViscous(const char *value, tRunOptions *options);
static int readViscosity(const char *value, tRunOptions *options);
static int readMuRef(const char *value, tRunOptions *options);
static int readTRef(const char *value, tRunOptions *options);
static int readSutherlandS(const char *value, tRunOptions *options);
static int readPrandtl(const char *value, tRunOptions *options);

namespace {

// One row per integrator. The row's index is the integrator's number in the rest of the program,
// so word, name and step function are found by plain indexing.
struct tIntegratorWord {
  const char *word;
  const char *name;  // as "Integrate using <name> formula" says it
  tSolver_Integrator step;
};

// What follows a side kind's word in side entry index, read into the
// entry (CONFIG_OK, or CONFIG_INVALID after its message), with the "Side
// ..." line; and the entry's definition in the side table.
typedef int (*tSideRead)(FILE *config, int index, const char *word, tSideEntry *entry);
// kappa is passed to each kind so that the functions share one type; the inlet, the outlet and the
// far field use it.
typedef void (*tSideDefine)(tBoundSide *table, const tSideEntry *entry, double kappa);

// One row per side kind, found by word while reading and by kind afterwards. A new kind needs a
// reader and a definition function besides its row.
struct tSideKindWord {
  const char *word;
  uint8_t kind;
  tSideRead read;
  tSideDefine define;
  uint8_t stateless;   // no mode and no state follow the word
  const char *phrase;  // the kind in the legacy physics' refusal; none: both physics have it
};

// An option of the block after the sides: its key and the reader of its
// value (CONFIG_OK, or CONFIG_INVALID after its message).
struct tOptionKey {
  const char *key;
  int (*read)(const char *value, tRunOptions *options);
};

}  // namespace

// Declared ahead because the table of side kinds points to these readers while their bodies stand
// after it and use the tables in turn.
static int readState(FILE *config, int index, const char *word, tSideEntry *entry);
static int readNothing(FILE *config, int index, const char *word, tSideEntry *entry);
static int readIsothermal(FILE *config, int index, const char *word, tSideEntry *entry);
static int readMoving(FILE *config, int index, const char *word, tSideEntry *entry);
static int readHeatFlux(FILE *config, int index, const char *word, tSideEntry *entry);
static int readFarField(FILE *config, int index, const char *word, tSideEntry *entry);

// The mode goes along as e->fixed, an index into sideModes: 0 for physical, 1 for fixed.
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
// A T of 0 stands for an adiabatic wall; readMoving stores it for '-', and a written temperature
// has to be above 0, so the two cannot be confused.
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

// The rows must stand in the order of the CONFIG_ constants, since Config_ReadIntegrator returns
// the row's index and Config_CheckOrder compares it with CONFIG_EULER. The array has a fixed size:
// a row too few would leave a null word for strcmp.
const tIntegratorWord integrators[CONFIG_INTEGRATORS] = {
    {"euler", "Euler", Solver_StepEuler},
    {"ec", "Euler-Cauchy", Solver_StepEulerCauchy},
    {"rk4", "Runge-Kutta 4", Solver_StepRK4}};

// Rows are found by search, so their order shows in the messages alone. The rows with stateless 1
// take no mode; the keyed reader sends their values through its own function for walls and far
// fields.
const tSideKindWord sideKinds[] = {
    {"inlet", SIDE_INLET, readState, defineInlet, 0, nullptr},
    {"outlet", SIDE_OUTLET, readState, defineOutlet, 0, nullptr},
    {"symmetry", SIDE_SYMMETRY, readNothing, defineSymmetry, 1, "a symmetry side"},
    {"isothermal", SIDE_ISOTHERMAL, readIsothermal, defineIsothermal, 1, "an isothermal wall"},
    {"moving", SIDE_MOVING, readMoving, defineMoving, 1, "a moving wall"},
    {"heatflux", SIDE_HEATFLUX, readHeatFlux, defineHeatFlux, 1, "a heat-flux wall"},
    {"farfield", SIDE_FARFIELD, readFarField, defineFarField, 1, "a far field"}};
const int nSideKinds = sizeof sideKinds / sizeof sideKinds[0];

// Searching by index gives the flag directly, so swapping the two words would swap the meaning of
// the entries.
const char *const sideModes[2] = {"physical", "fixed"};  // index: the fixed flag

// The closing null ends the list for a user that gets it without a count, as from
// Config_PhysicsWords. The readers here pass a count that leaves the null out, since strcmp cannot
// take it.
const char *const physicsWords[3] = {"legacy", "sound", nullptr};  // index: CONFIG_LEGACY, CONFIG_SOUND

// There is no word for 0, which means that the option was not given; readOneOfTwo therefore stores
// the index plus 1.
const char *const orderWords[2] = {"1", "2"};  // index: order - 1

// index: CONFIG_EXPLICIT - 1, CONFIG_IMPLICIT - 1
const char *const viscousWords[2] = {"explicit", "implicit"};
const char *const timestepWords[3] = {"global", "local", nullptr};  // index: localSteps
const char *const limiterWords[3] = {"barth", "venkatakrishnan", nullptr};  // index: LINRECON_*
const char *const fluxWords[4] = {"exact", "hybrid", "strong", nullptr};  // index: hybrid
const char *const accelerationWords[3] = {"none", "implicit", nullptr};  // index: implicitStep
const char *const viscosityWords[3] = {"constant", "sutherland", nullptr};  // index: GAS_*

// The keys in the order of the messages; OPTION_* below are their indices
// (the bits of tRunOptions.given).
const tOptionKey optionKeys[] = {
    {"physics", readPhysics},           {"order", readOrder},
    {"timestep", readTimestep},         {"converge", readConverge},
    {"limiter", readLimiter},           {"limiter_k", readLimiterK},
    {"freeze", readFreeze},             {"flux", readFlux},
    {"acceleration", readAcceleration}, {"implicit_cfl", readImplicitCfl},
    {"viscous", readViscous},           {"viscosity", readViscosity},
    {"sutherland_mu", readMuRef},       {"sutherland_T", readTRef},
    {"sutherland_S", readSutherlandS},  {"prandtl", readPrandtl}};
// These must equal the row positions above: limiter_k is row 5, so its mark is the bit 1 << 5 =
// 32. A row inserted in the middle shifts the later ones and needs the numbers changed with it. As
// the marks are bits shifted from 1u, the table cannot grow beyond 32 rows.
enum {
  OPTION_TIMESTEP = 2,
  OPTION_LIMITER = 4,
  OPTION_LIMITER_K = 5,
  OPTION_FREEZE = 6,
  OPTION_FLUX = 7,
  OPTION_ACCELERATION = 8,
  OPTION_IMPLICIT_CFL = 9,
  OPTION_VISCOUS = 10,
  OPTION_VISCOSITY = 11,
  OPTION_SUTHERLAND_MU = 12,
  OPTION_SUTHERLAND_T = 13,
  OPTION_SUTHERLAND_S = 14,
  OPTION_PRANDTL = 15
};
const int nOptionKeys = sizeof optionKeys / sizeof optionKeys[0];

// A word of the file as its messages show it (console.h): a tab or a
// byte-order mark made visible (Console_Hint says more about it).
struct tShown {
  char text[4 * TOKEN_BUFFER + 16];
  // Used as a temporary inside a Console_Printf call: its text lasts until the call is done, so
  // the pointer must not be kept.
  explicit tShown(const char *word) { Console_Shown(word, text, sizeof text); }
};

}  // namespace

// -1 marks a value that was not given. Doubles next to -1 lie about 1e-16 away, so the tolerance
// accepts -1 itself and nothing else: -1 gives 0, while 0 gives 1. A written -1 therefore counts
// as not given, and so does NaN, for which the comparison is false.
int Config_Given(double value) { return fabs(value + 1.0) >= 1e-20; }

int Config_IsDash(const char *word) { return strcmp(word, "-") == 0; }

int Config_NoMemory(void) {
  Console_FreshLine();
  Console_Printf("Error: Not enough memory to read the configuration\n");
  return CONFIG_SETUP;
}

// Translates the guard's reason into an exit code: a result path that is one of the inputs is a
// mistake in the configuration, and other reasons count as file errors.
int Config_CheckResult(const char *path) {
  int reason = FileGuard_Result(path);
  if (reason == FILEGUARD_OK) return CONFIG_OK;
  return reason == FILEGUARD_INPUT ? CONFIG_INVALID : CONFIG_FILE;
}

// Null means that the message has been printed; the caller just leaves.
FILE *Config_Open(const char *path) {
  FILE *file = InputFile_Open(path);
  if (!file) Console_Printf("Error: Can't open file '%s'%s\n", tShown(path).text, Console_Hint(path));
  return file;
}

int Config_OpenEntry(FILE *config, const char *label, const char *what, char **path,
                     FILE **file) {
  *file = nullptr;
  *path = Token_ReadString(config);
  // The null path is the one sign of failed memory. In the other outcomes *path is set, also when
  // the file does not open, so the caller has it to deal with after CONFIG_FILE too.
  if (!*path) return Config_NoMemory();
  Console_Printf("%s%s\n", label, *path);
  *file = InputFile_Open(*path);
  if (*file) return CONFIG_OK;
  Console_Printf("Error: Can't open %s '%s'%s\n", what, tShown(*path).text, Console_Hint(*path));
  return CONFIG_FILE;
}

// Shared ending of the number readers, so that their messages have one form; the return value lets
// them report and leave in one statement.
static int notANumber(const char *entry, const char *what, const char *word) {
  Console_FreshLine();
  Console_Printf("Error: %s must be %s, not '%s'\n", entry, what, word);
  return CONFIG_INVALID;
}

// 1 when text is a sign and decimal digits alone (a whole number, maybe
// beyond the 32-bit range).
static int digitsOnly(const char *text) {
  // Steps over one sign at most, so '+-5' fails on its second character. A sign alone or an empty
  // text is caught by the next test.
  const char *c = text + (*text == '-' || *text == '+');
  if (!*c) return 0;
  for (; *c; c++)
    if (*c < '0' || *c > '9') return 0;
  return 1;
}

int Config_ReadWhole(FILE *config, const char *entry, int32_t *value) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  if (Token_ToInt(word, value)) return CONFIG_OK;
  // A word such as 3000000000 is a whole number that does not fit, so the message names the range;
  // for '12x' it asks for a whole number.
  return notANumber(entry, digitsOnly(word) ? "a whole number from -2147483648 to 2147483647"
                                            : "a whole number", word);
}

int Config_ReadReal(FILE *config, const char *entry, double *value) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  return Token_ToReal(word, value) ? CONFIG_OK : notANumber(entry, "a number", word);
}

// Reads a value that may be left out as '-'. The caller gets -1 for it, which Config_Given knows,
// and dash tells a '-' from a written -1.
int Config_ReadOptional(FILE *config, const char *entry, double *value, int *dash) {
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  *dash = Config_IsDash(word);
  *value = -1.0;
  // The dash is tested first, so the word is not converted and the -1 set above stays.
  if (*dash || Token_ToReal(word, value)) return CONFIG_OK;
  return notANumber(entry, "a number or '-'", word);
}

int Config_CheckKappa(const char *entry, double kappa) {
  // Exactly 1 is refused as well: kappa - 1 is a divisor in the ideal gas relations. NaN and
  // infinity fail the first test.
  if (std::isfinite(kappa) && kappa > 1.0) return CONFIG_OK;
  Console_FreshLine();
  Console_Printf("Error: %s must be a finite number above 1, not %0.10g\n", entry, kappa);
  return CONFIG_INVALID;
}

// One of the two is enough; both are -1 when the file has '-' for them.
int Config_CheckStopping(double lInfStop, double timeStop) {
  if (Config_Given(lInfStop) || Config_Given(timeStop)) return CONFIG_OK;
  Console_Printf("Error: No stopping criterion defined\n");
  return CONFIG_INVALID;
}

// "Error: Unknown <what> '<word>'\nValid <kinds> are 'a', 'b' and 'c'\n",
// the valid words in table order.
static int unknownWord(const char *what, const char *word, const char *kinds,
                       const char *const *valid, int n) {
  Console_Printf("Error: Unknown %s '%s'%s\nValid %s are ", what, tShown(word).text,
                 Console_Hint(word), kinds);
  // For three words this gives 'a', 'b' and 'c', for two 'a' and 'b'. The test for the first word
  // comes before the one for the last, so a list of one gets no 'and'.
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
    // The list for the message fills up during the search; it is complete when the loop ends
    // without a match, which is the one case that uses it.
    valid[i] = integrators[i].word;
  }
  return unknownWord("integrate formula", word, "formulae", valid, CONFIG_INTEGRATORS);
}

const char *Config_IntegratorName(uint8_t integrator) {
  // A number outside the table gives an empty string, so the result can be printed without a test.
  return integrator < CONFIG_INTEGRATORS ? integrators[integrator].name : "";
}

// The array is static, so the pointer stays valid after the return; later calls write the same
// words again. Static storage starts as zero, which supplies the null after the last word.
const char *const *Config_IntegratorWords(void) {
  static const char *words[CONFIG_INTEGRATORS + 1];  // the last stays none
  for (int i = 0; i < CONFIG_INTEGRATORS; i++) words[i] = integrators[i].word;
  return words;
}

const char *const *Config_PhysicsWords(void) { return physicsWords; }

// The silent lookup for the keyed reader, which words its own messages. When the word is unknown,
// kind and stateless keep what the caller put there.
int Config_SideKindOfWord(const char *word, uint8_t *kind, uint8_t *stateless) {
  for (const tSideKindWord &k : sideKinds) {
    if (strcmp(word, k.word) != 0) continue;
    *kind = k.kind;
    *stateless = k.stateless;
    return 1;
  }
  return 0;
}

// Like the lookup of kinds: 0 means no match, with fixed left as it was.
int Config_SideModeOfWord(const char *word, uint8_t *fixed) {
  for (int f = 0; f < 2; f++) {
    if (strcmp(word, sideModes[f]) != 0) continue;
    *fixed = (uint8_t)f;
    return 1;
  }
  return 0;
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

// The word is left in the caller's buffer of TOKEN_BUFFER characters, because Config_ReadSide
// needs it again to find the row and to echo it.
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

// Leaves the word in the caller's buffer for the echo, and stores its index in sideModes as the
// flag.
static int readMode(FILE *config, char *word, tSideEntry *entry) {
  Token_ReadWord(config, word);
  for (int fixed = 0; fixed < 2; fixed++) {
    if (strcmp(word, sideModes[fixed]) != 0) continue;
    entry->fixed = (uint8_t)fixed;
    return CONFIG_OK;
  }
  return unknownWord("inlet/outlet type", word, "types", sideModes, 2);
}

// "Entry 16 (side entry 2's rho)" into name.
static const char *sideEntryName(char *name, size_t n, int index, const char *what) {
  // Formats into the caller's buffer and returns it, so the call can stand as an argument. A name
  // too long for the buffer is cut.
  snprintf(name, n, "Entry 16 (side entry %d's %s)", index, what);
  return name;
}

// The prescribed state rho, v1, v2, v3, p of side entry index.
static int readSideState(FILE *config, int index, tSideEntry *entry) {
  static const char *const names[5] = {"rho", "v1", "v2", "v3", "p"};
  // The pointers stand in the order of the file and of names, so one loop reads the five numbers
  // and a bad one is reported by its own name.
  double *value[5] = {&entry->rho, &entry->v1, &entry->v2, &entry->v3, &entry->p};
  char name[96];
  for (int i = 0; i < 5; i++) {
    int code = Config_ReadReal(config, sideEntryName(name, sizeof name, index, names[i]), value[i]);
    if (code) return code;
  }
  return CONFIG_OK;
}

// An inlet's or outlet's mode and state.
static int readState(FILE *config, int index, const char *kind, tSideEntry *entry) {
  char mode[TOKEN_BUFFER];
  // The mode stands before the numbers in the file. The echo waits until both are read, so a
  // refused entry prints no 'Side' line.
  int code = readMode(config, mode, entry);
  if (!code) code = readSideState(config, index, entry);
  if (code) return code;
  Console_Printf("Side %i: %s %s, rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g\n", entry->side,
                 kind, mode, entry->rho, entry->v1, entry->v2, entry->v3, entry->p);
  return CONFIG_OK;
}

// Takes no token: the word after 'symmetry' already belongs to the next part of the file.
static int readNothing(FILE *, int, const char *kind, tSideEntry *entry) {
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
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  // Token_ToReal stands first because the other tests read the value it stores. A heat flux of
  // -500 passes as finite; a wall temperature of 0 is refused as not positive.
  if (Token_ToReal(word, value) && std::isfinite(*value) && (must != VALUE_POSITIVE || *value > 0))
    return CONFIG_OK;
  Console_FreshLine();
  Console_Printf("Error: Side %i: the %s must be a %snumber, not '%s'\n", entry->side, what,
                 must == VALUE_POSITIVE ? "positive finite " : "finite ", tShown(word).text);
  return CONFIG_INVALID;
}

// Reads in the order of the file and stops at the first bad component, whose message is then the
// only one.
static int readVelocity(FILE *config, tSideEntry *entry) {
  int code = readValue(config, entry, "velocity v1", VALUE_FINITE, &entry->v1);
  if (!code) code = readValue(config, entry, "velocity v2", VALUE_FINITE, &entry->v2);
  if (!code) code = readValue(config, entry, "velocity v3", VALUE_FINITE, &entry->v3);
  return code;
}

static int readIsothermal(FILE *config, int, const char *kind, tSideEntry *entry) {
  int code = readValue(config, entry, "wall temperature T", VALUE_POSITIVE, &entry->T);
  if (!code) Console_Printf("Side %i: %s, T %0.10g\n", entry->side, kind, entry->T);
  return code;
}

// The velocity, then the temperature or "-" (an adiabatic wall).
static int readMoving(FILE *config, int, const char *kind, tSideEntry *entry) {
  int code = readVelocity(config, entry);
  if (code) return code;
  char word[TOKEN_BUFFER];
  Token_ReadWord(config, word);
  // The word is compared with '-' first, so a dash is not tried as a number. A number must be
  // above 0, which keeps 0 free as the mark of an adiabatic wall.
  if (!Config_IsDash(word) &&
      !(Token_ToReal(word, &entry->T) && std::isfinite(entry->T) && entry->T > 0)) {
    Console_FreshLine();
    Console_Printf("Error: Side %i: the wall temperature T must be a positive finite number, "
                   "or '-' for an adiabatic wall, not '%s'\n",
                   entry->side, tShown(word).text);
    return CONFIG_INVALID;
  }
  if (Config_IsDash(word)) entry->T = 0.0;
  Console_Printf("Side %i: %s, v %0.10g,%0.10g,%0.10g, ", entry->side, kind, entry->v1, entry->v2,
                 entry->v3);
  if (entry->T > 0) Console_Printf("T %0.10g\n", entry->T);
  else Console_Printf("adiabatic\n");
  return CONFIG_OK;
}

static int readHeatFlux(FILE *config, int, const char *kind, tSideEntry *entry) {
  int code = readValue(config, entry, "heat flux q", VALUE_FINITE, &entry->q);
  if (!code) Console_Printf("Side %i: %s, q %0.10g\n", entry->side, kind, entry->q);
  return code;
}

// Density and pressure must be above 0 here, while the velocity components need to be finite and
// may be 0 or negative.
static int readFarField(FILE *config, int, const char *kind, tSideEntry *entry) {
  int code = readValue(config, entry, "free stream's density rho", VALUE_POSITIVE, &entry->rho);
  if (!code) code = readVelocity(config, entry);
  if (!code) code = readValue(config, entry, "free stream's pressure p", VALUE_POSITIVE, &entry->p);
  if (!code)
    Console_Printf("Side %i: %s, rho %0.10g, v %0.10g,%0.10g,%0.10g, p %0.10g\n", entry->side,
                   kind, entry->rho, entry->v1, entry->v2, entry->v3, entry->p);
  return code;
}

// Reads one entry: side number, kind, then whatever the kind's reader takes. Whether the side
// exists in the mesh is a separate question for Config_CheckSide.
int Config_ReadSide(FILE *config, int index, tSideEntry *entry) {
  char kind[TOKEN_BUFFER], name[96];
  entry->next = nullptr;
  entry->fixed = 0;
  // Cleared because a reader fills just the fields of its kind; an isothermal wall, for example,
  // leaves the velocity and q at 0.
  entry->rho = entry->v1 = entry->v2 = entry->v3 = entry->p = entry->T = entry->q = 0.0;
  int code = Config_ReadWhole(config, sideEntryName(name, sizeof name, index, "side number"),
                              &entry->side);
  if (!code) code = readKind(config, kind, entry);
  // The second lookup cannot give null, since readKind has accepted the same word. The code is
  // tested first, so after a failure kind is not used.
  return code ? code : kindOfWord(kind)->read(config, index, kind, entry);
}

// The way back from kind to word, for writing an entry. Null means that the table has no such
// kind, so a caller with other kinds must sort them out first.
const char *Config_SideWord(uint8_t kind) {
  for (const tSideKindWord &k : sideKinds)
    if (k.kind == kind) return k.word;
  return nullptr;
}

int Config_CheckSide(const tSideEntry *entry, uint32_t maxSide) {
  // The test against 1 comes before the cast: a negative number made unsigned would be huge.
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
  // Calls the definition function of the matching row. For a kind without a row nothing is defined
  // and nothing is reported.
  for (const tSideKindWord &k : sideKinds)
    if (k.kind == entry->kind) k.define(table, entry, kappa);
}

// The value of "physics": one of the physics words.
static int readPhysics(const char *value, tRunOptions *options) {
  // The bound of 2 leaves out the null at the end of the list. The index found is the physics
  // constant itself.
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
  // Unlike readWord this stores i + 1, so that 0 keeps the meaning 'not given': 'order 2' is found
  // at index 1 and stored as 2.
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

// A word of the option block: CONFIG_OK, or CONFIG_INVALID after the
// message when it holds a zero byte, which would cut it short (and, in
// front of a key, pass for the end of the file and drop the whole block).
static int readOptionWord(FILE *config, char *word, int *length) {
  // The length counts the bytes read, while strlen stops at the first zero byte. A word of 'or', a
  // zero byte and 'der' has length 6 but strlen 2, and is refused.
  Token_ReadWordLength(config, word, length);
  if ((int)strlen(word) == *length) return CONFIG_OK;
  Console_Printf("Error: A zero byte stands in the option block after the side entries, in the "
                 "word that begins '%s': a configuration file is plain text\n",
                 tShown(word).text);
  return CONFIG_INVALID;
}

// A value of one of words (n of them) into *index, echoed as "<label>:
// <value>"; else the unknown-value message of key.
static int readWord(const char *key, const char *label, const char *const *words, int n,
                    const char *value, uint8_t *index) {
  // The index is stored as it is, so the order of the words must match the constants, and the word
  // at index 0 is the same as the default of a cleared record.
  for (int i = 0; i < n; i++) {
    if (strcmp(value, words[i]) != 0) continue;
    *index = (uint8_t)i;
    Console_Printf("%s: %s\n", label, value);
    return CONFIG_OK;
  }
  char kinds[64];
  snprintf(kinds, sizeof kinds, "values of '%s'", key);
  return unknownWord(key, value, kinds, words, n);
}

// A finite number above 0 into *number (echoed as "<label>: <value><unit>").
static int readPositive(const char *key, const char *label, const char *unit, const char *value,
                        double *number) {
  double x;
  // Converted into a local first, so a refused value leaves the option as it was. NaN and infinity
  // are refused together with 0 and negative numbers.
  if (Token_ToReal(value, &x) && std::isfinite(x) && x > 0) {
    *number = x;
    Console_Printf("%s: %0.10g%s\n", label, x, unit);
    return CONFIG_OK;
  }
  Console_FreshLine();
  Console_Printf("Error: The value of '%s' must be a number above 0, not '%s'\n", key, value);
  return CONFIG_INVALID;
}

static int readTimestep(const char *value, tRunOptions *options) {
  return readWord("timestep", "Time steps", timestepWords, 2, value, &options->localSteps);
}

// Gives a number of orders, not a residual: the echo says so with its unit.
static int readConverge(const char *value, tRunOptions *options) {
  return readPositive("converge", "Converge", " orders", value, &options->converge);
}

static int readLimiter(const char *value, tRunOptions *options) {
  return readWord("limiter", "Limiter", limiterWords, 2, value, &options->limiter);
}

static int readLimiterK(const char *value, tRunOptions *options) {
  return readPositive("limiter_k", "Limiter constant K", "", value, &options->limiterK);
}

static int readFreeze(const char *value, tRunOptions *options) {
  return readPositive("freeze", "Limiter freeze", " orders", value,
                      &options->freeze);
}

// Three words here, not two: the index 0, 1 or 2 is kept in hybrid, where 2 is 'strong'.
static int readFlux(const char *value, tRunOptions *options) {
  return readWord("flux", "Flux", fluxWords, 3, value, &options->hybrid);
}

static int readAcceleration(const char *value, tRunOptions *options) {
  return readWord("acceleration", "Acceleration", accelerationWords, 2, value,
                  &options->implicitStep);
}

static int readImplicitCfl(const char *value, tRunOptions *options) {
  return readPositive("implicit_cfl", "Implicit CFL", "", value, &options->implicitCfl);
}

// Chooses the law and nothing else. The constants have lines of their own, before or after this
// one, and Config_CheckScheme later refuses them if the law stayed constant.
static int readViscosity(const char *value, tRunOptions *options) {
  return readWord("viscosity", "Viscosity", viscosityWords, 2, value, &options->gas.viscosity);
}

static int readMuRef(const char *value, tRunOptions *options) {
  return readPositive("sutherland_mu", "Sutherland mu_ref", "", value, &options->gas.muRef);
}

// Taken as p / rho, without scaling by a gas constant, in contrast to the keyed case file, whose
// reader multiplies kelvin by R.
static int readTRef(const char *value, tRunOptions *options) {
  return readPositive("sutherland_T", "Sutherland T_ref", "", value, &options->gas.tRef);
}

// Sutherland's S may be 0 (mu rising as T^(1/2)).
static int readSutherlandS(const char *value, tRunOptions *options) {
  double x;
  // Separate from readPositive because of the 0 it admits; the rest of the test is the same.
  if (Token_ToReal(value, &x) && std::isfinite(x) && x >= 0) {
    options->gas.sutherland = x;
    Console_Printf("Sutherland S: %0.10g\n", x);
    return CONFIG_OK;
  }
  Console_FreshLine();
  Console_Printf("Error: The value of 'sutherland_S' must be a number of 0 or more, not '%s'\n",
                 value);
  return CONFIG_INVALID;
}

static int readPrandtl(const char *value, tRunOptions *options) {
  // Since 0 cannot be entered, the default of 0 stays a clear sign that no Prandtl number was
  // given and heat.cond holds.
  return readPositive("prandtl", "Prandtl", "", value, &options->gas.prandtl);
}

// The gas law's line, once the block is read (nothing under today's
// constants).
static void echoGas(const tGasLaw *g) {
  // Called at the end of the block, because a later line could still change the law or its
  // constants. Both lines can appear, as the Prandtl number works with either law.
  if (g->viscosity == GAS_SUTHERLAND)
    Console_Printf("Gas law: Sutherland's, mu_ref %0.10g at T_ref %0.10g, S %0.10g (T = p / rho; "
                   "rmi not used)\n",
                   g->muRef, g->tRef, g->sutherland);
  if (g->prandtl > 0)
    Console_Printf("Gas law: heat.cond = kappa mu / Pr, Pr %0.10g (heat.cond of the file not "
                   "used)\n",
                   g->prandtl);
}

// Also what a program uses that fills the options itself. The clearing sets the given marks to 0,
// along with the plain time step, the exact flux and no acceleration; the lines below set what
// differs from 0 or spell out a 0.
void Config_DefaultOptions(tRunOptions *options) {
  memset(options, 0, sizeof *options);  // the padding too: the record travels as bytes
  options->physics = CONFIG_LEGACY;
  options->order = 0;
  options->limiter = LINRECON_BARTH;
  options->limiterK = 5;
  options->implicitCfl = 50;
  options->viscous = 0;
  // The reference constants are in place even under the constant law, so 'viscosity sutherland'
  // works without further lines. The last 0 leaves the Prandtl number unset.
  options->gas = tGasLaw{GAS_CONSTANT, GAS_AIR_MU_REF, GAS_AIR_T_REF, GAS_AIR_S, 0.0};
}

// Reads pairs of key and value up to the end of the file, in free order. A key given twice is read
// twice, and the later value stays. The rules between options are left to the checks, which need
// the block complete.
int Config_ReadOptions(FILE *config, tRunOptions *options) {
  Config_DefaultOptions(options);
  for (;;) {
    char key[TOKEN_BUFFER], value[TOKEN_BUFFER];
    int length;
    if (readOptionWord(config, key, &length)) return CONFIG_INVALID;
    if (length == 0) {  // only the end of the file gives an empty token
      echoGas(&options->gas);
      return CONFIG_OK;
    }
    const tOptionKey *option = nullptr;
    for (const tOptionKey &k : optionKeys)
      if (strcmp(key, k.key) == 0) option = &k;
    // A misspelt key is refused at once: if it were skipped, its value would be taken for the next
    // key.
    if (!option) {
      const char *valid[nOptionKeys];
      for (int i = 0; i < nOptionKeys; i++) valid[i] = optionKeys[i].key;
      return unknownWord("option", key, "options", valid, nOptionKeys);
    }
    // A key at the very end of the file gets an empty value here, which the readers of words match
    // to none of theirs.
    if (readOptionWord(config, value, &length)) return CONFIG_INVALID;
    int code = option->read(value, options);
    if (code) return code;
    // The distance from the start of the table is the row's index, thus the bit. It is set after
    // the value was accepted, so a mark stands for a value that was read.
    options->given |= 1u << (option - optionKeys);
  }
}

// For a caller that sets the options without Config_ReadOptions; the marks must be there before
// Config_CheckScheme is called. A key that is not in the table changes nothing.
void Config_MarkGiven(tRunOptions *options, const char *key) {
  for (int i = 0; i < nOptionKeys; i++)
    if (strcmp(key, optionKeys[i].key) == 0) options->given |= 1u << i;
}

// "Error: The option '<key>' <text>\n".
static int misfit(int option, const char *text) {
  // Takes the option by its number, so the key in the message comes from the table row and follows
  // a renaming.
  Console_FreshLine();
  Console_Printf("Error: The option '%s' %s\n", optionKeys[option].key, text);
  return CONFIG_INVALID;
}

// Tests how the options fit together, mostly by the marks of what was given: a default such as K =
// 5 must not count as a request. rmi and heatCond are compared with 0 alone, so a caller may pass
// a flag instead. The physics comes first, so a legacy run is told about that and not about a
// finer rule.
int Config_CheckScheme(const tRunOptions *options, double rmi, double heatCond) {
  // Order and viscous are missing here because Config_CheckOrder tests them; converge is allowed
  // under both physics.
  static const int kSound[] = {OPTION_TIMESTEP,      OPTION_LIMITER,       OPTION_LIMITER_K,
                               OPTION_FREEZE,        OPTION_FLUX,          OPTION_ACCELERATION,
                               OPTION_IMPLICIT_CFL,  OPTION_VISCOSITY,     OPTION_SUTHERLAND_MU,
                               OPTION_SUTHERLAND_T,  OPTION_SUTHERLAND_S,  OPTION_PRANDTL};
  if (options->physics == CONFIG_LEGACY)
    for (int k : kSound)
      if (options->given & (1u << k))
        return misfit(k, "belongs to the physics 'sound', not to the physics 'legacy': write the "
                         "line 'physics sound' after the side entries");
  static const int kOrder2[] = {OPTION_LIMITER, OPTION_LIMITER_K, OPTION_FREEZE};
  // An order of 0, not given, counts as the first order, so these options need 'order 2' written
  // out.
  if (options->order != 2)
    for (int k : kOrder2)
      if (options->given & (1u << k))
        return misfit(k, "belongs to the second order: write the line 'order 2' as well");
  // The limiter in force decides, not its mark: with no limiter line it is the default, barth, and
  // K would have no effect.
  if ((options->given & (1u << OPTION_LIMITER_K)) && options->limiter != LINRECON_VENKATAKRISHNAN)
    return misfit(OPTION_LIMITER_K, "is the constant of the limiter 'venkatakrishnan': write the "
                                    "line 'limiter venkatakrishnan' as well");
  static const int kSutherland[] = {OPTION_SUTHERLAND_MU, OPTION_SUTHERLAND_T, OPTION_SUTHERLAND_S};
  if (options->gas.viscosity != GAS_SUTHERLAND)
    for (int k : kSutherland)
      if (options->given & (1u << k))
        return misfit(k, "is a constant of Sutherland's law: write the line 'viscosity "
                         "sutherland' as well");
  if ((options->given & (1u << OPTION_IMPLICIT_CFL)) && !options->implicitStep)
    return misfit(OPTION_IMPLICIT_CFL, "is the CFL number of the implicit step: write the line "
                                       "'acceleration implicit' as well");
  // Judged by the value, not by the mark: 'acceleration none' is a given option too, and it fits a
  // viscous run.
  if (options->implicitStep && (rmi != 0 || heatCond != 0))
    return misfit(OPTION_ACCELERATION, "'implicit' needs an inviscid run (rmi and heat.cond 0): "
                                       "its system holds no viscous step; a steady viscous run "
                                       "takes 'timestep local' (and 'viscous implicit')");
  return CONFIG_OK;
}

// "Error: The option '<key>' belongs to the physics 'sound' ..." for a
// line of the sound physics under the legacy one.
static int soundOnly(const char *key, const tRunOptions *options) {
  Console_Printf("Error: The option '%s' belongs to the physics 'sound', not to the physics "
                 "'%s': write the line 'physics sound' after the side entries\n",
                 key, Config_PhysicsName(options->physics));
  return CONFIG_INVALID;
}

// Apart from Config_CheckScheme because it needs the integrator. Order and viscous hold 0 when not
// given, so their values serve as marks: even 'order 1' is refused under the legacy physics.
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

// Further limits for a run over several processes; a run in one process does not need this call.
// The implicit viscous step is refused whatever the viscosity is, the local time step just
// together with a viscous term.
int Config_CheckProcesses(const tRunOptions *options, double rmi, double heatCond) {
  if (options->viscous == CONFIG_IMPLICIT) {
    Console_Printf("Error: The option 'viscous implicit' does not run under mpirun: its solver's "
                   "sums over the processes would not give the bits of one process; run it in "
                   "one process (with threads: -j N)\n");
    return CONFIG_INVALID;
  }
  if (options->localSteps &&
      (rmi != 0 || heatCond != 0 || options->gas.viscosity == GAS_SUTHERLAND)) {
    Console_Printf("Error: The option 'timestep local' with a viscosity or heat conduction "
                   "(rmi or heat.cond above 0, 'viscosity sutherland') does not run under "
                   "mpirun: the viscous step's own limits per cell are estimated over "
                   "the whole mesh; run it in one process (with threads: -j N)\n");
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
  // Both 0 (not given) and 1 become the first order, so later code need not know the difference.
  choice.order = options->order == 2 ? 2 : 1;
  choice.rmi = rmi;
  choice.heatCond = heatCond;
  // Starts from the scheme's defaults, so a field of the scheme that has no option here keeps a
  // defined value. The limiter's freeze and the converge value are not passed on in this record.
  choice.scheme = Scheme_Defaults();
  choice.scheme.limiter = options->limiter;
  choice.scheme.limiterK = options->limiterK;
  choice.scheme.hybrid = options->hybrid;
  choice.scheme.localSteps = options->localSteps;
  choice.scheme.implicitStep = options->implicitStep;
  choice.scheme.implicitCfl = options->implicitCfl;
  // Not given (0) and explicit both give the explicit step.
  choice.viscous = options->viscous == CONFIG_IMPLICIT ? PHYSICS_IMPLICIT : PHYSICS_EXPLICIT;
  choice.gas = options->gas;
  return choice;
}

// Null has two sources: a kind that both physics have, such as an inlet, and a kind without a row.
// Callers treat both as nothing to refuse.
const char *Config_SideKindPhrase(uint8_t kind) {
  for (const tSideKindWord &k : sideKinds)
    if (k.kind == kind) return k.phrase;
  return nullptr;
}

int Config_CheckSideKind(int32_t side, uint8_t kind, const tRunOptions *options) {
  const char *phrase = Config_SideKindPhrase(kind);
  // The physics is known once the option block is read, and that block follows the side entries,
  // so this check cannot be made while a side is being read.
  if (!phrase || options->physics != CONFIG_LEGACY) return CONFIG_OK;
  Console_Printf("Error: Side %i is %s, which the physics '%s' does not have: "
                 "write the line 'physics sound' after the side entries\n",
                 side, phrase, Config_PhysicsName(options->physics));
  return CONFIG_INVALID;
}
