// Boundary side table: one tBoundSide per side number, index side - 1.
//
// Built once after the configuration is read and read-only afterwards. The
// table is as long as the largest side number of the mesh's triangles, so a
// mesh whose numbers are dense (1, 2, 3, ...) costs one record per side.
// Every record starts as a wall with a zero state; only the other kinds are
// ever set, and each setting overwrites its record whole.
#include "sides.h"

#include <cstring>

#include "console.h"
#include "memory.h"

uint32_t Sides_MaxSide(const tMesh *mesh) {
  uint32_t largest = 0;
  if (!mesh) return 0;
  for (const tSurfElem *s = mesh->firstSurf; s; s = s->next) {
    uint32_t side = static_cast<uint32_t>(s->side);
    if (side > largest) largest = side;
  }
  return largest;
}

int Sides_Check(const tMesh *mesh) {
  if (!mesh) return 1;
  int32_t number = mesh->nSurf;  // the list runs newest first: the last triangle read
  for (const tSurfElem *s = mesh->firstSurf; s; s = s->next, number--) {
    if (s->side >= 0 && s->side <= SIDES_LARGEST) continue;
    Console_Error("Sides_Check",
                  "boundary triangle %d (points %u %u %u) has side %d: expected a side number "
                  "from 1 to %d (or 0 on an interior face)",
                  (int)number, s->vertex[0]->rank + 1, s->vertex[1]->rank + 1,
                  s->vertex[2]->rank + 1, (int)s->side, (int)SIDES_LARGEST);
    return 0;
  }
  return 1;
}

tBoundSide *Sides_Create(const tMesh *mesh) {
  if (!mesh) return nullptr;
  size_t count = Sides_MaxSide(mesh);
  if (count == 0) return nullptr;  // no numbered side: no table
  tBoundSide *table = static_cast<tBoundSide *>(Memory_GetZeroed(count, sizeof(tBoundSide)));
  if (!table) return nullptr;
  for (size_t i = 0; i < count; i++) table[i].kind = SIDE_WALL;
  return table;
}

// Overwrites the record of side with a prescribed primitive state in
// conserved form. Side numbers below 1 have no record and are ignored.
static void setSide(tBoundSide *table, int32_t side, uint8_t kind, double rho, double v1,
                    double v2, double v3, double p, int fixedFlag, double kappa) {
  if (!table || side < 1) return;
  tBoundSide *b = &table[side - 1];
  b->state[0] = rho;
  b->state[1] = rho * v1;
  b->state[2] = rho * v2;
  b->state[3] = rho * v3;
  b->state[4] = p / (kappa - 1) + 0.5 * rho * (v1 * v1 + v2 * v2 + v3 * v3);
  b->kind = kind;
  b->fixed = static_cast<uint8_t>(fixedFlag);
}

void Sides_SetInlet(tBoundSide *table, int32_t side, double rho, double v1, double v2,
                    double v3, double p, int fixedFlag, double kappa) {
  setSide(table, side, SIDE_INLET, rho, v1, v2, v3, p, fixedFlag, kappa);
}

void Sides_SetOutlet(tBoundSide *table, int32_t side, double rho, double v1, double v2,
                     double v3, double p, int fixedFlag, double kappa) {
  setSide(table, side, SIDE_OUTLET, rho, v1, v2, v3, p, fixedFlag, kappa);
}

// The record of side cleared and given kind; none for a side number below
// 1 or without a table.
static tBoundSide *clearSide(tBoundSide *table, int32_t side, uint8_t kind) {
  if (!table || side < 1) return nullptr;
  tBoundSide *b = &table[side - 1];
  memset(b, 0, sizeof *b);
  b->kind = kind;
  return b;
}

void Sides_SetSymmetry(tBoundSide *table, int32_t side) { clearSide(table, side, SIDE_SYMMETRY); }

void Sides_SetIsothermal(tBoundSide *table, int32_t side, double T) {
  tBoundSide *b = clearSide(table, side, SIDE_ISOTHERMAL);
  if (b) b->wall.temperature = T;
}

void Sides_SetMoving(tBoundSide *table, int32_t side, double v1, double v2, double v3, double T) {
  tBoundSide *b = clearSide(table, side, SIDE_MOVING);
  if (!b) return;
  b->wall.velocity[0] = v1;
  b->wall.velocity[1] = v2;
  b->wall.velocity[2] = v3;
  b->wall.temperature = T;
}

void Sides_SetHeatFlux(tBoundSide *table, int32_t side, double q) {
  tBoundSide *b = clearSide(table, side, SIDE_HEATFLUX);
  if (b) b->wall.heatFlux = q;
}

void Sides_SetFarField(tBoundSide *table, int32_t side, double rho, double v1, double v2,
                       double v3, double p, double kappa) {
  setSide(table, side, SIDE_FARFIELD, rho, v1, v2, v3, p, 0, kappa);
}

int Sides_NoSlip(uint8_t kind) {
  return kind == SIDE_WALL || kind == SIDE_ISOTHERMAL || kind == SIDE_MOVING ||
         kind == SIDE_HEATFLUX;
}

int Sides_SoundOnly(uint8_t kind) { return kind >= SIDE_SYMMETRY && kind < SIDE_KINDS; }

static_assert(sizeof(tBoundSide) == 48, "a side record keeps its size whatever its kind");
