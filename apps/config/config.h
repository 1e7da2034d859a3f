// The configuration file of flowrun, which the exporters read again: the
// rules of its entries in one place, so that every program that reads the
// file applies the same ones. Each program keeps its own message sequence
// (what it prints as it reads) and calls these for the rest.
//
// The file has no keys: its entries come in a fixed order, read with the
// token reader, and each is checked as it is read, so the first bad entry
// decides the message. Words are compared case-sensitively and whole. An
// optional real written "-" holds -1.0, and counts as given exactly when
// |value + 1| >= 1e-20. The integrators and the side kinds and modes are
// tables in config.cpp: their words, and the lists of valid words in the
// error messages, come from there.
//
// After the side entries an optional block of "key value" pairs runs to the
// end of the file (the readers before it never looked past the sides, so
// every older file keeps its meaning). Its keys are a table in config.cpp
// too, each with the reader of its value: a new option is one row and its
// reader.
#ifndef CONFIG_CONFIG_H
#define CONFIG_CONFIG_H

#include <cstdint>
#include <cstdio>

#include "physics.h"
#include "solver.h"

// Results of the readers: the exit codes that flowrun and the exporters
// share.
enum {
  CONFIG_OK = 0,
  CONFIG_ARGS = 1,     // wrong number of arguments (the programs' own check)
  CONFIG_FILE = 2,     // a file cannot be opened
  CONFIG_INVALID = 3,  // an invalid entry
  CONFIG_MESH = 4,     // a mesh cannot be read
  CONFIG_SETUP = 5     // no memory, or no side table or solver can be built
};

// The integrators of entry 14, in table order.
enum { CONFIG_EULER = 0, CONFIG_EC = 1, CONFIG_RK4 = 2, CONFIG_INTEGRATORS = 3 };

// One side entry of entry 16.
struct tSideEntry {
  int32_t side;          // side number of the boundary triangles
  uint8_t kind;          // a kind of sides.h that a word names
  uint8_t fixed;         // 1 "fixed", 0 "physical" (other kinds: 0)
  double rho, v1, v2, v3, p;  // prescribed state (inlet, outlet, far field; a
                         // moving wall its velocity in v; other kinds: 0)
  double T;              // wall temperature p / rho (isothermal; moving: 0 for "-")
  double q;              // heat flux into the gas per unit area (heatflux)
  tSideEntry *next;      // the entry read after this one
};

// The physics of the option "physics": the legacy scheme, or the sound one
// (stable time step, physical viscosity and conductivity, symmetry sides,
// walls with given values, far fields, gas laws).
enum { CONFIG_LEGACY = 0, CONFIG_SOUND = 1 };

// The sound physics' viscous step of the option "viscous".
enum { CONFIG_EXPLICIT = 1, CONFIG_IMPLICIT = 2 };

// What the option block says; every option has its default until a line
// names it.
struct tRunOptions {
  uint8_t physics;       // CONFIG_LEGACY or CONFIG_SOUND
  uint8_t order;         // of the inviscid scheme in space: 1 or 2, 0 when no
                         // line names it (first order)
  uint8_t localSteps;    // "timestep": 0 global (default), 1 local
  double converge;       // "converge": stop at this residual drop in orders; 0 none
  uint8_t limiter;       // "limiter": LINRECON_BARTH (default) or _VENKATAKRISHNAN
  double limiterK;       // "limiter_k": Venkatakrishnan's constant K (default 5)
  double freeze;         // "freeze": freeze the limiter at this residual drop; 0 never
  uint8_t hybrid;        // "flux": 0 exact (default), 1 hybrid (HLLE next to shocks),
                         // 2 strong (hybrid with the shock switch's strong set)
  uint8_t implicitStep;  // "acceleration": 0 none (default), 1 implicit
  double implicitCfl;    // "implicit_cfl": the implicit step's CFL number (default 50)
  uint32_t given;        // a bit per option key that a line named (table order)
  uint8_t viscous;       // CONFIG_EXPLICIT or CONFIG_IMPLICIT, 0 when no line
                         // names it (explicit)
  tGasLaw gas;           // "viscosity", Sutherland's constants (air's until
                         // named), "prandtl" (0 until named)
};

// 1 when an optional real was given (|value + 1| >= 1e-20).
int Config_Given(double value);
// 1 when a path entry is "-" (no such file wanted).
int Config_IsDash(const char *word);
// "Error: Not enough memory to read the configuration\n" on a fresh line;
// returns CONFIG_SETUP.
int Config_NoMemory(void);

// A result path checked before anything is written there (fileguard.h):
// CONFIG_OK; CONFIG_INVALID after the message when it would overwrite an
// input of the run; CONFIG_FILE after the message when it is a FIFO, a
// socket or a block device, or leads through a link that is not followed.
int Config_CheckResult(const char *path);

// Opens a file for reading; none after "Error: Can't open file '%s'\n".
FILE *Config_Open(const char *path);
// A path entry: read into *path (a pool string), printed after label,
// opened for reading into *file. CONFIG_OK, CONFIG_SETUP without memory, or
// CONFIG_FILE after "Error: Can't open <what> '<path>'\n".
int Config_OpenEntry(FILE *config, const char *label, const char *what, char **path,
                     FILE **file);

// Strict numbers (Token_ToInt, Token_ToReal): the next token into *value,
// CONFIG_OK; or CONFIG_INVALID after "Error: <entry> must be a whole number,
// not '<token>'\n" ("must be a number"), on a fresh line; entry names the
// entry ("Entry 5 (the initial state's rho)"). The file ending before the
// value gives the empty token, refused the same way.
int Config_ReadWhole(FILE *config, const char *entry, int32_t *value);
int Config_ReadReal(FILE *config, const char *entry, double *value);
// An optional real: -1.0 for "-" (*dash 1), else the token's value as
// Config_ReadReal reads it (CONFIG_INVALID after its message).
int Config_ReadOptional(FILE *config, const char *entry, double *value, int *dash);
// CONFIG_OK for a ratio of specific heats above 1 (and finite), else
// CONFIG_INVALID after "Error: <entry> must be a finite number above 1, not
// <kappa>\n" on a fresh line: a kappa of 1 or less has no internal energy
// for its pressure, and the run would end in a blow-up.
int Config_CheckKappa(const char *entry, double kappa);
// CONFIG_OK when a stopping value is given, else CONFIG_INVALID after
// "Error: No stopping criterion defined\n".
int Config_CheckStopping(double lInfStop, double timeStop);

// Entry 14 into *integrator (CONFIG_EULER ...); CONFIG_INVALID after the
// unknown-integrator message naming the word and the valid words.
int Config_ReadIntegrator(FILE *config, uint8_t *integrator);
// The integrator's name in "Integrate using %s formula" ("Euler", ...).
const char *Config_IntegratorName(uint8_t integrator);
// The integrators' words ("euler", "ec", "rk4"), in table order, ended by
// none; the index is the integrator.
const char *const *Config_IntegratorWords(void);
// The integrator's step for Solver_Create.
tSolver_Integrator Config_IntegratorStep(uint8_t integrator);

// CONFIG_OK for a side count of 0 or more (entry 15), else CONFIG_INVALID
// after "Error: Negative number of inlet/outlet sides: %i\n".
int Config_CheckSideCount(int32_t n);
// Side entry number index (1 the first) into *entry (next none): number
// and kind, each checked as it is read (CONFIG_INVALID after the
// strict-number message naming the entry, or the unknown-kind message),
// then what the kind takes and the "Side ..." line: an inlet or outlet its
// mode (the unknown-mode message) and state; a symmetry side nothing
// ("Side %i: symmetry"); "isothermal T", "moving v1 v2 v3 T" (T "-" for an
// adiabatic wall), "heatflux q" and "farfield rho v1 v2 v3 p", whose values
// must be numbers, finite, temperatures, densities and pressures above 0
// (CONFIG_INVALID after the message naming the side, the value and what it
// must be).
int Config_ReadSide(FILE *config, int index, tSideEntry *entry);
// The side kind a word names: 1 with *kind and *stateless (no mode and no
// inlet's state follow it: symmetry and the walls' and far field's kinds),
// or 0. The mode a word names: 1 with *fixed, or 0.
int Config_SideKindOfWord(const char *word, uint8_t *kind, uint8_t *stateless);
int Config_SideModeOfWord(const char *word, uint8_t *fixed);
// The word of a side kind ("inlet", "outlet", "symmetry", "isothermal",
// "moving", "heatflux", "farfield"), or none for a kind that no entry can
// name.
const char *Config_SideWord(uint8_t kind);
// The kind as the legacy physics' refusal names it ("a symmetry side", "an
// isothermal wall", ...), or none for a kind both physics have.
const char *Config_SideKindPhrase(uint8_t kind);
// CONFIG_OK when the entry's side number is a side of a mesh whose largest
// side number is maxSide, else CONFIG_INVALID after the message saying so.
int Config_CheckSide(const tSideEntry *entry, uint32_t maxSide);
// Defines the entry's side in the side table as its kind says
// (Sides_SetInlet, Sides_SetOutlet, Sides_SetSymmetry), with kappa; the
// side must be checked.
void Config_DefineSide(tBoundSide *table, const tSideEntry *entry, double kappa);

// The option block, read to the end of the file into *options (defaults
// first): "key value" pairs, each key and value checked as it is read and
// echoed ("Physics: sound"). CONFIG_INVALID after "Error: Unknown option
// '%s'\nValid options are ...", the unknown-value message of its key, or
// the message for a word with a zero byte in it; a later line of a key
// replaces an earlier one. Once the block is read, the gas law in use is
// echoed ("Gas law: ..."; nothing under the constants).
int Config_ReadOptions(FILE *config, tRunOptions *options);
// The physics' words ("legacy", "sound"), ended by none; the index is the
// physics.
const char *const *Config_PhysicsWords(void);
// Marks the option key as named by a line (a keyed case file's key of the
// same name); nothing for a key the block does not have.
void Config_MarkGiven(tRunOptions *options, const char *key);
// Every option at its default (no line named any).
void Config_DefaultOptions(tRunOptions *options);
// CONFIG_OK unless an option of the scheme does not fit the run: the
// limiter's options without 'order 2', the scheme's options under the
// legacy physics (the gas keys among them), Sutherland's constants without
// 'viscosity sutherland', the implicit acceleration with viscosity or heat
// conduction (its system has no viscous part); then CONFIG_INVALID after
// the message naming the option and what would do.
int Config_CheckScheme(const tRunOptions *options, double rmi, double heatCond);
// The physics' name ("legacy", "sound").
const char *Config_PhysicsName(uint8_t physics);
// What the options and the coefficients ask of the physics (physics.h).
tPhysicsChoice Config_Physics(const tRunOptions *options, double rmi, double heatCond);
// CONFIG_OK unless the block asks for an order or a viscous step under the
// legacy physics, or order 2 with the integrator "euler": then
// CONFIG_INVALID after the message naming the physics or the integrator and
// what would do.
int Config_CheckOrder(const tRunOptions *options, uint8_t integrator);
// CONFIG_OK unless the block asks for what a run over processes does not
// have (the implicit viscous step, local time steps with rmi or heat.cond
// above 0 or 'viscosity sutherland'): then CONFIG_INVALID after the message.
int Config_CheckProcesses(const tRunOptions *options, double rmi, double heatCond);
// CONFIG_OK unless side is of a kind only the sound physics has (symmetry,
// isothermal, moving, heatflux, farfield) under the legacy physics: then
// CONFIG_INVALID after the message naming the side, its kind and the
// physics.
int Config_CheckSideKind(int32_t side, uint8_t kind, const tRunOptions *options);

#endif
