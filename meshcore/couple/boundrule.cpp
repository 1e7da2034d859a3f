// Boundary points' rules (see boundrule.h).
#include "boundrule.h"

#include "couple.h"

// Picks the side that governs a boundary point's velocity and, independently, the side number that
// holds its temperature, scanning the side table from number 1 upward. BoundRule_Of packs both
// into a rule, which the velocity and temperature functions then read. Side numbers start at 1, so
// 0 can stand for none.
static const tBoundSide *sideNumbered(const tSolver *solver, uint32_t side) {
  if (!solver->sides || side < 1 || side > solver->maxSide) return nullptr;
  return &solver->sides[side - 1];
}

int BoundRule_LiesOn(const tAvgInfo *info, uint32_t side) {
  // Code -320 puts the point on sides 2 and 3, since the units digit is dropped. A side above 9
  // matches only through bcSide.
  return side == info->bcSide || (info->point && SideCode_Has((int32_t)side, info->point->solverElem));
}

// The first side by number that the point lies on whose kind is one of the
// two given; 0 for none.
static uint32_t firstOf(const tAvgInfo *info, const tSolver *solver, uint8_t a, uint8_t b) {
  for (uint32_t k = 1; solver->sides && k <= solver->maxSide; k++)
    if ((solver->sides[k - 1].kind == a || solver->sides[k - 1].kind == b) && BoundRule_LiesOn(info, k))
      return k;
  return 0;
}

static tBoundRule ruleOf(const tBoundSide *side, uint32_t hot) {
  return tBoundRule{side, side ? side->kind : (uint8_t)SIDE_WALL, hot};
}

// The first side with a temperature (isothermal, or moving with one).
static uint32_t hotSide(const tAvgInfo *info, const tSolver *solver) {
  for (uint32_t k = 1; solver->sides && k <= solver->maxSide; k++) {
    const tBoundSide *b = &solver->sides[k - 1];
    // A moving side with temperature 0 is passed over, while an isothermal one counts whatever its
    // value.
    int hot = b->kind == SIDE_ISOTHERMAL || (b->kind == SIDE_MOVING && b->wall.temperature > 0.0);
    if (hot && BoundRule_LiesOn(info, k)) return k;
  }
  return 0;
}

tBoundRule BoundRule_Of(const tAvgInfo *info, const tSolver *solver) {
  const tBoundSide *side = sideNumbered(solver, info->bcSide);
  uint32_t hot = hotSide(info, solver);
  if (!side || side->kind == SIDE_WALL) return ruleOf(side, hot);
  // Both kinds share one scan and rank equally by number; a moving side 1 still loses to a heat
  // flux side 3.
  uint32_t wall = firstOf(info, solver, SIDE_ISOTHERMAL, SIDE_HEATFLUX);
  if (!wall) wall = firstOf(info, solver, SIDE_MOVING, SIDE_MOVING);
  if (wall) return ruleOf(sideNumbered(solver, wall), hot);
  if (side->kind == SIDE_INLET || !info->point) return ruleOf(side, hot);
  // No null check is needed here: a non-null side proves that the table exists.
  for (uint32_t k = 1; k <= solver->maxSide; k++)
    if (solver->sides[k - 1].kind == SIDE_INLET && SideCode_Has((int32_t)k, info->point->solverElem))
      return ruleOf(&solver->sides[k - 1], hot);
  return ruleOf(side, hot);
}

int BoundRule_Velocity(const tBoundRule *rule, double *v) {
  v[0] = v[1] = v[2] = 0.0;
  const tBoundSide *side = rule->side;
  if (rule->kind == SIDE_MOVING) {
    for (int a = 0; a < 3; a++) v[a] = side->wall.velocity[a];
    return 1;
  }
  if (rule->kind == SIDE_INLET && side) {
    for (int a = 0; a < 3; a++) v[a] = side->state[a + 1] / side->state[0];
    return 1;
  }
  // v is already zero here; the result tells whether that zero is imposed or the velocity is free.
  return Sides_NoSlip(rule->kind);
}

double BoundRule_Temperature(const tBoundRule *rule, const tSolver *solver) {
  const tBoundSide *side = sideNumbered(solver, rule->hot);
  return side ? side->wall.temperature : 0.0;
}
