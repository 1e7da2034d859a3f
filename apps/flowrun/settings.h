// Run settings of flowrun: what its configuration file says, read once,
// front to back, with every start-up message.
//
// The file has no keys: its entries come in a fixed order, and the solver
// mesh is read at the entry that names the initial state, so the mesh
// counts appear between the messages exactly where the entry stands. The
// rules of the entries are the configuration module's (config.h); this is
// flowrun's message sequence. Optional reals are -1.0 when not given ("-");
// Config_Given tells them apart. Side entries are kept in configuration
// order (a side listed twice is defined twice and the later entry wins).
// Everything comes from the memory pool and lives for the whole run.
#ifndef FLOWRUN_SETTINGS_H
#define FLOWRUN_SETTINGS_H

#include <cstdint>
#include <cstdio>

#include "command.h"
#include "config.h"
#include "forcereport.h"
#include "mesh.h"

enum { SETTINGS_MAX_SNAPSHOTS = 100000 };

struct tRunSettings {
  int32_t removeOuter;   // 1: remove the dual mesh's outer tetrahedra
  FILE *dmshStream;      // dual mesh, open for reading, not yet read
  uint8_t inlineState;   // the initial state is given inline (init* below)
  double initRho, initV1, initV2, initV3, initP, initKappa;
  double rmi, heatCond;  // viscosity and heat-conduction coefficient
  char *outPath;         // output solution, stem of the snapshots
  char *convPath;        // convergence file or "-"
  char *statPath;        // statistics file or "-"
  double lInfStop, timeStop, snapStep;  // -1.0 when not given
  uint8_t integrator;    // CONFIG_EULER, CONFIG_EC or CONFIG_RK4
  tSideEntry *sideEntries;  // configuration order
  tRunOptions options;   // the option block after the sides
  char *configPath;      // first argument; stem of the Medit files
  uint8_t meditOn;       // "-o" was given
  uint8_t restart;       // "-t" was given: the run continues at startTime
  double startTime;      // physical time of the initial state (0 without "-t")
  char *gridPath, *dmshPath;  // the input meshes as named
  char *solPath;         // the initial solution file, or none for an inline state
  // What only a keyed case file sets (the positional file: the defaults in
  // brackets); scalars, which reach every process under mpirun in the
  // wire record below.
  uint8_t keyed;         // read from a case file [0]
  double cfl;            // the CFL number [0.85]
  int32_t maxSteps;      // stop after so many steps [0: no limit]
  double residualDrop;   // stop when every equation's residual fell so many orders [0: none]
  uint8_t watch;         // the progress console instead of the step lines [-w; keyed 1]
  int32_t watchSteps;    // a progress line every so many steps [0: by the clock]
  double watchSeconds;   // or every so many seconds of wall clock
  uint8_t forcesOn;      // a force history is written [0]
  int32_t forceEvery;    // a history line every so many steps [0: at every save]
  // The first process's only (none on the others):
  tForceSpec *forces;    // the sides and reference of the force history
  char *historyPath;     // the force history (CSV)
};

// The scalars of the settings as the first process of a run under mpirun
// sends them to the others, which read no configuration: all that a part's
// run reads of its settings, and no pointer.
struct tSettingsWire {
  tRunOptions options;
  uint8_t integrator, meditOn, restart;
  double rmi, heatCond;
  double lInfStop, timeStop, snapStep, startTime;
  uint8_t keyed, watch, forcesOn;
  double cfl, residualDrop, watchSeconds;
  int32_t maxSteps, watchSteps, forceEvery;
};

// The wire record of s.
tSettingsWire Settings_Wire(const tRunSettings *s);
// *s made from a wire record: its scalars, every file, path and list none.
void Settings_FromWire(const tSettingsWire *wire, tRunSettings *s);

// Reads the configuration that the command names, with its messages, and
// the mesh it names; fills *settings and *mesh (mesh none: the
// configuration alone, its files opened but no mesh read). Refused with FLOWRUN_CONFIG
// after a message naming the value: a negative or non-finite stopping time,
// a non-finite or non-positive snapshot step, one that would write more
// than SETTINGS_MAX_SNAPSHOTS snapshots, a restart time at or past the
// stopping time, a non-finite inline initial state or one whose density or
// pressure is not above 0; FLOWRUN_MESH for an initial solution file with
// such a state (named with its tetrahedron). Returns 0, or the exit code
// after the error message (FLOWRUN_FILE, FLOWRUN_CONFIG, FLOWRUN_MESH,
// FLOWRUN_SETUP).
int Settings_Read(const tRunCommand *command, tRunSettings **settings, tMesh **mesh);

// The parts that the keyed reading (casesettings.cpp) shares with the
// positional one: fresh settings of the command (defaults as above; none
// without memory), a copy of text in the pool, the refusal of a mesh that
// cannot be read, the checks of the inline state, and of the stopping time
// and snapshot step (with their messages).
tRunSettings *Settings_New(const tRunCommand *command);
char *Settings_Copy(const char *text);
int Settings_MeshFailed(const char *gridPath, const char *solPath);
// An initial solution whose density or pressure is 0 or less somewhere
// (named with its tetrahedron: it has no sound speed) is refused with
// FLOWRUN_MESH; 0 otherwise.
int Settings_CheckSolutionStates(const tMesh *mesh, const char *solPath);
int Settings_CheckInlineState(const tRunSettings *s);
int Settings_CheckTimes(const tRunSettings *s);
// A keyed case file's settings and mesh (casesettings.cpp), as Settings_Read.
int Settings_ReadCase(const tRunCommand *command, tRunSettings **settings, tMesh **mesh);

#endif
