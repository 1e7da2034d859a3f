// Centre-line reader: a small hand parser over stdio, since the token reader
// splits at blanks only and the Maple list has none. The arrays grow by
// doubling from the pool; a cell is accepted only with two finite numbers.
#include "centreline.h"

#include <cmath>
#include <cstring>

#include "console.h"
#include "memory.h"

enum { FIRST_CAPACITY = 256, MAX_CELLS = 1 << 24 };

static bool fail(const char *text, int32_t cell) {
  if (cell < 0) {
    Console_Error("CentreLine_Read", "%s", text);
  } else {
    Console_Error("CentreLine_Read", "%s (pair %d)", text, (int)cell + 1);
  }
  return false;
}

// Next byte that is not white space, or EOF.
static int nextVisible(FILE *stream) {
  int c;
  do {
    c = fgetc(stream);
  } while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
  return c;
}

static bool expect(FILE *stream, const char *text) {
  for (const char *p = text; *p; p++) {
    if (nextVisible(stream) != *p) return false;
  }
  return true;
}

static bool grow(tCentreLine *line, int32_t *capacity) {
  if (*capacity >= MAX_CELLS) return false;
  int32_t wanted = *capacity ? *capacity * 2 : FIRST_CAPACITY;
  double *x = (double *)Memory_Get(sizeof(double) * wanted);
  double *rho = (double *)Memory_Get(sizeof(double) * wanted);
  if (!x || !rho) {
    Memory_Free(x);
    Memory_Free(rho);
    return false;
  }
  if (line->n > 0) {
    std::memcpy(x, line->x, sizeof(double) * line->n);
    std::memcpy(rho, line->rho, sizeof(double) * line->n);
  }
  Memory_Free(line->x);
  Memory_Free(line->rho);
  line->x = x, line->rho = rho, *capacity = wanted;
  return true;
}

// One "[x,rho]" after its opening bracket has been read.
static bool readPair(FILE *stream, double *x, double *rho) {
  int used = -1;
  if (fscanf(stream, "%lf ,%lf ]%n", x, rho, &used) != 2 || used < 0) return false;
  return std::isfinite(*x) && std::isfinite(*rho);
}

// The pairs after "L:=[" up to and including the closing "]:".
static bool readPairs(FILE *stream, tCentreLine *line) {
  int32_t capacity = 0;
  int c = nextVisible(stream);
  if (c == ']') return fail("the list holds no cells", -1);
  for (;;) {
    if (c != '[') return fail("expected '[' of an (x, density) pair", line->n);
    if (line->n == capacity && !grow(line, &capacity)) {
      return fail("out of memory or too many cells", line->n);
    }
    double x, rho;
    if (!readPair(stream, &x, &rho)) return fail("expected two finite numbers", line->n);
    if (line->n > 0 && !(x > line->x[line->n - 1])) {
      return fail("x does not increase", line->n);
    }
    line->x[line->n] = x, line->rho[line->n] = rho, line->n++;
    c = nextVisible(stream);
    if (c == ']') break;
    if (c != ',') return fail("expected ',' or ']' after a pair", line->n - 1);
    c = nextVisible(stream);
  }
  if (nextVisible(stream) != ':') return fail("the list does not end with \"]:\"", -1);
  return true;
}

tCentreLine *CentreLine_Read(FILE *stream) {
  if (!stream) {
    fail("no file", -1);
    return nullptr;
  }
  if (!expect(stream, "L:=[")) {
    fail("the file does not start with \"L:=[\"", -1);
    return nullptr;
  }
  tCentreLine *line = (tCentreLine *)Memory_Get(sizeof(tCentreLine));
  if (!line) return nullptr;
  line->n = 0, line->x = nullptr, line->rho = nullptr;
  if (!readPairs(stream, line)) {
    CentreLine_Free(line);
    return nullptr;
  }
  return line;
}

void CentreLine_Free(tCentreLine *line) {
  if (!line) return;
  Memory_Free(line->x);
  Memory_Free(line->rho);
  Memory_Free(line);
}
