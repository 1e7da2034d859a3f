// Console: every byte for standard output passes through Console_Write, which
// keeps the cursor column of the last line so that the error line knows
// whether it must open a fresh line.
//
// The column is a plain counter over the bytes written: line feed and
// carriage return set it to 0, a backspace moves it one left (never below 0),
// a tab to the next multiple of 8, every other byte one right. A progress bar
// that rubs itself out with "\b \b" therefore brings the counter back to
// where its label began. Formatted text up to a few KiB is built on the
// stack; longer text uses a transient malloc buffer, not the memory pool, so
// that printing never changes the pool's counters.
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum { STACK_TEXT = 2048 };

static size_t column;  // cursor column after the last byte written (0 at start)

static void track(const char *text, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      column = 0;
    } else if (c == '\b') {
      if (column > 0) column--;
    } else if (c == '\t') {
      column = (column / 8 + 1) * 8;
    } else {
      column++;
    }
  }
}

void Console_Write(const char *text, size_t n) {
  if (!text || n == 0) return;
  fwrite(text, 1, n, stdout);
  track(text, n);
}

// Formats into the stack buffer or, when that is too short, a heap buffer;
// writes the text. A failed heap buffer writes the cut stack text.
static void writeFormatted(const char *fmt, va_list args) {
  char small[STACK_TEXT];
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(small, sizeof small, fmt, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if ((size_t)length < sizeof small) {
    Console_Write(small, (size_t)length);
    va_end(again);
    return;
  }
  char *big = (char *)malloc((size_t)length + 1);
  if (big) {
    vsnprintf(big, (size_t)length + 1, fmt, again);
    Console_Write(big, (size_t)length);
    free(big);
  } else {
    Console_Write(small, sizeof small - 1);
  }
  va_end(again);
}

void Console_Printf(const char *fmt, ...) {
  if (!fmt) return;
  va_list args;
  va_start(args, fmt);
  writeFormatted(fmt, args);
  va_end(args);
}

void Console_Flush(void) { fflush(stdout); }

int Console_AtLineStart(void) { return column == 0; }

void Console_FreshLine(void) {
  if (column != 0) Console_Write("\n", 1);
}

// "<word> (<operation>): <text>\n" on a fresh line, flushed.
static void libraryLine(const char *word, const char *operation, const char *fmt, va_list args) {
  Console_Printf("%s%s (%s): ", column == 0 ? "" : "\n", word, operation ? operation : "");
  if (fmt) writeFormatted(fmt, args);
  Console_Write("\n", 1);
  Console_Flush();
}

void Console_Error(const char *operation, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  libraryLine("Error", operation, fmt, args);
  va_end(args);
}

void Console_Warning(const char *operation, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  libraryLine("Warning", operation, fmt, args);
  va_end(args);
}

static const char bom[] = "\xEF\xBB\xBF";

const char *Console_Shown(const char *word, char *buffer, size_t size) {
  size_t n = 0;
  auto put = [&](const char *text) {
    size_t k = strlen(text);
    if (n + k >= size) return;
    memcpy(buffer + n, text, k);
    n += k;
  };
  for (const char *c = word ? word : ""; *c; c++) {
    unsigned char b = (unsigned char)*c;
    char code[8] = {(char)b, 0};
    if (strncmp(c, bom, 3) == 0) {
      put("\\uFEFF");
      c += 2;
      continue;
    }
    if (b == '\t') strcpy(code, "\\t");
    else if (b == '\r') strcpy(code, "\\r");
    else if (b == '\n') strcpy(code, "\\n");
    else if (b < 32 || b == 127) snprintf(code, sizeof code, "\\x%02X", b);
    put(code);
  }
  if (size) buffer[n < size ? n : size - 1] = '\0';
  return buffer;
}

const char *Console_Hint(const char *word) {
  if (!word) return "";
  if (strncmp(word, bom, 3) == 0)
    return " (it begins with a byte-order mark: save the file as plain text without one)";
  if (strchr(word, '\t')) return " (it holds a tab: entries are separated by spaces)";
  return "";
}

int Console_WaitKey(void) {
  Console_Flush();
  return getchar();
}
