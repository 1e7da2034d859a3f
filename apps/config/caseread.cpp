// Reading of the case file (see casefile.h): the lines into the key table's
// values (casekeys.h), then the case from them, checked whole. Every
// refusal is one line "Error: <file> line <n>: ..." (or "Error: <file>:
// ..." for what no single line says) naming the key and the value seen.
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>

#include "casefile.h"
#include "casekeys.h"
#include "console.h"
#include "filename.h"
#include "forcereport.h"
#include "inputfile.h"
#include "memory.h"
#include "sidenames.h"
#include "sides.h"
#include "token.h"

// Turns a keyed case file into a checked tCase. Case_Read works in two passes over one tReading:
// readLines splits the text, stores the values over the defaults and records the line of each key,
// then makeCase builds the case from those values in a fixed order. The recorded lines let later
// checks tell a written value from a default and name the place in their messages. A refusal
// prints its message and its code travels up, which ends the reading at the first problem.
// Case_IsKeyed recognises such a file beforehand; Case_ForceSpec and Case_SideEntry hand parts of
// a finished case on in other shapes.
enum { LINE_LIMIT = 65536 };  // a longer line is no case file's

namespace {

// State shared by the two passes. The path is kept as a pointer, so its text must outlive the
// reading. The values start from Case_Defaults and do not show whether the file gave them; the map
// of lines answers that.
struct tReading {
  const char *path;
  tCaseValues v;
  std::map<std::string, int> given;  // "section/key arg" -> its line
  // Null until sideNumber meets a side written as a name and can read the grid's side-names file;
  // Case_Read releases it at the end.
  tSideNames *names;
  // Becomes 1 at the first attempt, even when there is no such file, so that the next name does
  // not try to open it again.
  int namesRead;
};

// The separate declaration carries the format attribute, which GCC does not accept on a
// definition: argument 3 is the format and its values start at argument 4, so a mismatched %d or
// %s can be reported at compile time.
int fail(const tReading *r, int line, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// Returns CONFIG_INVALID so that a check can report and leave in one statement. Since line() gives
// 0 for a key that is not in the file, its result can be passed straight in, and the message then
// goes without a line number.
int fail(const tReading *r, int line, const char *fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  // A text beyond 1023 characters is cut, not written past the buffer; a long value or a long list
  // of names can reach that.
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  Console_FreshLine();
  if (line > 0) Console_Printf("Error: %s line %d: %s\n", r->path, line, text);
  else Console_Printf("Error: %s: %s\n", r->path, text);
  return CONFIG_INVALID;
}

std::string trim(const std::string &s) {
  // The carriage return counts as a blank, so a file with CRLF line ends reads like one with LF.
  // For blanks alone a is npos, on which substr would throw, hence the test below.
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The next line without its line end; 0 at the end of the file, -1 for a
// line beyond LINE_LIMIT.
int readLine(FILE *f, std::string *line) {
  line->clear();
  int c;
  while ((c = getc(f)) != EOF && c != '\n') {
    // Tested before the character is stored: 65536 characters and a line end pass, the 65537th
    // character gives -1. The rest of that line stays unread, so the caller has to stop there.
    if (line->size() >= LINE_LIMIT) return -1;
    line->push_back((char)c);
  }
  // A last line without a line end still counts, and the call after it gives 0. An empty line
  // gives 1 with empty text, which keeps it apart from the end of the file.
  return c == EOF && line->empty() ? 0 : 1;
}

int line(const tReading *r, const char *section, const char *key) {
  auto at = r->given.find(std::string(section) + "/" + key);
  return at == r->given.end() ? 0 : at->second;
}

// Tells a written value from a default even where both are the same number.
int given(const tReading *r, const char *section, const char *key) {
  return line(r, section, key) > 0;
}

// "'a', 'b' and 'c'" of the section's keys, or of the sections.
std::string keysOf(const char *section) {
  int n;
  const tCaseKey *k = Case_Keys(&n);
  std::string s;
  for (int i = 0; i < n; i++) {
    if (section && strcmp(k[i].section, section) != 0) continue;
    // Looks at the row before and no further, so a section is named once as long as its rows stand
    // together in the table.
    if (!section && i > 0 && strcmp(k[i].section, k[i - 1].section) == 0) continue;
    s += (s.empty() ? "'" : ", '") + std::string(section ? k[i].key : k[i].section) + "'";
  }
  return s;
}

// One "key = value" line of section.
int takeLine(tReading *r, const std::string &section, const std::string &text, int at) {
  // The first '=' divides the line, so a later one belongs to the value.
  size_t eq = text.find('=');
  if (eq == std::string::npos)
    return fail(r, at, "expected 'key = value', a [section] or a comment, not '%s'", text.c_str());
  std::string left = trim(text.substr(0, eq)), value = trim(text.substr(eq + 1));
  // A side's key has two parts: 'side 1 = wall' gives left 'side 1', key 'side', arg '1' and value
  // 'wall'. For a key of one word blank is npos, and substr(0, npos) is the whole of left.
  size_t blank = left.find_first_of(" \t");
  std::string key = left.substr(0, blank), arg = blank == std::string::npos ? "" : trim(left.substr(blank));
  if (section.empty())
    return fail(r, at, "the key '%s' stands before any section", key.c_str());
  // The row is needed first because its kind decides whether an argument after the key is required
  // or refused.
  const tCaseKey *row = Case_FindKey(section.c_str(), key.c_str());
  if (!row)
    return fail(r, at, "unknown key '%s' in [%s]; its keys are %s", key.c_str(), section.c_str(),
                keysOf(section.c_str()).c_str());
  if (row->kind == KEY_SIDE && arg.empty())
    return fail(r, at, "the key 'side' needs the side's number or name: 'side 1 = ...'");
  if (row->kind != KEY_SIDE && !arg.empty())
    return fail(r, at, "unknown key '%s' in [%s]; its keys are %s", left.c_str(), section.c_str(),
                keysOf(section.c_str()).c_str());
  if (value.empty()) return fail(r, at, "the key '%s' has no value", left.c_str());
  // The argument is part of the id, so 'side 1' and 'side 2' are two keys while a second 'side 1'
  // is refused. One side given by number and again by name passes here and is caught in sides.
  std::string id = section + "/" + key + (arg.empty() ? "" : " " + arg);
  auto before = r->given.find(id);
  if (before != r->given.end())
    return fail(r, at, "the key '%s' in [%s] is given twice, on line %d and line %d", left.c_str(),
                section.c_str(), before->second, at);
  r->given[id] = at;
  std::string why;
  if (!Case_TakeValue(row, arg, value, at, &r->v, &why))
    return fail(r, at, "the key '%s' takes %s, not '%s'", left.c_str(), why.c_str(), value.c_str());
  return CONFIG_OK;
}

int readLines(tReading *r, FILE *f) {
  std::string text, section;
  int status = readLine(f, &text);
  // The header must be the whole first line apart from blanks around it; no comment is cut off
  // here. An empty file (status 0) and an overlong first line (status -1) are refused too, with ''
  // as the text seen.
  if (status <= 0 || trim(text) != CASE_HEADER)
    return fail(r, 1, "expected the line '" CASE_HEADER "', not '%s'",
                status > 0 ? trim(text).c_str() : "");
  for (int at = 2; (status = readLine(f, &text)) != 0; at++) {
    if (status < 0) return fail(r, at, "the line is longer than %d characters", LINE_LIMIT);
    // The text from '#' on is dropped, so a value cannot contain that character: 'mach = 0.8 #
    // cruise' leaves 'mach = 0.8'. Without a '#', find gives npos and the line stays whole.
    text = trim(text.substr(0, text.find('#')));
    if (text.empty()) continue;
    if (text[0] == '[') {
      // A lone '[' is its own last character and fails here, so the substr below has two brackets
      // to take off.
      if (text.back() != ']') return fail(r, at, "expected '[section]', not '%s'", text.c_str());
      section = trim(text.substr(1, text.size() - 2));
      if (!Case_IsSection(section.c_str()))
        return fail(r, at, "unknown section '[%s]'; the sections are %s", section.c_str(),
                    keysOf(nullptr).c_str());
      continue;
    }
    int code = takeLine(r, section, text, at);
    if (code) return code;
  }
  return CONFIG_OK;
}

// ---------------------------------------------------------------------------
// The case from the values.

// The free stream: Mach number, pressure and temperature (direction), or
// density, velocity and pressure.
int freeStream(const tReading *r, tCase *c) {
  const tCaseValues &v = r->v;
  const char *fs = "free stream";
  int mach = given(r, fs, "mach"), temp = given(r, fs, "temperature"), dir = given(r, fs, "direction");
  int rho = given(r, fs, "density"), vel = given(r, fs, "velocity"), p = given(r, fs, "pressure");
  c->freeStream = 0;
  // A case without these keys is legal: makeCase then asks for an initial solution, and the sides
  // and forces that need the state refuse by themselves.
  if (!mach && !temp && !dir && !rho && !vel && !p) return CONFIG_OK;
  // Pressure belongs to both forms, so it takes no part in telling them apart.
  if ((mach || temp || dir) && (rho || vel))
    return fail(r, line(r, fs, rho ? "density" : "velocity"),
                "[free stream] takes mach, pressure and temperature, or density, velocity and "
                "pressure, not both");
  const char *missing = nullptr;
  // Finds the first key that the chosen form lacks; pressure alone leaves the form open, so the
  // text then offers both. A missing direction is not reported: the value already in v is used.
  if (rho || vel) missing = !rho ? "density" : !vel ? "velocity" : !p ? "pressure" : nullptr;
  else if (mach || temp || dir) missing = !mach ? "mach" : !temp ? "temperature" : !p ? "pressure" : nullptr;
  else missing = "mach and temperature, or density and velocity,";
  if (missing) return fail(r, 0, "[free stream] needs the key %s too", missing);
  c->freeStream = 1;
  c->p = v.pressure;
  if (rho) {
    c->rho = v.density;
    for (int i = 0; i < 3; i++) c->velocity[i] = v.velocity[i];
    return CONFIG_OK;
  }
  // The length is divided out below, so the directions 0 0 2 and 0 0 1 give the same velocity.
  double length = sqrt(v.direction[0] * v.direction[0] + v.direction[1] * v.direction[1] +
                       v.direction[2] * v.direction[2]);
  // Written as !(length > 0) so that NaN is refused along with 0; the second test catches squares
  // that overflow.
  if (!(length > 0) || !std::isfinite(length))
    return fail(r, line(r, fs, "direction"), "the key 'direction' needs a direction, not 0 0 0");
  // Ideal gas: p 101325, R 287 and T 300 give rho = 101325 / 86100 = 1.177. With gamma 1.4 the
  // speed of sound is sqrt(120540) = 347.2, so mach 0.5 gives a speed of 173.6.
  c->rho = v.pressure / (v.gasConstant * v.temperature);
  double speed = v.mach * sqrt(v.gamma * v.gasConstant * v.temperature);
  for (int i = 0; i < 3; i++) c->velocity[i] = speed * v.direction[i] / length;
  // Finite inputs can still overflow or vanish in these products, so the results are tested again
  // before the case relies on them.
  if (std::isfinite(c->rho) && c->rho > 0 && std::isfinite(speed)) return CONFIG_OK;
  return fail(r, 0, "the free stream's density p / (R T) = %g is no finite positive number", c->rho);
}

// Viscosity and the conductivity over c_v from one of its three keys.
int transport(const tReading *r, tCase *c) {
  const tCaseValues &v = r->v;
  int pr = given(r, "gas", "prandtl"), k = given(r, "gas", "conductivity"),
      kcv = given(r, "gas", "conductivity_cv");
  // given yields 0 or 1, so the sum counts the keys. When two are there, one of them is a
  // conductivity, so the line named in the message exists.
  if (pr + k + kcv > 1)
    return fail(r, line(r, "gas", kcv ? "conductivity_cv" : "conductivity"),
                "[gas] takes one of prandtl, conductivity and conductivity_cv, not two");
  if (v.viscosityLaw == GAS_SUTHERLAND && given(r, "gas", "viscosity"))
    return fail(r, line(r, "gas", "viscosity"), "[gas] takes viscosity or viscosity_law "
                "sutherland, not both");
  // Under the constant law these keys would have no effect, so they are refused instead of being
  // dropped in silence.
  for (const char *key : {"sutherland_mu", "sutherland_T", "sutherland_S"})
    if (v.viscosityLaw != GAS_SUTHERLAND && given(r, "gas", key))
      return fail(r, line(r, "gas", key), "the key '%s' is a constant of Sutherland's law: give "
                  "[gas] viscosity_law = sutherland as well", key);
  c->rmi = v.viscosity;
  // With c_v = R / (gamma - 1), a conductivity k becomes k (gamma - 1) / R: 0.0287 * 0.4 / 287 =
  // 0.00004. From the Prandtl number it is gamma mu / Pr: 1.4 * 1.8e-5 / 0.72 = 3.5e-5. That last
  // branch also serves a file with none of the three keys.
  if (kcv) c->heatCond = v.conductivityCv;
  else if (k) c->heatCond = v.conductivity * (v.gamma - 1) / v.gasConstant;
  else c->heatCond = v.gamma * v.viscosity / v.prandtl;
  return CONFIG_OK;
}

// A side's number: its number, or its name in the grid's side-names file.
int sideNumber(tReading *r, const std::string &name, int at, int32_t *side) {
  // A whole number is taken as the side's number without a look at the names, so a side whose name
  // is a number cannot be reached by that name.
  if (Token_ToInt(name.c_str(), side)) {
    if (*side >= 1) return CONFIG_OK;
    return fail(r, at, "side %d: side numbers start at 1", *side);
  }
  std::string names = SideNames_PathOf(r->v.grid.c_str());
  if (!r->namesRead) {
    // Set before the open, so the attempt is made once whatever its outcome. A missing file is no
    // error yet: the test of r->names below reports it together with the name that needed it.
    r->namesRead = 1;
    FILE *f = InputFile_Open(names.c_str());
    if (f) {
      r->names = SideNames_Read(f, names.c_str());
      InputFile_Close(f);
      if (!r->names) return fail(r, at, "the side-names file '%s' cannot be read", names.c_str());
    }
  }
  if (!r->names)
    return fail(r, at, "the side '%s' is no number, and the grid has no side-names file '%s' "
                "(gmshimport writes it)", name.c_str(), names.c_str());
  *side = SideNames_Side(r->names, name.c_str());
  // 0 cannot be a side number, so it serves as the sign that the name is not in the file.
  if (*side) return CONFIG_OK;
  std::string known;
  for (int32_t i = 0; i < r->names->n; i++)
    known += std::string(i ? ", '" : "'") + r->names->names[i].name + "'";
  return fail(r, at, "no side is called '%s' in '%s'; its names are %s", name.c_str(),
              names.c_str(), known.c_str());
}

std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  size_t at = 0;
  // After the last word end is npos; a search from there finds nothing and the loop stops. Runs of
  // blanks are skipped, so no empty words arise.
  while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
    size_t end = text.find_first_of(" \t", at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return out;
}

// The numbers w[from..] into to (n of them), each finite and, where
// positive, above 0; 0 when one is not.
bool numbers(const std::vector<std::string> &w, size_t from, size_t n, double *to, bool positive) {
  // The words from to from + n - 1 must exist, so the callers test the word count first. After a
  // refusal the target may already hold some of the values.
  for (size_t i = 0; i < n; i++)
    if (!Token_ToReal(w[from + i].c_str(), &to[i]) || !std::isfinite(to[i]) ||
        (positive && !(to[i] > 0)))
      return false;
  return true;
}

// What a wall's or far field's word takes after it (the temperatures in
// kelvin, made p / rho = R T; a heat flux in W/m^2; velocities in m/s), its
// use when the words do not fit: CONFIG_OK, or CONFIG_INVALID after the
// message.
int wallValue(const tReading *r, const tCaseValues::tSide &s, const std::vector<std::string> &w,
              const tCase *c, tCaseSide *out) {
  double R = r->v.gasConstant;
  // Counts the kind's own word too: 'isothermal 300' has n = 2, a moving wall has 4 or 5 and a far
  // field 1 or 6.
  size_t n = w.size();
  const char *use = nullptr;
  if (out->kind == SIDE_ISOTHERMAL) {
    // With R 287, a wall at 300 K is stored as 86100.
    if (n == 2 && numbers(w, 1, 1, &out->T, true)) out->T *= R;
    else use = "'isothermal' and the wall's temperature T in K";
  } else if (out->kind == SIDE_MOVING) {
    // The velocity goes to state[1] to state[3], the places it has in an inlet's state too, so
    // Case_SideEntry can treat the kinds alike.
    if ((n == 4 || n == 5) && numbers(w, 1, 3, out->state + 1, false) &&
        (n == 4 || numbers(w, 4, 1, &out->T, true)))
      out->T *= R;
    else use = "'moving' and the wall's velocity v1 v2 v3 in m/s, optionally its temperature T in K "
               "(none: adiabatic)";
  } else if (out->kind == SIDE_HEATFLUX) {
    if (!(n == 2 && numbers(w, 1, 1, &out->q, false)))
      use = "'heatflux' and the heat flux q into the gas in W/m^2";
  } else if (out->kind == SIDE_FARFIELD) {
    if (n == 1) {
      // Relies on freeStream having run before, which makeCase sees to. An inlet or outlet without
      // numbers takes the same state in sideValue.
      if (!c->freeStream)
        return fail(r, s.line, "the side '%s' takes the free stream's state, and the case gives no "
                    "[free stream]", s.name.c_str());
      double fs[5] = {c->rho, c->velocity[0], c->velocity[1], c->velocity[2], c->p};
      memcpy(out->state, fs, sizeof fs);
    } else if (!(n == 6 && numbers(w, 1, 5, out->state, false) && out->state[0] > 0 &&
                 out->state[4] > 0)) {
      use = "'farfield' and optionally its state rho v1 v2 v3 p (none: the free stream's), rho "
            "and p above 0";
    }
  } else if (n != 1) {
    return fail(r, s.line, "the key 'side %s' takes no more after '%s', not '%s'", s.name.c_str(),
                w[0].c_str(), s.value.c_str());
  }
  if (!use) return CONFIG_OK;
  return fail(r, s.line, "the key 'side %s' takes %s, not '%s'", s.name.c_str(), use, s.value.c_str());
}

// "kind [mode] [rho v1 v2 v3 p]" of one side, or a wall's or far field's
// kind and values.
int sideValue(const tReading *r, const tCaseValues::tSide &s, const tCase *c, tCaseSide *out) {
  // takeLine refuses an empty value, so there is a first word to look at.
  std::vector<std::string> w = words(s.value);
  const char *use = "'wall', 'symmetry', 'isothermal', 'moving', 'heatflux', 'farfield', or "
                    "'inlet' or 'outlet' with 'fixed' or 'physical' and optionally rho v1 v2 v3 p";
  uint8_t stateless = 1;
  // 'wall' is handled here because the table behind Config_SideKindOfWord has no row for it;
  // stateless then keeps its 1.
  if (w[0] == "wall") out->kind = CASE_WALL;
  else if (!Config_SideKindOfWord(w[0].c_str(), &out->kind, &stateless))
    return fail(r, s.line, "the key 'side %s' takes %s, not '%s'", s.name.c_str(), use, s.value.c_str());
  out->fixed = 0;
  if (stateless) {
    if (out->kind == CASE_WALL && w.size() != 1)
      return fail(r, s.line, "the key 'side %s' takes no more after '%s', not '%s'", s.name.c_str(),
                  w[0].c_str(), s.value.c_str());
    return out->kind == CASE_WALL ? CONFIG_OK : wallValue(r, s, w, c, out);
  }
  // Either kind and mode (2 words) or kind, mode and five numbers (7 words), as in 'inlet fixed
  // 1.2 100 0 0 101325'. The size is tested first so that w[1] exists.
  if (w.size() < 2 || !Config_SideModeOfWord(w[1].c_str(), &out->fixed) ||
      (w.size() != 2 && w.size() != 7))
    return fail(r, s.line, "the key 'side %s' takes %s, not '%s'", s.name.c_str(), use, s.value.c_str());
  if (w.size() == 2) {
    if (!c->freeStream)
      return fail(r, s.line, "the side '%s' takes the free stream's state, and the case gives no "
                  "[free stream]", s.name.c_str());
    double fs[5] = {c->rho, c->velocity[0], c->velocity[1], c->velocity[2], c->p};
    memcpy(out->state, fs, sizeof fs);
    return CONFIG_OK;
  }
  // Taken one at a time so that the message can name the value: w[2] is rho, w[3] to w[5] are the
  // velocity and w[6] is p.
  for (int i = 0; i < 5; i++)
    if (!Token_ToReal(w[2 + i].c_str(), &out->state[i]) || !std::isfinite(out->state[i]))
      return fail(r, s.line, "the key 'side %s' takes a number for its %s, not '%s'",
                  s.name.c_str(), i == 0 ? "rho" : i == 4 ? "p" : "velocity", w[2 + i].c_str());
  return CONFIG_OK;
}

int sides(tReading *r, tCase *c) {
  std::map<int32_t, int> seen;
  for (const tCaseValues::tSide &s : r->v.sides) {
    tCaseSide side;
    side.name = s.name;
    side.line = s.line;
    int code = sideNumber(r, s.name, s.line, &side.side);
    if (!code) code = sideValue(r, s, c, &side);
    if (code) return code;
    // Compares numbers, not spellings: 'side 1' and a name that stands for side 1 have different
    // ids in takeLine and meet here.
    if (seen.count(side.side))
      return fail(r, s.line, "the side '%s' is side %d, which line %d names too", s.name.c_str(),
                  side.side, seen[side.side]);
    seen[side.side] = s.line;
    // The phrase is null for a kind that both physics have. The test below reads options.physics,
    // so run has to come before sides.
    const char *phrase = side.kind == CASE_WALL ? nullptr : Config_SideKindPhrase(side.kind);
    if (phrase && c->options.physics == CONFIG_LEGACY)
      return fail(r, s.line, "the side '%s' is %s, which the physics 'legacy' does not have",
                  s.name.c_str(), phrase);
    c->sides.push_back(side);
  }
  return CONFIG_OK;
}

// The run's stops and options.
int run(const tReading *r, tCase *c) {
  const tCaseValues &v = r->v;
  c->integrator = v.integrator;
  // Resets the whole record, the given bits included, so it must precede the assignments and
  // Config_MarkGiven.
  Config_DefaultOptions(&c->options);
  c->options.physics = v.physics;
  // 0 stands for a file without the key. The value in v is the order less one, so 1 there becomes
  // order 2.
  c->options.order = given(r, "run", "order") ? (uint8_t)(v.order + 1) : 0;
  if (c->options.order && c->options.physics == CONFIG_LEGACY)
    return fail(r, line(r, "run", "order"), "the key 'order' belongs to the physics 'sound', not "
                "to 'legacy'");
  if (c->options.order == 2 && c->integrator == CONFIG_EULER)
    return fail(r, line(r, "run", "order"), "order 2 needs the integrator 'ec' or 'rk4', not "
                "'euler': one Euler step of linear face states is unstable where the flow is smooth");
  c->options.localSteps = v.timestep;
  c->options.limiter = v.limiter;
  c->options.limiterK = v.limiterK;
  c->options.freeze = v.freeze;
  c->options.hybrid = v.flux;
  c->options.implicitStep = v.acceleration;
  c->options.implicitCfl = v.implicitCfl;
  if (given(r, "run", "viscous")) c->options.viscous = (uint8_t)(v.viscous + 1);
  if (c->options.viscous && c->options.physics == CONFIG_LEGACY)
    return fail(r, line(r, "run", "viscous"), "the key 'viscous' belongs to the physics 'sound', "
                "not to 'legacy'");
  // Config_CheckScheme goes by these marks, not by the values: without them a limiter_k under the
  // first order would pass unnoticed.
  for (const char *key : {"timestep", "limiter", "limiter_k", "freeze", "flux", "acceleration",
                          "implicit_cfl"})
    if (given(r, "run", key)) Config_MarkGiven(&c->options, key);
  // Sutherland's law: the sound physics' gas law, in p / rho of the gas
  // (T_ref and S times R), the conductivity from the Prandtl number unless
  // [gas] gives one.
  if (v.viscosityLaw == GAS_SUTHERLAND) {
    if (c->options.physics == CONFIG_LEGACY)
      return fail(r, line(r, "gas", "viscosity_law"), "the key 'viscosity_law' belongs to the "
                  "physics 'sound', not to 'legacy'");
    double R = v.gasConstant;
    // A Prandtl number of 0 in the gas law leaves the conductivity from transport in force. The
    // scaling by R turns a T_ref of 273.15 K with R 287 into 78394.05.
    int pr = !given(r, "gas", "conductivity") && !given(r, "gas", "conductivity_cv");
    c->options.gas = tGasLaw{GAS_SUTHERLAND, v.sutherlandMu, R * v.sutherlandT, R * v.sutherlandS,
                             pr ? v.prandtl : 0.0};
  }
  // A flag of 1 or 0 that goes in as rmi: Config_CheckScheme does no more than compare that
  // argument with 0.
  double viscous = v.viscosity > 0 || v.conductivity > 0 || v.conductivityCv > 0 ||
                   v.viscosityLaw == GAS_SUTHERLAND;  // any at all
  if (Config_CheckScheme(&c->options, viscous, 0))
    return fail(r, 0, "the options of [run] above do not fit the run");
  c->cfl = v.cfl;
  c->timeStop = v.stopTime;
  c->lInfStop = v.residual;
  c->snapStep = v.snapshotEvery;
  c->maxSteps = v.steps;
  c->residualDrop = v.residualDrop;
  // A negative time or residual and a step count of 0 mean that the stop is not set.
  if (c->timeStop < 0 && c->lInfStop < 0 && !c->maxSteps && !(c->residualDrop > 0))
    return fail(r, 0, "the case has no stop: give [run] stop_time, steps, residual or "
                "residual_drop");
  // A stop time of 1 with a snapshot every 1e-6 would make 1000000 of them. The first two tests
  // keep a step of 0 and an unset stop time out of the division.
  if (c->snapStep > 0 && c->timeStop >= 0 && c->timeStop / c->snapStep > 100000)
    return fail(r, line(r, "run", "snapshot_every"), "the key 'snapshot_every' would write %g "
                "snapshots up to the stop time: at most 100000 are allowed",
                c->timeStop / c->snapStep);
  c->progressSteps = v.progressSteps;
  c->progressSeconds = v.progressSeconds;
  return CONFIG_OK;
}

// The forces' sides and their reference.
int forces(tReading *r, tCase *c) {
  const tCaseValues &v = r->v;
  const char *f = "forces";
  // Without sides no forces are computed, so another key of the section would have no effect; the
  // first one found is refused.
  if (v.forceSides.empty()) {
    int n;
    const tCaseKey *k = Case_Keys(&n);
    for (int i = 0; i < n; i++)
      if (strcmp(k[i].section, f) == 0 && given(r, f, k[i].key))
        return fail(r, line(r, f, k[i].key), "the key '%s' of [forces] needs the key 'sides' there",
                    k[i].key);
    return CONFIG_OK;
  }
  int at = line(r, f, "sides");
  for (const std::string &name : v.forceSides) {
    int32_t side;
    int code = sideNumber(r, name, at, &side);
    if (code) return code;
    c->forceSides.push_back(side);
  }
  double speed2 = c->velocity[0] * c->velocity[0] + c->velocity[1] * c->velocity[1] +
                  c->velocity[2] * c->velocity[2];
  if (!c->freeStream || !(speed2 > 0))
    return fail(r, at, "the force coefficients need a moving free stream ([free stream])");
  const double *l = v.liftDirection, *u = c->velocity;
  // Takes the part along the flow out of the lift direction: l = (1, 1, 0) and u = (100, 0, 0)
  // give along = 0.01, normal = (0, 1, 0) and n2 = 1. Division by speed2 is why a stream at rest
  // is refused above.
  double along = (l[0] * u[0] + l[1] * u[1] + l[2] * u[2]) / speed2, normal[3], n2 = 0;
  for (int i = 0; i < 3; i++) normal[i] = l[i] - along * u[i], n2 += normal[i] * normal[i];
  // What is left must exceed 1e-12 of the length of l, or the normal would be little more than
  // rounding error. A lift direction of 0 0 0 and a NaN fail here too.
  if (!(n2 > 1e-24 * (l[0] * l[0] + l[1] * l[1] + l[2] * l[2])) || !(n2 > 0))
    return fail(r, line(r, f, "lift_direction"), "the lift direction must not lie along the flow");
  for (int i = 0; i < 3; i++) c->liftDirection[i] = normal[i] / sqrt(n2), c->refPoint[i] = v.refPoint[i];
  c->refArea = v.refArea;
  c->refLength = v.refLength;
  c->forceEvery = v.forceEvery;
  c->forceHistory = v.history.empty() ? FileName_ReplaceExtension(c->path, "") + "_forces.csv"
                                      : v.history;
  return CONFIG_OK;
}

// An output path: the key's value, "-" for "none", or the case's stem with
// ending when the key is not given.
std::string output(const std::string &value, const std::string &path, const char *ending) {
  if (value == "none" || value == "-") return "-";
  return value.empty() ? FileName_ReplaceExtension(path, ending) : value;
}

int makeCase(tReading *r, tCase *c) {
  const tCaseValues &v = r->v;
  for (const char *key : {"grid", "dual"})
    if (!given(r, "files", key))
      return fail(r, 0, "the key '%s' of [files] is missing: %s", key,
                  Case_FindKey("files", key)->doc);
  c->grid = v.grid;
  c->dual = v.dual;
  c->removeOuter = v.removeOuter;
  c->kappa = v.gamma;
  c->gammaGiven = (uint8_t)given(r, "gas", "gamma");
  c->initialSolution = v.initialSolution;
  c->solution = output(v.solution, c->path, ".sol");
  c->convergence = output(v.convergence, c->path, ".conv");
  c->statistics = output(v.statistics, c->path, ".stat");
  // output turns 'none' into '-', so this one test refuses both spellings.
  if (c->solution == "-") return fail(r, line(r, "files", "solution"), "the key 'solution' needs a file");
  // The order matters: freeStream fills the state that sides and forces use, and run sets
  // options.physics, which sides checks. After a refusal the later steps are skipped.
  int code = freeStream(r, c);
  if (!code && !c->freeStream && c->initialSolution.empty())
    code = fail(r, 0, "the case has no initial state: give the [free stream] or an [initial] "
                "solution");
  if (!code) code = transport(r, c);
  if (!code) code = run(r, c);
  if (!code) code = sides(r, c);
  if (!code) code = forces(r, c);
  return code;
}

}  // namespace

// Compares the first 14 bytes with the mark and gives the stream back at its start. A match is no
// proof of a valid file: readLines still tests the whole header line.
int Case_IsKeyed(FILE **file) {
  static const char mark[] = "flowchain case";
  char head[sizeof mark];
  size_t n = fread(head, 1, sizeof mark - 1, *file);
  // A file shorter than the mark ends the string early and so compares unequal.
  head[n] = '\0';
  int keyed = strcmp(head, mark) == 0;
  // On a regular file the rewind succeeds and nothing more is needed. Where it fails, the bytes
  // already taken would be lost to the next reader.
  if (fseek(*file, 0, SEEK_SET) == 0) return keyed;
  // A pipe: the positional reader gets the bytes read so far and the rest.
  std::string all(head, n);
  for (int c; (c = getc(*file)) != EOF;) all.push_back((char)c);
  char *copy = (char *)malloc(all.size() + 1);  // lives as long as the stream
  if (!copy) return keyed;
  memcpy(copy, all.data(), all.size() + 1);
  // The stream reads from copy itself, so copy must not be freed while it is open. The caller's
  // pointer is replaced below; an older copy of it is closed by then.
  FILE *again = fmemopen(copy, all.size(), "rb");
  if (again) {
    InputFile_Close(*file);
    *file = again;
  }
  return keyed;
}

// Gives CONFIG_FILE when the file cannot be opened and CONFIG_INVALID after a refusal; c may then
// be partly filled and is not to be used.
int Case_Read(const char *path, tCase *c) {
  *c = tCase();
  // Set first because makeCase derives the default names of the output files from it.
  c->path = path;
  tReading r;
  r.path = path;
  r.names = nullptr;
  r.namesRead = 0;
  Case_Defaults(&r.v);
  FILE *f = InputFile_Open(path);
  if (!f) {
    Console_Printf("Error: Can't open file '%s'\n", path);
    return CONFIG_FILE;
  }
  int code = readLines(&r, f);
  InputFile_Close(f);
  if (!code) code = makeCase(&r, c);
  // The names are read on demand, so the path is set just for a case that wrote a side by name.
  if (r.names) c->sideNamesPath = SideNames_PathOf(c->grid.c_str());
  SideNames_Free(r.names);
  return code;
}

// A null result has two meanings, told apart by noMemory: 0 for a case without force sides, 1 for
// failed memory.
tForceSpec *Case_ForceSpec(const tCase *c, int *noMemory) {
  *noMemory = 0;
  if (c->forceSides.empty()) return nullptr;
  int32_t most = 0;
  for (int32_t side : c->forceSides) most = side > most ? side : most;
  tForceSpec *f = (tForceSpec *)Memory_Get(sizeof(tForceSpec));
  // Indexed by the side number itself, hence one byte more than the largest: sides 2 and 5 give 6
  // bytes with [2] and [5] set. A side listed twice just sets its byte again.
  uint8_t *wanted = (uint8_t *)Memory_Get((size_t)most + 1);
  if (!f || !wanted) {
    *noMemory = 1;
    return nullptr;
  }
  memset(wanted, 0, (size_t)most + 1);
  for (int32_t side : c->forceSides) wanted[side] = 1;
  *f = {wanted, most, c->rmi, c->options.gas, c->rho, {c->velocity[0], c->velocity[1], c->velocity[2]}, c->refArea,
        c->refLength, {c->refPoint[0], c->refPoint[1], c->refPoint[2]},
        {c->liftDirection[0], c->liftDirection[1], c->liftDirection[2]}};
  return f;
}

tSideEntry Case_SideEntry(const tCaseSide &side) {
  // Filled by position, so the order must follow the fields of tSideEntry. The null at the end is
  // the link to a next entry.
  tSideEntry e = {side.side,     side.kind,     side.fixed,    side.state[0], side.state[1],
                  side.state[2], side.state[3], side.state[4], side.T,        side.q,
                  nullptr};
  return e;
}
