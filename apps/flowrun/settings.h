// Run settings of flowrun: what its configuration file says, read once,
// front to back, with every start-up message.
//
// The file has no keys: its entries come in a fixed order, and the solver
// mesh is read at the entry that names the initial state, so the mesh
// counts appear between the messages exactly where the entry stands.
// Optional reals are -1.0 when not given ("-"); Settings_Given tells them
// apart. Side entries are kept in configuration order (a side listed twice
// is defined twice and the later entry wins). Everything comes from the
// memory pool and lives for the whole run.
#ifndef FLOWRUN_SETTINGS_H
#define FLOWRUN_SETTINGS_H

#include <cstdint>
#include <cstdio>

#include "mesh.h"

enum { RUN_EULER = 0, RUN_EC = 1, RUN_RK4 = 2 };

struct tSideEntry {
  int32_t side;          // side number of the boundary triangles
  uint8_t kind;          // SIDE_INLET or SIDE_OUTLET
  uint8_t fixed;         // 1 "fixed", 0 "physical"
  double rho, v1, v2, v3, p;
  tSideEntry *next;      // the entry read after this one
};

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
  uint8_t integrator;    // RUN_EULER, RUN_EC or RUN_RK4
  tSideEntry *sideEntries;  // configuration order
  char *configPath;      // first argument; stem of the Medit files
  uint8_t meditOn;       // second argument was "-o"
};

// 1 when an optional real was given (|value + 1| >= 1e-20).
int Settings_Given(double value);
// Reads the configuration at configPath with its messages and the mesh it
// names; fills *settings and *mesh. Returns 0, or the exit code after the
// error message (FLOWRUN_FILE, FLOWRUN_CONFIG, FLOWRUN_MESH, FLOWRUN_SETUP).
int Settings_Read(const char *configPath, int meditOn, tRunSettings **settings, tMesh **mesh);

#endif
