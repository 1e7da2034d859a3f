// Block token reader (see tokenblock.h).
//
// State: the bytes data[0..end) are the stream's bytes from offset base on;
// data[at] is the first one not yet taken. The stream itself stands at
// streamAt, which is base + end after a refill and moves when a token is
// handed to the token reader; every read from the stream first seeks to
// where it must read, so the two never disagree about a byte. A token is
// taken here only when its end is seen inside data, so a refill never
// splits one: it keeps the unread bytes and reads behind them.
#include "tokenblock.h"

#include <sys/types.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "token.h"

enum {
  FAST_TOKEN = 64,  // longer tokens go to the token reader (which cuts at 255)
  MAX_DIGITS = 19   // mantissa digits a real may have here
};

static bool literal;  // test hook: every block reads token by token

static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
static bool isBlank(char c) { return c == ' ' || isLineEnd(c); }
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

tTokenBlock *TokenBlock_Create(const char *op) {
  tTokenBlock *block = (tTokenBlock *)malloc(sizeof(tTokenBlock));
  if (!block) Console_Error(op, "Not enough memory for a read buffer of %u bytes",
                            (unsigned)sizeof(tTokenBlock));
  return block;
}

void TokenBlock_Free(tTokenBlock *block) { free(block); }

void TokenBlock_Start(tTokenBlock *b, FILE *stream) {
  b->stream = stream;
  b->base = b->streamAt = -1;
  b->at = b->end = 0;
  b->atEof = 0;
  if (!stream || literal) return;
  off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, here, SEEK_SET) != 0) return;  // a pipe
  b->base = b->streamAt = here;
}

// Puts the stream at offset where; a stream that stops seeking reads as
// ended from then on (as a read error reads to the token reader).
static bool seekTo(tTokenBlock *b, long long where) {
  if (b->streamAt == where) return true;
  if (fseeko(b->stream, (off_t)where, SEEK_SET) == 0) {
    b->streamAt = where;
    return true;
  }
  b->stream = nullptr;
  b->base = -1;
  return false;
}

// Keeps the unread bytes at the front and reads behind them; false when no
// byte came (the end of the stream, or the buffer is all one token).
static bool refill(tTokenBlock *b) {
  uint32_t keep = b->end - b->at;
  if (b->atEof || keep == TOKENBLOCK_BYTES) return false;
  memmove(b->data, b->data + b->at, keep);
  b->base += b->at;
  b->at = 0;
  b->end = keep;
  if (!seekTo(b, b->base + keep)) return false;
  size_t want = TOKENBLOCK_BYTES - keep;
  size_t got = fread(b->data + keep, 1, want, b->stream);
  b->end += (uint32_t)got;
  b->streamAt += (long long)got;
  if (got < want) b->atEof = 1;
  return got > 0;
}

// Index of the first line end at or after i, or end.
static uint32_t lineEnd(const tTokenBlock *b, uint32_t i) {
  while (i < b->end && !isLineEnd(b->data[i])) i++;
  return i;
}

// Takes the next token when it and what ends it lie whole in data: *start
// and *length give it, and at moves past its blank or comment. False when
// the token reader must read it (at then stands at or before its start).
static bool takeToken(tTokenBlock *b, uint32_t *start, uint32_t *length) {
  if (b->base < 0) return false;
  for (;;) {
    uint32_t i = b->at;
    while (i < b->end && isBlank(b->data[i])) i++;
    b->at = i;
    if (i < b->end && b->data[i] == '*') {
      uint32_t e = lineEnd(b, i + 1);
      if (e < b->end) {
        b->at = e + 1;
        continue;
      }
    } else if (i < b->end) {
      uint32_t j = i, stop = i + FAST_TOKEN + 1 < b->end ? i + FAST_TOKEN + 1 : b->end;
      while (j < stop && !isBlank(b->data[j]) && b->data[j] != '*') j++;
      if (j - i > FAST_TOKEN) return false;
      if (j < b->end) {
        uint32_t after = isBlank(b->data[j]) ? j : lineEnd(b, j + 1);
        if (after < b->end) {
          *start = i;
          *length = j - i;
          b->at = after + 1;
          return true;
        }
      }
    }
    if (!refill(b)) return false;
  }
}

// [+-]digits, saturated at the 32-bit limits as the token reader does.
static bool plainInt(const char *s, uint32_t n, int32_t *value) {
  uint32_t i = 0;
  bool negative = false;
  if (n > 0 && (s[0] == '+' || s[0] == '-')) negative = s[i++] == '-';
  if (i == n) return false;
  const int64_t limit = negative ? -(int64_t)INT32_MIN : (int64_t)INT32_MAX;
  int64_t v = 0;
  for (; i < n; i++) {
    if (!isDigit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    if (v > limit) v = limit;
  }
  *value = (int32_t)(negative ? -v : v);
  return true;
}

// Skips digits from i; counts them and notes a non-zero one.
static uint32_t skipDigits(const char *s, uint32_t n, uint32_t i, uint32_t *digits,
                           bool *nonZero) {
  for (; i < n && isDigit(s[i]); i++) {
    (*digits)++;
    if (s[i] != '0') *nonZero = true;
  }
  return i;
}

// [-]digits[.digits][(e|E)[+-]digits] with 1..19 mantissa digits and a
// result that is zero from zero digits or a normal double.
static bool plainReal(const char *s, uint32_t n, double *value) {
  uint32_t i = n > 0 && s[0] == '-' ? 1 : 0, digits = 0, expDigits = 0;
  bool nonZero = false, expNonZero = false;
  i = skipDigits(s, n, i, &digits, &nonZero);
  if (i < n && s[i] == '.') i = skipDigits(s, n, i + 1, &digits, &nonZero);
  if (digits == 0 || digits > MAX_DIGITS) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < n && (s[i] == '+' || s[i] == '-')) i++;
    i = skipDigits(s, n, i, &expDigits, &expNonZero);
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  double v;
  std::from_chars_result r = std::from_chars(s, s + n, v);
  if (r.ec != std::errc() || r.ptr != s + n) return false;
  if (v == 0 ? nonZero : !std::isnormal(v)) return false;
  *value = v;
  return true;
}

static int tokenGet(FILE *stream, int32_t *value) { return Token_GetInt(stream, value); }
static int tokenGet(FILE *stream, double *value) { return Token_GetDouble(stream, value); }

// Hands the next token to the token reader at the position the block has
// reached, then follows the stream to where the token reader left it.
template <typename T>
static int slowGet(tTokenBlock *b, T *value) {
  if (b->base >= 0) seekTo(b, b->base + b->at);
  int present = tokenGet(b->stream, value);
  if (b->base < 0) return present;
  off_t now = ftello(b->stream);
  if (now < 0) {
    b->base = -1;  // stays with the token reader, where the stream stands
    return present;
  }
  b->streamAt = now;
  if (now >= b->base && now <= b->base + b->end) {
    b->at = (uint32_t)(now - b->base);
  } else {
    b->base = now;
    b->at = b->end = 0;
    b->atEof = 0;
  }
  return present;
}

// The next token as a plain number from the block, else from the token
// reader.
template <typename T>
static int getNumber(tTokenBlock *b, T *value, bool (*plain)(const char *, uint32_t, T *)) {
  uint32_t start, length;
  T v;
  if (takeToken(b, &start, &length)) {
    if (plain(b->data + start, length, &v)) {
      if (value) *value = v;
      return 1;
    }
    b->at = start;
  }
  int present = slowGet(b, &v);
  if (value) *value = v;
  return present;
}

// The common case in one pass: blanks, [+-] and 1..9 digits (which cannot
// saturate), then a blank, all well inside the held bytes. False leaves
// everything to takeToken.
static bool quickInt(tTokenBlock *b, int32_t *value) {
  if (b->base < 0) return false;
  const char *p = b->data + b->at, *end = b->data + b->end;
  while (p < end && isBlank(*p)) p++;
  if (end - p < 16) return false;
  bool negative = *p == '-';
  if (negative || *p == '+') p++;
  const char *digits = p;
  int32_t v = 0;
  while (isDigit(*p) && p - digits < 9) v = v * 10 + (*p++ - '0');
  if (p == digits || !isBlank(*p)) return false;  // a tenth digit is no blank
  *value = negative ? -v : v;
  b->at = (uint32_t)(p + 1 - b->data);
  return true;
}

int TokenBlock_GetInt(tTokenBlock *b, int32_t *value) {
  int32_t v;
  if (!quickInt(b, &v)) return getNumber(b, value, plainInt);
  if (value) *value = v;
  return 1;
}

int TokenBlock_GetDouble(tTokenBlock *b, double *value) { return getNumber(b, value, plainReal); }

void TokenBlock_End(tTokenBlock *b) {
  if (b->stream && b->base >= 0) seekTo(b, b->base + b->at);
}

int TokenBlock_PlainInt(const char *token, uint32_t n, int32_t *value) {
  return plainInt(token, n, value);
}

int TokenBlock_PlainReal(const char *token, uint32_t n, double *value) {
  return plainReal(token, n, value);
}

int TokenBlock_SetLiteral(int on) {
  int was = literal ? 1 : 0;
  literal = on != 0;
  return was;
}

int TokenBlock_Literal(void) { return literal ? 1 : 0; }
