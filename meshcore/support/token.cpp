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
  return c == EOF ? 0 : 1;
}

static int isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atol's rule on a token, saturating at the 32-bit limits.
static int32_t toInt(const char *text) {
  while (isBlank(*text)) text++;
  int negative = 0;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  const int64_t limit = negative ? -(int64_t)INT32_MIN : (int64_t)INT32_MAX;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    value = value * 10 + (*text - '0');
    if (value > limit) value = limit;
  }
  return (int32_t)(negative ? -value : value);
}

static double toDouble(const char *text) { return strtod(text, nullptr); }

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

int Token_GetDouble(FILE *stream, double *value) {
  char token[TOKEN_BUFFER];
  int present = readPresent(stream, token);
  if (value) *value = toDouble(token);
  return present;
}
