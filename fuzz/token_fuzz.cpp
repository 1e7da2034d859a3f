// Token reader against a literal model of its rules, run over the same
// bytes: a cycle of character, word, integer, real, string and checked reads
// must see the same characters and tokens, the same end-of-stream results
// and the conversions of strtol (saturated to 32 bits) and strtod. Then the
// block token reader (with the fuzz build's 256-byte blocks) against the
// token reader on the same bytes, from a file and from a pipe: the same
// values bit for bit, the same presence, the same final position.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fuzzinput.h"
#include "memory.h"
#include "token.h"
#include "tokenblock.h"

namespace {

// The rules read literally, over a byte array.
struct tModel {
  const uint8_t *data;
  size_t size, pos;

  int byte() { return pos < size ? data[pos++] : EOF; }

  int readChar() {
    int c = byte();
    if (c == '*') {
      do c = byte(); while (c != '\n' && c != '\r' && c != EOF);
    }
    return c == '\n' || c == '\r' ? ' ' : c;
  }

  int readWord(char *token) {
    int c;
    do c = readChar(); while (c == ' ');
    int n = 0;
    while (c != ' ' && c != EOF) {
      token[n++] = static_cast<char>(c);
      if (n == 255) break;
      c = readChar();
    }
    token[n] = '\0';
    return c == EOF ? 0 : 1;
  }
};

int32_t modelInt(const char *token) {
  long v = strtol(token, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool sameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

// One read of kind op (0..6) on both sides; false once both are past the end.
bool step(FILE *f, tModel *m, int op) {
  char want[TOKEN_BUFFER], got[TOKEN_BUFFER];
  if (op == 0) {
    int c = m->readChar();
    Fuzz_Check(Token_ReadChar(f) == c, "Token_ReadChar");
    return c != EOF;
  }
  int more = m->readWord(want);
  switch (op) {
    case 1:
      Fuzz_Check(Token_ReadWord(f, got) == more, "Token_ReadWord result");
      Fuzz_Check(memcmp(got, want, strlen(want) + 1) == 0, "Token_ReadWord token");
      break;
    case 2:
      Fuzz_Check(Token_ReadInt(f) == modelInt(want), "Token_ReadInt");
      break;
    case 3:
      Fuzz_Check(sameDouble(Token_ReadDouble(f), strtod(want, nullptr)), "Token_ReadDouble");
      break;
    case 4: {
      char *s = Token_ReadString(f);
      Fuzz_Check(s && strcmp(s, want) == 0, "Token_ReadString");
      Memory_Free(s);
      break;
    }
    case 5: {
      int32_t v = -7;
      int present = Token_GetInt(f, &v);
      Fuzz_Check(present == (more || want[0] != '\0'), "Token_GetInt presence");
      Fuzz_Check(v == modelInt(want), "Token_GetInt value");
      break;
    }
    default: {
      double v = -7;
      int present = Token_GetDouble(f, &v);
      Fuzz_Check(present == (more || want[0] != '\0'), "Token_GetDouble presence");
      Fuzz_Check(sameDouble(v, strtod(want, nullptr)), "Token_GetDouble value");
    }
  }
  return more || want[0] != '\0';
}

// Integer and real reads in the order of the bits of data[0] (then
// alternating) through a block and through the token reader.
void compareBlock(const uint8_t *data, size_t size, bool pipe) {
  FILE *a = pipe ? Fuzz_OpenPipe(data, size) : Fuzz_Open(data, size);
  FILE *b = Fuzz_Open(data, size);
  Fuzz_Check(a && b, "streams");
  static tTokenBlock block;
  TokenBlock_Start(&block, a);
  unsigned kinds = size ? data[0] : 0;
  int pastEnd = 0;
  for (size_t i = 0; pastEnd < 3 && i < size + 8; i++) {
    bool real = i < 8 ? (kinds >> i) & 1 : i % 2;
    int fast, slow;
    if (real) {
      double x = -7, y = -7;
      fast = TokenBlock_GetDouble(&block, &x);
      slow = Token_GetDouble(b, &y);
      Fuzz_Check(memcmp(&x, &y, sizeof x) == 0, "TokenBlock_GetDouble value");
    } else {
      int32_t x = -7, y = -7;
      fast = TokenBlock_GetInt(&block, &x);
      slow = Token_GetInt(b, &y);
      Fuzz_Check(x == y, "TokenBlock_GetInt value");
    }
    Fuzz_Check(fast == slow, "block read presence");
    if (!slow) pastEnd++;
  }
  TokenBlock_End(&block);
  if (!pipe) Fuzz_Check(ftell(a) == ftell(b), "block reader's final position");
  fclose(a);
  fclose(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  compareBlock(data, size, false);
  compareBlock(data, size, true);
  FILE *f = Fuzz_Open(data, size);
  if (!f) return 0;
  tModel m = {data, size, 0};
  // The first byte picks where the cycle of read kinds starts.
  int op = size ? data[0] % 7 : 0;
  int pastEnd = 0;
  // Every read before the end consumes a byte, so this bound is never cut.
  for (size_t i = 0; i < size + 8 && pastEnd < 8; i++, op = (op + 1) % 7) {
    if (!step(f, &m, op)) pastEnd++;
  }
  Fuzz_Check(pastEnd == 8, "reads past the end of the stream");
  fclose(f);
  Fuzz_Check(Memory_UsedBytes() == 0, "strings returned to the pool");
  return 0;
}
