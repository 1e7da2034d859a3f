/*
 * Splits a text file into lines inside one fixed buffer and parses the words of a line through
 * small cursors. Line_Next ends each line in place, so its text, and a cursor on it, hold only
 * until the next call. Once reading has failed, further calls return false without another
 * message. The integer and real parsers move the cursor only on success, so a refused word can
 * still be tried another way.
 */
#include "linereader.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "memory.h"

bool Line_Open(tLineReader *r, FILE *file, const char *name) {
  r->file = file;
  r->name = name;
  r->buffer = static_cast<char *>(Memory_Get(LINE_BUFFER + 1));
  r->start = r->end = 0;
  r->atEof = 0;
  r->failed = 0;
  r->line = 0;
  r->text = nullptr;
  return r->buffer != nullptr;
}

void Line_Close(tLineReader *r) {
  if (!r) return;
  Memory_Free(r->buffer);
  r->buffer = nullptr;
}

// Moves the unread tail to the front and fills the rest from the file.
static void refill(tLineReader *r) {
  size_t left = r->end - r->start;
  // Source and destination can overlap, hence memmove.
  memmove(r->buffer, r->buffer + r->start, left);
  r->start = 0;
  r->end = left;
  size_t got = fread(r->buffer + left, 1, LINE_BUFFER - left, r->file);
  r->end += got;
  // A short read means end of file or an error; Line_Next tells them apart with ferror once the
  // buffered data is used up.
  if (got < LINE_BUFFER - left) r->atEof = 1;
}

// Ends the line at buffer[stop] (a line feed or the end of the data).
static void takeLine(tLineReader *r, size_t stop) {
  char *text = r->buffer + r->start;
  size_t length = stop - r->start;
  // Steps over the line feed, but a last line without one ends at the end of the data, where there
  // is nothing to step over.
  r->start = stop < r->end ? stop + 1 : stop;
  while (length > 0 &&
         (text[length - 1] == '\r' || text[length - 1] == ' ' || text[length - 1] == '\t')) {
    length--;  // line ends and trailing blanks
  }
  text[length] = '\0';
  r->text = text;
  r->line++;
}

static bool failWith(tLineReader *r, const char *what) {
  r->failed = 1;
  // The faulty line was not taken and so not yet counted; Line_Fail, in contrast, reports the line
  // taken last.
  r->line++;
  Console_FreshLine();
  Console_Printf("Error: %s line %li: %s\n", r->name, r->line, what);
  return false;
}

bool Line_Next(tLineReader *r) {
  if (r->failed || !r->buffer) return false;
  for (;;) {
    char *from = r->buffer + r->start;
    size_t avail = r->end - r->start;
    char *feed = static_cast<char *>(memchr(from, '\n', avail));
    if (feed || (r->atEof && avail > 0)) {
      size_t stop = feed ? static_cast<size_t>(feed - r->buffer) : r->end;
      // A zero byte would end the C string early and silently hide the rest of the line.
      if (memchr(from, '\0', stop - r->start)) return failWith(r, "binary data in a text file");
      takeLine(r, stop);
      return true;
    }
    if (r->atEof) return ferror(r->file) ? failWith(r, "read error") : false;
    // With the buffer full and no line feed in it, refill would have no room to read into and the
    // loop would not end.
    if (avail == LINE_BUFFER) return failWith(r, "line longer than 1 MiB");
    refill(r);
  }
}

void Line_Fail(const tLineReader *r, const char *fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  Console_FreshLine();
  Console_Printf("Error: %s line %li: %s\n", r->name, r->line, text);
}

tCursor Cursor_Start(const tLineReader *r) { return tCursor{r->text ? r->text : ""}; }

static const char *skipBlanks(const char *p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

static bool isEnd(char c) { return c == '\0' || c == ' ' || c == '\t'; }

bool Cursor_Int(tCursor *c, int64_t *value) {
  const char *p = skipBlanks(c->at);
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    // Tests before multiplying whether v * 10 plus the digit would exceed 2^63. That limit is one
    // above INT64_MAX, so that -9223372036854775808 can be read; the same number without the minus
    // is refused below.
    if (v > (UINT64_C(9223372036854775808) - (uint64_t)(*p - '0')) / 10) return false;
    v = v * 10 + (uint64_t)(*p - '0');
  }
  if (!isEnd(*p) || (!negative && v > (uint64_t)INT64_MAX)) return false;
  *value = negative ? (int64_t)(0 - v) : (int64_t)v;
  c->at = p;
  return true;
}

bool Cursor_Real(tCursor *c, double *value) {
  const char *p = skipBlanks(c->at);
  if (isEnd(*p)) return false;
  char *stop = nullptr;
  double v = strtod(p, &stop);  // an underflow to a tiny value is still a number
  // strtod also accepts "inf" and "nan" and returns infinity on overflow, as for 1e999; isfinite
  // refuses them all. Trailing characters, as in "1.5x", fail the isEnd test.
  if (stop == p || !isEnd(*stop) || !std::isfinite(v)) return false;
  *value = v;
  c->at = stop;
  return true;
}

bool Cursor_AtEnd(const tCursor *c) { return *skipBlanks(c->at) == '\0'; }

bool Cursor_Skip(tCursor *c) {
  const char *p = skipBlanks(c->at);
  if (*p == '\0') return false;
  while (!isEnd(*p)) p++;
  c->at = p;
  return true;
}
