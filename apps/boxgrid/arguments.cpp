// Command-line checks of boxgrid: every value is converted strictly (the
// whole token, finite) so that a typo is reported instead of becoming 0.
#include "arguments.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console.h"

// SOL_VALUES counts only the numbers after -sol; the solution file name comes on top of them.
enum { BOX_VALUES = 6, SOL_VALUES = 8 };

static bool parseReal(const char *text, double *value) {
  char *end = nullptr;
  // strtod sets errno on a range error but doesn't clear it on success, so a leftover value would
  // reject a good number.
  errno = 0;
  *value = strtod(text, &end);
  // Empty text needs its own test, since strtod then leaves end on the terminator as if all was
  // consumed. "inf" and "nan" convert without an error and are stopped by isfinite.
  return *text && end && *end == '\0' && errno == 0 && std::isfinite(*value);
}

static bool parseCount(const char *text, const char *what, int *value) {
  char *end = nullptr;
  errno = 0;
  long n = strtol(text, &end, 10);
  // "1e3" stops at the e and is refused. The INT_MAX test matters where long is wider than int, as
  // the cast below would change the value.
  if (!*text || *end != '\0' || errno != 0 || n < 2 || n > INT_MAX) {
    Console_Printf("Error: %s must be an integer of 2 or more, got '%s'\n", what, text);
    return false;
  }
  *value = (int)n;
  return true;
}

// Converts count reals starting at argv[first]; names[k] says which is which.
static bool parseReals(char **argv, int first, int count, const char *const *names, double *out) {
  for (int k = 0; k < count; k++) {
    if (!parseReal(argv[first + k], &out[k])) {
      Console_Printf("Error: %s must be a real number, got '%s'\n", names[k], argv[first + k]);
      return false;
    }
  }
  return true;
}

static bool parseBox(char **argv, int first, tLatticeBox *box) {
  static const char *const names[BOX_VALUES] = {"x0", "x1", "y0", "y1", "z0", "z1"};
  double v[BOX_VALUES];
  if (!parseReals(argv, first, BOX_VALUES, names, v)) return false;
  for (int axis = 0; axis < 3; axis++) {
    // Bounds sit in pairs, so axis 1 compares v[2] with v[3]; equal bounds are refused too.
    if (!(v[2 * axis] < v[2 * axis + 1])) {
      Console_Printf("Error: the box needs %s < %s, got %g and %g\n", names[2 * axis],
                     names[2 * axis + 1], v[2 * axis], v[2 * axis + 1]);
      return false;
    }
  }
  // Every coordinate, edge length and cell volume must stay a normal
  // number, or the grid would hold inf or tetrahedra of volume 0.
  double extent[3] = {v[1] - v[0], v[3] - v[2], v[5] - v[4]};
  double volume = extent[0] * extent[1] * extent[2];
  // Ordered bounds can still fail here: -1e308..1e308 has an infinite edge, and three edges of
  // 1e-110 multiply to 0.
  if (!std::isfinite(extent[0]) || !std::isfinite(extent[1]) || !std::isfinite(extent[2]) ||
      !std::isnormal(volume) || !std::isfinite(volume)) {
    Console_Printf("Error: the box %g..%g x %g..%g x %g..%g has edges %g, %g, %g and the volume %g: "
                   "expected finite edges and a finite volume above 0\n",
                   v[0], v[1], v[2], v[3], v[4], v[5], extent[0], extent[1], extent[2], volume);
    return false;
  }
  // Only the bounds are replaced; the point counts set by Arguments_Parse stay.
  box->x0 = v[0], box->x1 = v[1], box->y0 = v[2], box->y1 = v[3], box->z0 = v[4], box->z1 = v[5];
  return true;
}

static bool positive(double value, const char *name) {
  if (value > 0) return true;
  Console_Printf("Error: %s must be positive, got %g\n", name, value);
  return false;
}

static bool parseSol(char **argv, int first, tBoxArgs *args) {
  static const char *const names[SOL_VALUES] = {"rhoL", "uL", "pL",    "rhoR",
                                                "uR",   "pR", "kappa", "xsplit"};
  double v[SOL_VALUES];
  if (!parseReals(argv, first, SOL_VALUES, names, v)) return false;
  // The velocities v[1] and v[4] and the split v[7] may be zero or negative, so they go unchecked.
  if (!positive(v[0], "rhoL") || !positive(v[2], "pL") || !positive(v[3], "rhoR") ||
      !positive(v[5], "pR")) {
    return false;
  }
  if (!(v[6] > 1)) {
    Console_Printf("Error: kappa must be above 1, got %g\n", v[6]);
    return false;
  }
  args->left = tGasState{v[0], v[1], v[2]};
  args->right = tGasState{v[3], v[4], v[5]};
  args->kappa = v[6];
  args->split = v[7];
  return true;
}

// Parses the option at argv[*at] and moves *at past its values.
static bool parseOption(int argc, char **argv, int *at, tBoxArgs *args, bool *seenBox) {
  const char *name = argv[*at];
  bool isBox = strcmp(name, "-box") == 0, isSol = strcmp(name, "-sol") == 0;
  if (!isBox && !isSol) {
    Console_Printf("Error: unknown option '%s'\n", name);
    return false;
  }
  int values = isBox ? BOX_VALUES : 1 + SOL_VALUES;
  // The box always holds a default, so a repeat needs a flag; for -sol a non-null solName already
  // tells.
  if ((isBox && *seenBox) || (isSol && args->solName)) {
    Console_Printf("Error: option '%s' given twice\n", name);
    return false;
  }
  // With "boxgrid g 5 3 -box 0 1", argc is 7 and *at is 4, which leaves 2 values where 6 are
  // needed.
  if (argc - *at - 1 < values) {
    Console_Printf("Error: option '%s' needs %i values\n", name, values);
    return false;
  }
  int first = *at + 1;
  *at += 1 + values;
  if (isBox) {
    *seenBox = true;
    return parseBox(argv, first, &args->box);
  }
  // The name points into argv and isn't copied, so argv must outlive args.
  args->solName = argv[first];
  return parseSol(argv, first + 1, args);
}

bool Arguments_Parse(int argc, char **argv, tBoxArgs *args) {
  if (argc < 4) return false;
  int n = 0, m = 0;
  if (!parseCount(argv[2], "N", &n) || !parseCount(argv[3], "M", &m)) return false;
  args->gridName = argv[1];
  args->solName = nullptr;
  // Defaults go in before the options are read, so each option just overwrites its part and their
  // order doesn't matter.
  args->box = Lattice_Channel(n, m);
  args->left = args->right = tGasState{1, 0, 1};
  args->kappa = 1.4;
  args->split = 0;
  bool seenBox = false;
  // Each accepted option moves at forward by 7 or 10, so the loop ends.
  for (int at = 4; at < argc;) {
    if (!parseOption(argc, argv, &at, args, &seenBox)) return false;
  }
  return true;
}
