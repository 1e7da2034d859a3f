// Token reader: blank-separated tokens from a byte stream, one character at
// a time through the unlocked stdio buffer (the files are read by one thread
// only, and the per-character lock would cost more than the parsing).
//
// The reader keeps no state: a call consumes one token and the single blank
// after it, so the stream position is the only state. A token holds at most
// 255 bytes; the rest of a longer one stays in the stream as the next token.
// A zero byte is stored like any other byte (it ends the string all the
// same). Integers saturate at the 32-bit limits, so an absurd count in a
// file arrives as INT32_MAX or INT32_MIN rather than as a wrapped,
// plausible-looking number.
#include "token.h"

#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "memory.h"

int Token_ReadChar(FILE *stream) {
  int c = getc_unlocked(stream);
  if (c == '*') {
    do {
      c = getc_unlocked(stream);
    } while (c != '\n' && c != '\r' && c != EOF);
  }
  if (c == '\n' || c == '\r') return ' ';
  return c;
}

int Token_ReadWord(FILE *stream, char *buffer) {
  int length;
  return Token_ReadWordLength(stream, buffer, &length);
}

int Token_ReadWordLength(FILE *stream, char *buffer, int *lengthOut) {
  int c;
  do {
    c = Token_ReadChar(stream);
  } while (c == ' ');
  int length = 0;
  while (c != ' ' && c != EOF) {
    buffer[length++] = (char)c;
    if (length == TOKEN_BUFFER - 1) break;  // cut: the rest is the next token
    c = Token_ReadChar(stream);
  }
  buffer[length] = '\0';
  *lengthOut = length;
  return c == EOF ? 0 : 1;
}

static int isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atol's rule on a token, saturating at the 32-bit limits (*over set when
// it did).
static int32_t toInt(const char *text, int *over = nullptr) {
  while (isBlank(*text)) text++;
  int negative = 0;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  const int64_t limit = negative ? -(int64_t)INT32_MIN : (int64_t)INT32_MAX;
  int64_t value = 0;
  int saturated = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    value = value * 10 + (*text - '0');
    if (value > limit) value = limit, saturated = 1;
  }
  if (over) *over = saturated;
  return (int32_t)(negative ? -value : value);
}

static double toDouble(const char *text) { return strtod(text, nullptr); }

// Past the blanks that may end a number; 1 when nothing else follows.
static int onlyBlanksFrom(const char *text) {
  while (*text && isBlank(*text)) text++;
  return *text == '\0';
}

int Token_ToInt(const char *text, int32_t *value) {
  const char *c = text;
  while (isBlank(*c)) c++;
  int negative = 0;
  if (*c == '+' || *c == '-') negative = *c++ == '-';
  if (*c < '0' || *c > '9') return 0;
  const int64_t limit = negative ? -(int64_t)INT32_MIN : (int64_t)INT32_MAX;
  int64_t n = 0;
  for (; *c >= '0' && *c <= '9'; c++) {
    n = n * 10 + (*c - '0');
    if (n > limit) return 0;
  }
  if (!onlyBlanksFrom(c)) return 0;
  *value = (int32_t)(negative ? -n : n);
  return 1;
}

int Token_ToReal(const char *text, double *value) {
  char *end = nullptr;
  double v = strtod(text, &end);
  if (end == text || !onlyBlanksFrom(end)) return 0;
  *value = v;
  return 1;
}

int32_t Token_WordInt(const char *word) { return toInt(word); }

double Token_WordDouble(const char *word) { return toDouble(word); }

int32_t Token_ReadInt(FILE *stream) {
  if (!stream) return 0;
  char token[TOKEN_BUFFER];
  Token_ReadWord(stream, token);
  return toInt(token);
}

double Token_ReadDouble(FILE *stream) {
  if (!stream) return 0.0;
  char token[TOKEN_BUFFER];
  Token_ReadWord(stream, token);
  return toDouble(token);
}

char *Token_ReadString(FILE *stream) {
  if (!stream) return nullptr;
  char token[TOKEN_BUFFER];
  Token_ReadWord(stream, token);
  size_t length = strlen(token);
  char *text = (char *)Memory_Get(length + 1);
  if (!text) return nullptr;
  memcpy(text, token, length + 1);
  return text;
}

// Reads a token; 0 when it is empty because the stream ended before it.
static int readPresent(FILE *stream, char *token) {
  if (!stream) {
    token[0] = '\0';
    return 0;
  }
  int more = Token_ReadWord(stream, token);
  return more || token[0] != '\0';
}

int Token_GetInt(FILE *stream, int32_t *value) {
  char token[TOKEN_BUFFER];
  int present = readPresent(stream, token);
  if (value) *value = toInt(token);
  return present;
}

int Token_GetCount(FILE *stream, int32_t *value, char *text) {
  int present = readPresent(stream, text);
  int over;
  int32_t v = toInt(text, &over);
  if (value) *value = v;
  return !present ? 0 : over ? -1 : 1;
}

int Token_GetDouble(FILE *stream, double *value) {
  char token[TOKEN_BUFFER];
  int present = readPresent(stream, token);
  if (value) *value = toDouble(token);
  return present;
}

int Token_EndsInToken(FILE *stream) {
  if (!stream) return 0;
  off_t here = ftello(stream);
  if (here <= 0 || fseeko(stream, 0, SEEK_END) != 0) return 0;
  int ends = 0;
  if (ftello(stream) == here && fseeko(stream, here - 1, SEEK_SET) == 0) {
    int c = getc_unlocked(stream);
    ends = c != EOF && c != ' ' && c != '\n' && c != '\r';
  }
  fseeko(stream, here, SEEK_SET);
  return ends;
}
