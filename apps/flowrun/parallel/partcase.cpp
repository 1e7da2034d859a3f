// The inputs of a case (see partcase.h). Reals are written with 17
// significant digits, so a value compares equal exactly when its bits do.
#include "partcase.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

// Turns the run settings into an ordered list of key, value and path entries that can be compared
// as plain text. PartCase_Inputs walks the settings in a fixed order, fileInput has the caller's
// hash function supply a file's size and checksum, and sideText writes one side entry. The first
// file that cannot be read ends the walk.
static std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

static std::string format(const char *pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// The path stays out of the value, which depends on the size, the checksum and the prefix alone.
static int fileInput(const char *key, const char *path, tPartCase_Hash hash, void *context,
                     std::vector<tPartInput> *inputs, const char *prefix = "") {
  uint64_t size, sum;
  if (!hash(context, path, &size, &sum)) return 0;
  inputs->push_back(tPartInput{key, format("%s%" PRIu64 " %016" PRIx64, prefix, size, sum), path});
  return 1;
}

// A wall's temperature and heat flux follow the state of the kinds that
// have them (the other kinds' text is as it always was).
static std::string sideText(const tSideEntry *e) {
  std::string text = format("%d %d %d %.17g %.17g %.17g %.17g %.17g", (int)e->side, (int)e->kind,
                            (int)e->fixed, e->rho, e->v1, e->v2, e->v3, e->p);
  // For a kind outside these three, T and q are left out, so changing them alone leaves the text
  // equal.
  if (e->kind == SIDE_ISOTHERMAL || e->kind == SIDE_MOVING || e->kind == SIDE_HEATFLUX)
    text += format(" %.17g %.17g", e->T, e->q);
  return text;
}

int PartCase_Inputs(const tRunSettings *s, tPartCase_Hash hash, void *context,
                    std::vector<tPartInput> *inputs, const char **unread) {
  inputs->clear();
  *unread = s->gridPath;
  // The path is noted before each attempt, so on failure *unread already names the file.
  if (!fileInput("grid", s->gridPath, hash, context, inputs)) return 0;
  *unread = s->dmshPath;
  if (!fileInput("dmsh", s->dmshPath, hash, context, inputs)) return 0;
  inputs->push_back(tPartInput{"outer", format("%d", (int)s->removeOuter), ""});
  // The words inline and file open the two forms of the state, so one never equals the other.
  if (s->inlineState) {
    inputs->push_back(tPartInput{
        "state",
        format("inline %.17g %.17g %.17g %.17g %.17g %.17g", s->initRho, s->initV1, s->initV2,
               s->initV3, s->initP, s->initKappa),
        ""});
  } else {
    *unread = s->solPath;
    if (!fileInput("state", s->solPath, hash, context, inputs, "file ")) return 0;
  }
  inputs->push_back(tPartInput{"coefficients", format("%.17g %.17g", s->rmi, s->heatCond), ""});
  int sides = 0;
  for (const tSideEntry *e = s->sideEntries; e; e = e->next) sides++;
  inputs->push_back(tPartInput{"sides", format("%d", sides), ""});
  // Entries follow the list's order, so reordering the sides changes the lines.
  for (const tSideEntry *e = s->sideEntries; e; e = e->next)
    inputs->push_back(tPartInput{"side", sideText(e), ""});
  inputs->push_back(tPartInput{
      "options", format("%d %d", (int)s->options.physics, (int)s->options.order), ""});
  *unread = nullptr;
  return 1;
}
