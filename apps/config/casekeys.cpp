// The key table of the case file (see casekeys.h). Numbers are strict
// (Token_ToReal, Token_ToInt) and finite; each row's range is checked
// here, its meaning against the other keys once the file is read
// (caseread.cpp).
#include "casekeys.h"

#include <cmath>
#include <cstring>

#include "config.h"
#include "token.h"

namespace {

// Builds the key table once, on first use, and serves lookups and value checks from it. A line of
// the case file passes from Case_FindKey, which yields its row, to Case_TakeValue, which checks
// the text by the row's kind and stores it through the row's pointer to member. Case_Defaults must
// run before the first value is taken, since it replaces the whole record. The default in a row is
// only text; the value that applies is set in Case_Defaults, so a changed default has to be edited
// in both places.
typedef tCaseValues V;
// Marks an end of a range that has no bound: rangeText leaves that end out of its message and
// inRange skips its comparison.
const double kInf = HUGE_VAL;

// In these lists the position of a word is the number stored, so reordering one changes what
// existing case files mean. The closing null ends the loops in wordList and Case_TakeValue.
const char *const yesNo[] = {"no", "yes", nullptr};
// The stored value is the index, not the order itself: "1" is held as 0 and "2" as 1.
const char *const orders[] = {"1", "2", nullptr};
const char *const timesteps[] = {"global", "local", nullptr};
const char *const limiters[] = {"barth", "venkatakrishnan", nullptr};
const char *const fluxes[] = {"exact", "hybrid", "strong", nullptr};
const char *const accelerations[] = {"none", "implicit", nullptr};
const char *const viscousSteps[] = {"explicit", "implicit", nullptr};
const char *const viscosityLaws[] = {"constant", "sutherland", nullptr};  // index: GAS_*

// The empty initialiser leaves the pointers to member null and both bounds closed. Each builder
// below then sets the one pointer that Case_TakeValue follows for its kind; a kind paired with
// another pointer would go through a null one.
tCaseKey base(const char *section, const char *key, const char *unit, const char *fallback,
              const char *doc, uint8_t kind) {
  tCaseKey k = {};
  k.section = section, k.key = key, k.unit = unit, k.fallback = fallback, k.doc = doc;
  k.kind = kind;
  k.lo = -kInf, k.hi = kInf;
  return k;
}

// The upper bound, where given, belongs to the range because hiOpen stays 0. The cfl row passes 0,
// 1, 10: 0 is refused, while 0.5 and 10 are accepted.
tCaseKey real(const char *section, const char *key, const char *unit, const char *fallback,
              const char *doc, double V::*field, double lo, uint8_t loOpen, double hi = kInf) {
  tCaseKey k = base(section, key, unit, fallback, doc, KEY_REAL);
  k.real = field, k.lo = lo, k.loOpen = loOpen, k.hi = hi;
  return k;
}

// The lower bound of 1 keeps 0 out of the file, which leaves 0 free to mean "not given" in steps,
// progressSteps and forceEvery.
tCaseKey whole(const char *section, const char *key, const char *unit, const char *fallback,
               const char *doc, int32_t V::*field) {
  tCaseKey k = base(section, key, unit, fallback, doc, KEY_WHOLE);
  k.whole = field, k.lo = 1;
  return k;
}

// The range stays unbounded and takeVector does not consult it: the parts only have to be finite.
// A condition on the vector as a whole, such as a length other than 0, is not tested at this
// stage.
tCaseKey vector(const char *section, const char *key, const char *unit, const char *fallback,
                const char *doc, double (V::*field)[3]) {
  tCaseKey k = base(section, key, unit, fallback, doc, KEY_VECTOR);
  k.vector = field;
  return k;
}

tCaseKey text(const char *section, const char *key, const char *fallback, const char *doc,
              std::string V::*field) {
  tCaseKey k = base(section, key, "", fallback, doc, KEY_TEXT);
  k.text = field;
  return k;
}

// The field receives an index into words, so the list must follow the numbering that users of the
// field expect, and it must end in null.
tCaseKey word(const char *section, const char *key, const char *fallback, const char *doc,
              uint8_t V::*field, const char *const *words) {
  tCaseKey k = base(section, key, "", fallback, doc, KEY_WORD);
  k.word = field, k.words = words;
  return k;
}

// For the kinds that store into a fixed member of tCaseValues, sides or forceSides, so the row
// needs no pointer to member.
tCaseKey other(const char *section, const char *key, const char *fallback, const char *doc,
               uint8_t kind) {
  return base(section, key, "", fallback, doc, kind);
}

std::vector<tCaseKey> makeKeys() {
  // A key is identified together with its section, so "solution" can stand under both files and
  // initial. Within one section a second row of the same name would be unreachable, because
  // Case_FindKey returns the first match. The lists for physics and integrator come from the
  // configuration code, and their order must agree with the CONFIG_ constants that Case_Defaults
  // stores in the same fields.
  return {
      text("files", "grid", "required", "the solver mesh (.grid)", &V::grid),
      text("files", "dual", "required", "the dual mesh (.dmsh)", &V::dual),
      word("files", "remove_outer", "no",
           "yes: remove the dual mesh's tetrahedra outside the domain at start-up (what dualtrim "
           "does once and for all)", &V::removeOuter, yesNo),
      text("files", "solution", "`<case>.sol`",
           "the output solution, rewritten at every save; the snapshots are `<solution><time>`",
           &V::solution),
      text("files", "convergence", "`<case>.conv`",
           "the convergence history, one line per step (`none`: no file)", &V::convergence),
      text("files", "statistics", "`<case>.stat`",
           "the statistics, rewritten at every save (`none`: no file)", &V::statistics),
      real("gas", "gamma", "", "1.4", "the ratio of specific heats c_p / c_v", &V::gamma, 1, 1),
      real("gas", "gas_constant", "J/(kg K)", "287.05",
           "the specific gas constant R = c_p - c_v (dry air: 287.05)", &V::gasConstant, 0, 1),
      real("gas", "viscosity", "Pa s", "0",
           "the dynamic viscosity mu (0: inviscid, the walls slip)", &V::viscosity, 0, 0),
      word("gas", "viscosity_law", "constant",
           "`sutherland`: mu(T) = mu_ref (T / T_ref)^(3/2) (T_ref + S) / (T + S) in place of "
           "`viscosity` (sound physics), the conductivity from `prandtl` at every temperature",
           &V::viscosityLaw, viscosityLaws),
      real("gas", "sutherland_mu", "Pa s", "1.716e-5", "Sutherland's mu_ref (air's)",
           &V::sutherlandMu, 0, 1),
      real("gas", "sutherland_T", "K", "273.15", "Sutherland's T_ref (air's)", &V::sutherlandT, 0,
           1),
      real("gas", "sutherland_S", "K", "110.4", "Sutherland's constant S (air's)",
           &V::sutherlandS, 0, 0),
      real("gas", "prandtl", "", "0.72",
           "the Prandtl number mu c_p / k, which gives the conductivity", &V::prandtl, 0, 1),
      real("gas", "conductivity", "W/(m K)", "from `prandtl`",
           "the thermal conductivity k, instead of `prandtl`", &V::conductivity, 0, 0),
      real("gas", "conductivity_cv", "kg/(m s)", "from `prandtl`",
           "the conductivity over c_v, k / c_v (the positional file's heat.cond), instead of "
           "`prandtl`", &V::conductivityCv, 0, 0),
      real("free stream", "mach", "", "none", "the Mach number (with `pressure` and `temperature`)",
           &V::mach, 0, 0),
      vector("free stream", "direction", "", "1 0 0",
             "the direction of the flow (any length but 0), with `mach`", &V::direction),
      real("free stream", "pressure", "Pa", "none", "the static pressure", &V::pressure, 0, 1),
      real("free stream", "temperature", "K", "none", "the static temperature, with `mach`",
           &V::temperature, 0, 1),
      real("free stream", "density", "kg/m^3", "none",
           "the density, with `velocity` (instead of `mach` and `temperature`)", &V::density, 0, 1),
      vector("free stream", "velocity", "m/s", "none", "the velocity v1 v2 v3, with `density`",
             &V::velocity),
      text("initial", "solution", "the free stream",
           "a `.sol` file whose states start the run (a snapshot: restart with `flowrun -t`)",
           &V::initialSolution),
      word("run", "physics", "sound", "`sound` or `legacy` (the positional file's default)",
           &V::physics, Config_PhysicsWords()),
      word("run", "order", "1", "the order in space of the inviscid part, 1 or 2 (sound physics)",
           &V::order, orders),
      word("run", "integrator", "rk4", "the time integrator: `euler`, `ec` (Euler-Cauchy) or `rk4`",
           &V::integrator, Config_IntegratorWords()),
      real("run", "cfl", "", "0.85", "the CFL number of the time step (the positional file's 0.85)",
           &V::cfl, 0, 1, 10),
      real("run", "stop_time", "s", "none", "stop at this physical time", &V::stopTime, 0, 0),
      whole("run", "steps", "", "none", "stop after this many steps", &V::steps),
      real("run", "residual", "", "none",
           "stop when the L^infty norm of the density residual is this low (the positional "
           "file's entry 11)", &V::residual, 0, 1),
      real("run", "residual_drop", "orders", "none",
           "stop when every equation's residual has fallen by this many orders of magnitude "
           "from the first steps'", &V::residualDrop, 0, 1),
      word("run", "timestep", "global",
           "`local`: every cell marches at its own stable step (steady runs; with viscosity in one process)",
           &V::timestep, timesteps),
      word("run", "limiter", "barth",
           "the limiter of order 2: `barth` (Barth-Jespersen) or `venkatakrishnan` (smooth)",
           &V::limiter, limiters),
      real("run", "limiter_k", "", "5", "Venkatakrishnan's constant K", &V::limiterK, 0, 1),
      real("run", "freeze", "orders", "never",
           "freeze the limiter once every equation's residual fell by this many orders",
           &V::freeze, 0, 1),
      word("run", "flux", "exact",
           "`hybrid`: HLLE next to strong shocks, the exact flux elsewhere; `strong`: hybrid, "
           "first-order face states in compressed cells and mirror-state walls",
           &V::flux, fluxes),
      word("run", "acceleration", "none",
           "`implicit`: the implicit step of steady runs (local time steps, inviscid)",
           &V::acceleration, accelerations),
      real("run", "implicit_cfl", "", "50", "the implicit step's CFL number", &V::implicitCfl, 0,
           1),
      word("run", "viscous", "explicit",
           "`implicit`: the viscous and heat step by backward Euler, so that the inviscid CFL "
           "alone sets the time step (sound physics; one process, with threads)",
           &V::viscous, viscousSteps),
      real("run", "snapshot_every", "s", "none",
           "a numbered snapshot `<solution><time>` every so many seconds of physical time",
           &V::snapshotEvery, 0, 1),
      whole("console", "progress_steps", "", "none",
            "a progress line every so many steps, instead of by the wall clock", &V::progressSteps),
      real("console", "progress_seconds", "s", "5",
           "a progress line every so many seconds of wall clock", &V::progressSeconds, 0, 1),
      other("sides", "side", "wall",
            "`side <number or name> = <kind>`: `inlet` or `outlet` with a mode (`fixed`, "
            "`physical`) and optionally a state rho v1 v2 v3 p (the free stream's when none), "
            "`wall`, or of the sound physics `symmetry`, `isothermal T` (K), `moving v1 v2 v3` "
            "(m/s) and optionally T (K; none: adiabatic), `heatflux q` (W/m^2 into the gas), "
            "`farfield` and optionally rho v1 v2 v3 p (the free stream's when none)", KEY_SIDE),
      other("forces", "sides", "none",
            "the sides whose forces are summed, numbers or names separated by commas", KEY_LIST),
      text("forces", "history", "`<case>_forces.csv`", "the force history (CSV)", &V::history),
      whole("forces", "every", "steps", "at every save",
            "a history line every so many steps, besides every save", &V::forceEvery),
      real("forces", "reference_area", "m^2", "1", "the reference area of the coefficients",
           &V::refArea, 0, 1),
      real("forces", "reference_length", "m", "1", "the reference length of the moment "
           "coefficients", &V::refLength, 0, 1),
      vector("forces", "reference_point", "m", "0 0 0", "the point the moments are taken about",
             &V::refPoint),
      vector("forces", "lift_direction", "", "0 1 0",
             "the lift direction (made normal to the flow's); drag is along the flow",
             &V::liftDirection),
  };
}

const std::vector<tCaseKey> &keys() {
  // The table is constant after its first use, so row pointers handed out by Case_Keys and
  // Case_FindKey stay valid for the rest of the run and must not be freed.
  static const std::vector<tCaseKey> table = makeKeys();
  return table;
}

}  // namespace

const tCaseKey *Case_Keys(int *n) {
  *n = (int)keys().size();
  return keys().data();
}

// Assigning a fresh record also empties the strings and the lists of sides and force sides, so a
// call after values were taken would lose them.
void Case_Defaults(tCaseValues *v) {
  *v = tCaseValues();
  v->removeOuter = 0;
  v->physics = CONFIG_SOUND;
  // Index 0 of orders, that is first order.
  v->order = 0;
  v->integrator = CONFIG_RK4;
  v->gamma = 1.4, v->gasConstant = 287.05, v->viscosity = 0, v->prandtl = 0.72;
  // Zero is a legal conductivity, so -1, which the rows' range refuses, marks a key that was not
  // given.
  v->conductivity = v->conductivityCv = -1;
  v->viscosityLaw = GAS_CONSTANT;
  v->sutherlandMu = GAS_AIR_MU_REF, v->sutherlandT = 273.15, v->sutherlandS = 110.4;
  // The same marker: a Mach number of 0 may be written, and the other three must be above 0, so -1
  // cannot come from the file.
  v->mach = v->pressure = v->temperature = v->density = -1;
  v->direction[0] = 1, v->direction[1] = v->direction[2] = 0;
  // Unlike the scalars above, this default is also a value the file may give, so the vector alone
  // does not show whether velocity was written.
  v->velocity[0] = v->velocity[1] = v->velocity[2] = 0;
  v->cfl = 0.85;
  // A stop time of 0 is accepted from the file, hence -1 rather than 0 for "not given".
  v->stopTime = v->residual = v->snapshotEvery = -1;
  // Here 0 can serve as "none", because the row's lower bound is open and the file cannot supply
  // it. The same holds for freeze below.
  v->residualDrop = 0;
  // Index 0 is the first word of each list: global, barth, exact, none and explicit.
  v->timestep = v->limiter = v->flux = v->acceleration = v->viscous = 0;
  v->limiterK = 5;
  v->freeze = 0;
  v->implicitCfl = 50;
  v->steps = 0;
  v->progressSteps = 0;
  v->progressSeconds = 5;
  v->forceEvery = 0;
  v->refArea = v->refLength = 1;
  v->refPoint[0] = v->refPoint[1] = v->refPoint[2] = 0;
  v->liftDirection[0] = v->liftDirection[2] = 0, v->liftDirection[1] = 1;
}

// The comparison is exact, so capitals and blanks matter; the caller must pass the names already
// trimmed and without brackets.
const tCaseKey *Case_FindKey(const char *section, const char *key) {
  for (const tCaseKey &k : keys())
    if (strcmp(k.section, section) == 0 && strcmp(k.key, key) == 0) return &k;
  return nullptr;
}

// Sections have no list of their own: one exists as soon as a row names it, and a new section
// needs nothing beyond its first row.
int Case_IsSection(const char *section) {
  for (const tCaseKey &k : keys())
    if (strcmp(k.section, section) == 0) return 1;
  return 0;
}

// "a number above 0 and at most 10" for the row's range.
static std::string rangeText(const tCaseKey *k, const char *what) {
  std::string s = what;
  char bound[64];
  if (k->lo > -kInf) {
    // The steps row, with a closed bound of 1, gives "a whole number of 1 or more"; gamma, with an
    // open bound of 1, gives "a number above 1".
    snprintf(bound, sizeof bound, k->loOpen ? " above %g" : " of %g or more", k->lo);
    s += bound;
  }
  if (k->hi < kInf) {
    // The wording fits a closed upper bound, which is what the rows have; a row that sets hiOpen
    // would need its own phrase. The "and" is left out when no lower bound precedes it.
    snprintf(bound, sizeof bound, " %sat most %g", k->lo > -kInf ? "and " : "", k->hi);
    s += bound;
  }
  return s;
}

static int inRange(const tCaseKey *k, double x) {
  // This must come before the bounds: an unbounded end is not compared at all, so an infinite
  // value would otherwise pass there.
  if (!std::isfinite(x)) return 0;
  if (k->lo > -kInf && (k->loOpen ? !(x > k->lo) : !(x >= k->lo))) return 0;
  return !(k->hi < kInf && (k->hiOpen ? !(x < k->hi) : !(x <= k->hi)));
}

// Three numbers separated by blanks.
static int takeVector(const std::string &value, double *out) {
  char buffer[TOKEN_BUFFER];
  const char *at = value.c_str();
  for (int i = 0; i < 3; i++) {
    at += strspn(at, " \t");
    size_t n = strcspn(at, " \t");
    // A length of 0 means the text ended early, as "1 0" does at the third part. The upper limit
    // leaves room for the terminating null.
    if (n == 0 || n >= sizeof buffer) return 0;
    memcpy(buffer, at, n);
    buffer[n] = '\0';
    // Parts are stored as they are read, so a refused vector can leave its first parts changed: "2
    // x 0" sets out[0] to 2 and then fails.
    if (!Token_ToReal(buffer, &out[i]) || !std::isfinite(out[i])) return 0;
    at += n;
  }
  // Only blanks may follow the third number; "1 0 0 5" is refused.
  return at[strspn(at, " \t")] == '\0';
}

// Looks one word ahead to place the "or": fluxes becomes "'exact', 'hybrid' or 'strong'", and a
// list of two has no comma.
static std::string wordList(const char *const *words) {
  std::string s;
  for (int i = 0; words[i]; i++)
    s += std::string(i == 0 ? "" : words[i + 1] ? ", " : " or ") + "'" + words[i] + "'";
  return s;
}

// Empty items are kept so that the caller can refuse them: "inlet, 3" gives "inlet" and "3",
// "1,,2" has an empty middle item, and both a trailing comma and an empty value yield an empty
// item. Blanks inside a name survive.
static void splitList(const std::string &value, std::vector<std::string> *items) {
  size_t at = 0;
  for (;;) {
    size_t comma = value.find(',', at);
    std::string item = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
    items->push_back(a == std::string::npos ? "" : item.substr(a, b - a + 1));
    if (comma == std::string::npos) return;
    at = comma + 1;
  }
}

// The expectation is put in *why before the check, so it is also set after success and means
// something only when 0 is returned. Repeated keys are not noticed here: a second value overwrites
// the first, except for sides, which accumulate.
int Case_TakeValue(const tCaseKey *k, const std::string &arg, const std::string &value, int line,
                   tCaseValues *v, std::string *why) {
  double x = 0;
  int32_t n = 0;
  switch (k->kind) {
    case KEY_REAL:
      *why = rangeText(k, "a number");
      if (!Token_ToReal(value.c_str(), &x) || !inRange(k, x)) return 0;
      v->*(k->real) = x;
      return 1;
    case KEY_WHOLE:
      *why = rangeText(k, "a whole number");
      if (!Token_ToInt(value.c_str(), &n) || !inRange(k, n)) return 0;
      v->*(k->whole) = n;
      return 1;
    case KEY_VECTOR:
      *why = "three numbers";
      return takeVector(value, v->*(k->vector));
    case KEY_TEXT:
      // Any text is accepted, an empty one included, and *why is left untouched.
      v->*(k->text) = value;
      return 1;
    case KEY_WORD:
      *why = wordList(k->words);
      for (int i = 0; k->words[i]; i++) {
        if (value != k->words[i]) continue;
        // The field is one byte wide, which limits a word list to 256 entries.
        v->*(k->word) = (uint8_t)i;
        return 1;
      }
      return 0;
    case KEY_SIDE:
      // The text is stored unparsed with its name and line, in file order, so this step cannot
      // fail; kind, mode and numbers are still to be read from it.
      v->sides.push_back({arg, value, line});
      return 1;
    // A kind added to the enum needs its own case above, or its value would be split as a list and
    // replace forceSides.
    default: {  // KEY_LIST
      std::vector<std::string> items;
      splitList(value, &items);
      *why = "side numbers or names separated by commas";
      // One empty item refuses the whole list before anything is stored, so forceSides keeps its
      // former content.
      for (const std::string &item : items)
        if (item.empty()) return 0;
      v->forceSides = items;
      return 1;
    }
  }
}
