// The side-names file (see sidenames.h). Lines are read whole into a
// buffer of a few hundred bytes (a longer line is refused, never cut); the
// table grows by doubling.
#include "sidenames.h"

#include <cstdlib>
#include <cstring>

#include "console.h"
#include "filename.h"
#include "memory.h"

// Holds a side number of up to 6 digits, a name of 200 characters, a line end and some spare
// blanks; fgets keeps one byte of the 224 for the terminator.
enum { LINE_MAX_BYTES = SIDENAMES_NAME_MAX + 24 };

std::string SideNames_PathOf(const char *gridPath) {
  return FileName_ReplaceExtension(gridPath ? gridPath : "", ".sides");
}

int SideNames_Write(FILE *file, const int32_t *sides, const char *const *names, int32_t n) {
  int ok = fprintf(file, "%s\n", SIDENAMES_HEADER) > 0;
  for (int32_t i = 0; i < n && ok; i++) ok = fprintf(file, "%d %s\n", sides[i], names[i]) > 0;
  return ok;
}

// The carriage return counts as a blank, so a file with CRLF line ends reads like one with plain
// ones.
static int isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line without its line end and the blanks at its ends; 0 at the end
// of the file, -1 for a line longer than the buffer.
static int readLine(FILE *file, char *line) {
  if (!fgets(line, LINE_MAX_BYTES, file)) return 0;
  size_t n = strlen(line);
  // A full buffer (223 characters) without a line end means the rest of the line is still in the
  // stream, where the next call would take it for a line of its own.
  if (n == LINE_MAX_BYTES - 1 && line[n - 1] != '\n' && !feof(file)) return -1;
  while (n > 0 && isBlank(line[n - 1])) line[--n] = '\0';
  size_t lead = strspn(line, " \t");
  // Source and target overlap, hence memmove; the + 1 takes the terminator along.
  memmove(line, line + lead, n - lead + 1);
  return 1;
}

static tSideNames *refuse(tSideNames *names, const char *path, int line, const char *what,
                          const char *text) {
  Console_Error("SideNames_Read", "%s line %d: %s, not '%s'", path, line, what, text);
  SideNames_Free(names);
  return nullptr;
}

// Adds side and name at the end; 0 when memory runs out.
static int add(tSideNames *t, int32_t *capacity, int32_t side, const char *name) {
  // Capacity runs 0, 8, 16, 32; the old array is let go only after its entries are copied, so a
  // failed allocation leaves the table whole for the caller to free.
  if (t->n == *capacity) {
    int32_t more = *capacity ? 2 * *capacity : 8;
    tSideName *grown = (tSideName *)Memory_Get(more * sizeof(tSideName));
    if (!grown) return 0;
    if (t->n) memcpy(grown, t->names, t->n * sizeof(tSideName));
    Memory_Free(t->names);
    t->names = grown;
    *capacity = more;
  }
  size_t length = strlen(name);
  char *copy = (char *)Memory_Get(length + 1);
  if (!copy) return 0;
  memcpy(copy, name, length + 1);
  // Counted only once its name is copied, so SideNames_Free never meets an entry without one.
  t->names[t->n++] = {side, copy};
  return 1;
}

tSideNames *SideNames_Read(FILE *file, const char *path) {
  tSideNames *t = (tSideNames *)Memory_Get(sizeof(tSideNames));
  if (!t) return nullptr;
  // Both fields must be set before the first refuse, which frees through them.
  t->names = nullptr;
  t->n = 0;
  char line[LINE_MAX_BYTES];
  int status = readLine(file, line);
  if (status <= 0 || strcmp(line, SIDENAMES_HEADER) != 0)
    return refuse(t, path, 1, "expected the line '" SIDENAMES_HEADER "'", status > 0 ? line : "");
  int32_t capacity = 0;
  for (int at = 2; (status = readLine(file, line)) != 0; at++) {
    if (status < 0) return refuse(t, path, at, "expected a line of at most 200 characters", "...");
    if (!line[0]) continue;
    char *end = nullptr;
    long side = strtol(line, &end, 10);
    const char *name = end + strspn(end, " \t");
    // name == end catches a number with no blank after it, such as "3inlet". The range is tested
    // on the long, before the cast to int32_t, so a number too large for strtol is refused too.
    if (end == line || name == end || !*name || side < 1 || side > SIDENAMES_LARGEST)
      return refuse(t, path, at, "expected a side number from 1 to 100000 and its name", line);
    // The last entry has the largest number so far, so this one comparison also rules out repeats.
    if (t->n > 0 && side <= t->names[t->n - 1].side)
      return refuse(t, path, at, "expected the sides in ascending order, each once", line);
    // 0 can stand for "not found" because accepted sides start at 1.
    if (SideNames_Side(t, name))
      return refuse(t, path, at, "expected each name once", line);
    if (!add(t, &capacity, (int32_t)side, name)) {
      SideNames_Free(t);
      return nullptr;
    }
  }
  return t;
}

void SideNames_Free(tSideNames *t) {
  if (!t) return;
  for (int32_t i = 0; i < t->n; i++) Memory_Free(t->names[i].name);
  Memory_Free(t->names);
  Memory_Free(t);
}

const char *SideNames_Name(const tSideNames *t, int32_t side) {
  for (int32_t i = 0; t && i < t->n; i++)
    if (t->names[i].side == side) return t->names[i].name;
  return nullptr;
}

int32_t SideNames_Side(const tSideNames *t, const char *name) {
  for (int32_t i = 0; t && i < t->n; i++)
    if (strcmp(t->names[i].name, name) == 0) return t->names[i].side;
  return 0;
}
