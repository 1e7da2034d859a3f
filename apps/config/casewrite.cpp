// Writing of case files (see casefile.h): the key table as the guide shows
// it, and a case in keyed form. Numbers are written in the fewest digits
// that read back as the very double, so a converted file runs the same
// bits as the file it came from.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "casefile.h"
#include "casekeys.h"

// The shortest decimal form of x that strtod reads back as x.
static std::string number(double x) {
  char text[40];
  for (int digits = 1; digits <= 17; digits++) {
    snprintf(text, sizeof text, "%.*g", digits, x);
    if (strtod(text, nullptr) == x) break;
  }
  return text;
}

void Case_PrintKeys(FILE *out) {
  int n;
  const tCaseKey *k = Case_Keys(&n);
  for (int i = 0; i < n; i++) {
    if (i == 0 || strcmp(k[i].section, k[i - 1].section) != 0)
      fprintf(out, "%s`[%s]`\n\n| key | unit | default | meaning |\n|---|---|---|---|\n",
              i ? "\n" : "", k[i].section);
    fprintf(out, "| `%s` | %s | %s | %s |\n", k[i].key, k[i].unit, k[i].fallback, k[i].doc);
  }
}

static void line(FILE *out, const char *key, const std::string &value) {
  fprintf(out, "%s = %s\n", key, value.c_str());
}

static void optional(FILE *out, const char *key, double value) {
  if (std::fabs(value + 1.0) >= 1e-20) line(out, key, number(value));
}

static std::string state(const double *s, int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += (i ? " " : "") + number(s[i]);
  return text;
}

static void files(FILE *out, const tCase *c) {
  fprintf(out, "[files]\n");
  line(out, "grid", c->grid);
  line(out, "dual", c->dual);
  line(out, "remove_outer", c->removeOuter == 1 ? "yes" : "no");
  line(out, "solution", c->solution);
  line(out, "convergence", c->convergence == "-" ? "none" : c->convergence);
  line(out, "statistics", c->statistics == "-" ? "none" : c->statistics);
}

// 1 when the case holds a temperature (a wall's, Sutherland's law's): the
// positional file's are p / rho, written with the gas constant 1 so that
// they read back as they are.
static int holdsTemperatures(const tCase *c) {
  for (const tCaseSide &s : c->sides)
    if (s.kind == SIDE_ISOTHERMAL || (s.kind == SIDE_MOVING && s.T > 0)) return 1;
  return c->options.gas.viscosity == GAS_SUTHERLAND;
}

static void gasAndState(FILE *out, const tCase *c) {
  fprintf(out, "\n[gas]\n");
  if (c->initialSolution.empty()) line(out, "gamma", number(c->kappa));
  const tGasLaw &g = c->options.gas;
  if (holdsTemperatures(c)) {
    fprintf(out, "# the temperatures below are p / rho, as the positional file gives them\n");
    line(out, "gas_constant", "1");
  }
  if (g.viscosity == GAS_SUTHERLAND) {
    line(out, "viscosity_law", "sutherland");
    line(out, "sutherland_mu", number(g.muRef));
    line(out, "sutherland_T", number(g.tRef));
    line(out, "sutherland_S", number(g.sutherland));
  } else {
    line(out, "viscosity", number(c->rmi));
  }
  if (g.prandtl > 0) line(out, "prandtl", number(g.prandtl));
  else line(out, "conductivity_cv", number(c->heatCond));
  if (!c->initialSolution.empty()) {
    fprintf(out, "\n[initial]\n");
    line(out, "solution", c->initialSolution);
  }
  if (!c->freeStream) return;
  fprintf(out, "\n[free stream]\n");
  line(out, "density", number(c->rho));
  line(out, "velocity", state(c->velocity, 3));
  line(out, "pressure", number(c->p));
}

static void run(FILE *out, const tCase *c) {
  fprintf(out, "\n[run]\n");
  line(out, "physics", Config_PhysicsName(c->options.physics));
  if (c->options.order) line(out, "order", number(c->options.order));
  line(out, "integrator", Config_IntegratorWords()[c->integrator]);
  if (c->cfl != 0.85) line(out, "cfl", number(c->cfl));
  optional(out, "stop_time", c->timeStop);
  optional(out, "residual", c->lInfStop);
  optional(out, "snapshot_every", c->snapStep);
  if (c->maxSteps) line(out, "steps", number(c->maxSteps));
  const tRunOptions &o = c->options;
  if (c->residualDrop > 0 || o.converge > 0)
    line(out, "residual_drop", number(c->residualDrop > 0 ? c->residualDrop : o.converge));
  if (o.localSteps) line(out, "timestep", "local");
  if (o.limiter) line(out, "limiter", "venkatakrishnan");
  if (o.limiter && o.limiterK != 5) line(out, "limiter_k", number(o.limiterK));
  if (o.freeze > 0) line(out, "freeze", number(o.freeze));
  if (o.hybrid) line(out, "flux", o.hybrid == 2 ? "strong" : "hybrid");
  if (o.implicitStep) line(out, "acceleration", "implicit");
  if (o.implicitStep && o.implicitCfl != 50) line(out, "implicit_cfl", number(o.implicitCfl));
  if (o.viscous == CONFIG_IMPLICIT) line(out, "viscous", "implicit");
}

// A side listed twice in a positional file is defined twice, the later
// entry winning: the case keeps that one, where the first stood.
static void sides(FILE *out, const tCase *c) {
  if (c->sides.empty()) return;
  std::map<int32_t, const tCaseSide *> last;
  for (const tCaseSide &s : c->sides) last[s.side] = &s;
  fprintf(out, "\n[sides]\n");
  for (const tCaseSide &s : c->sides) {
    const tCaseSide *w = last[s.side];
    if (!w) continue;
    last[s.side] = nullptr;
    std::string value = w->kind == CASE_WALL ? "wall" : Config_SideWord(w->kind);
    if (w->kind == SIDE_INLET || w->kind == SIDE_OUTLET)
      value += std::string(w->fixed ? " fixed " : " physical ") + state(w->state, 5);
    if (w->kind == SIDE_FARFIELD) value += " " + state(w->state, 5);
    if (w->kind == SIDE_MOVING) value += " " + state(w->state + 1, 3);
    if (w->kind == SIDE_ISOTHERMAL || (w->kind == SIDE_MOVING && w->T > 0))
      value += " " + number(w->T);
    if (w->kind == SIDE_HEATFLUX) value += " " + number(w->q);
    fprintf(out, "side %d = %s\n", w->side, value.c_str());
  }
}

void Case_Write(FILE *out, const tCase *c) {
  fprintf(out, "%s\n", CASE_HEADER);
  fprintf(out, "# the keyed form of the positional configuration '%s'\n\n", c->path.c_str());
  files(out, c);
  gasAndState(out, c);
  run(out, c);
  sides(out, c);
}
