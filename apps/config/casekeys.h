// The key table of the case file (casefile.h): one row per key, with its
// section, name, unit, default (as the guide shows it), the kind of its
// value and where the value goes, and the text that documents it. The
// reading (caseread.cpp) finds a line's row here and hands its value to
// the row's kind; the values land in a tCaseValues, as given, and the
// reading derives the case from them once the whole file is read.
//
// A new key is a row here; a new kind of value (the Sutherland constants
// of the gas law are plain numbers: rows; a side kind with a temperature is a
// row of config.cpp's side-kind table and the side reader takes its values
// from there) is a case of Case_TakeValue.
#ifndef CONFIG_CASEKEYS_H
#define CONFIG_CASEKEYS_H

#include <cstdint>
#include <string>
#include <vector>

enum { KEY_REAL, KEY_WHOLE, KEY_VECTOR, KEY_TEXT, KEY_WORD, KEY_SIDE, KEY_LIST };

// What the lines say, as written, defaults first.
struct tCaseValues {
  std::string grid, dual, solution, convergence, statistics, initialSolution, history;
  uint8_t removeOuter, physics, order, integrator;
  uint8_t timestep, limiter, flux, acceleration;  // the scheme's words (config.h's indices)
  uint8_t viscous;             // the viscous step's word: 0 explicit, 1 implicit
  double limiterK, freeze, implicitCfl;
  double gamma, gasConstant, viscosity, prandtl, conductivityCv, conductivity;
  uint8_t viscosityLaw;  // GAS_CONSTANT or GAS_SUTHERLAND
  double sutherlandMu, sutherlandT, sutherlandS;  // Pa s, K, K
  double mach, direction[3], pressure, temperature, density, velocity[3];
  double cfl, stopTime, residual, residualDrop, snapshotEvery, progressSeconds;
  int32_t steps, progressSteps, forceEvery;
  double refArea, refLength, refPoint[3], liftDirection[3];
  std::vector<std::string> forceSides;
  struct tSide {
    std::string name, value;
    int line;
  };
  std::vector<tSide> sides;
};

struct tCaseKey {
  const char *section;  // without its brackets
  const char *key;
  const char *unit;     // "" for none
  const char *fallback; // the default as the guide shows it ("required", "none", ...)
  const char *doc;      // what it is
  uint8_t kind;
  double lo, hi;        // a number's range (KEY_REAL, KEY_WHOLE, KEY_VECTOR's parts)
  uint8_t loOpen, hiOpen;  // 1: the bound itself is outside
  double tCaseValues::*real;
  int32_t tCaseValues::*whole;
  double (tCaseValues::*vector)[3];
  std::string tCaseValues::*text;
  uint8_t tCaseValues::*word;
  const char *const *words;  // KEY_WORD: its words, ended by none; the value is the index
};

// The rows, in the order the guide lists them; n rows.
const tCaseKey *Case_Keys(int *n);
// The defaults of every key into *v.
void Case_Defaults(tCaseValues *v);
// The row of key in section, or none.
const tCaseKey *Case_FindKey(const char *section, const char *key);
// 1 when a section of that name has keys.
int Case_IsSection(const char *section);
// Takes value for the row into *v: 1, or 0 with *why saying what the
// value must be ("a number above 0", "'legacy' or 'sound'"); line is the
// value's line (for side keys, whose argument is arg).
int Case_TakeValue(const tCaseKey *row, const std::string &arg, const std::string &value, int line,
                   tCaseValues *v, std::string *why);

#endif
