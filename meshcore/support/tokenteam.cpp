// Team token reader (see tokenteam.h).
//
// State: the window's bytes data[0..size) are the stream's from offset base
// on; its first token is number first of the run, it holds count tokens
// the run still needs (converted into values) and next is the first not yet
// taken. After a fallback, block reads the rest.
#include "tokenteam.h"

#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "token.h"
#include "tokenblock.h"

enum { WORD_LIMIT = TOKEN_BUFFER - 1 };  // the token reader cuts longer words

static uint32_t windowBytes = 8u << 20;  // TokenTeam_SetWindow

namespace {

struct tPiece {
  uint32_t from, to;  // bytes [from, to) of the window
  uint32_t tokens;    // counted in it
  uint32_t first;     // its first token's index in the window
  int longWord;       // a word the token reader would cut
};

}  // namespace

struct tTokenTeam {
  FILE *stream;
  tWorkers *workers;
  int parts;
  uint64_t reals, total;  // the run: reals first, total values
  uint64_t taken;         // values taken so far
  long long base;         // stream offset of data[0]
  char *data;
  uint32_t size;          // the window's bytes
  int atEof;              // nothing follows the window
  uint64_t first;         // run index of the window's first token
  uint32_t count, next;   // tokens held for the run, the next to take
  uint32_t realCount;     // the first realCount of them are reals
  double *reals_;         // per token: reals[k] for k below realCount,
  int32_t *ints_;         // ints[k - realCount] above
  uint32_t valueCap;
  long long endAfter;     // offset after the last token taken (its blank or comment)
  int sawEnd;             // a value was asked for beyond the stream's end
  tTokenBlock *block;     // the rest, after a fallback
  uint32_t window;        // bytes of a window
  tPiece piece[WORKERS_MAX_PARTS];
};

static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
static bool isBlank(char c) { return c == ' ' || isLineEnd(c); }

// Calls word(start, length) for each token of bytes [from, to) of d in
// order until it returns false; a comment runs to its line end.
template <typename tWord>
static void eachWord(const char *d, uint32_t from, uint32_t to, tWord word) {
  uint32_t i = from;
  while (i < to) {
    char c = d[i];
    if (isBlank(c)) {
      i++;
    } else if (c == '*') {
      while (i < to && !isLineEnd(d[i])) i++;
    } else {
      uint32_t j = i;
      while (i < to && !isBlank(d[i]) && d[i] != '*') i++;
      if (!word(j, i - j)) return;
    }
  }
}

static void countPiece(void *context, int part, int) {
  tTokenTeam *t = (tTokenTeam *)context;
  tPiece *p = &t->piece[part];
  p->tokens = 0;
  p->longWord = 0;
  eachWord(t->data, p->from, p->to, [&](uint32_t, uint32_t n) {
    if (n > WORD_LIMIT) p->longWord = 1;
    p->tokens++;
    return true;
  });
}

// One token as the block reader converts it.
static void convertReal(const char *s, uint32_t n, double *v) {
  if (TokenBlock_PlainReal(s, n, v)) return;
  char word[TOKEN_BUFFER];
  memcpy(word, s, n);
  word[n] = '\0';
  *v = Token_WordDouble(word);
}

static void convertInt(const char *s, uint32_t n, int32_t *v) {
  if (TokenBlock_PlainInt(s, n, v)) return;
  char word[TOKEN_BUFFER];
  memcpy(word, s, n);
  word[n] = '\0';
  *v = Token_WordInt(word);
}

static void convertPiece(void *context, int part, int) {
  tTokenTeam *t = (tTokenTeam *)context;
  const tPiece *p = &t->piece[part];
  uint32_t k = p->first;
  if (k >= t->count) return;
  eachWord(t->data, p->from, p->to, [&](uint32_t start, uint32_t n) {
    if (k < t->realCount) convertReal(t->data + start, n, &t->reals_[k]);
    else convertInt(t->data + start, n, &t->ints_[k - t->realCount]);
    return ++k < t->count;
  });
}

// Hands the rest of the run to a block reader at the window's start.
static void fallBack(tTokenTeam *t) {
  t->count = t->next = 0;
  t->atEof = 1;  // no more windows
  t->block = TokenBlock_Create("TokenTeam");
  if (!t->block || fseeko(t->stream, (off_t)t->base, SEEK_SET) != 0) {
    TokenBlock_Free(t->block);
    t->block = nullptr;
    t->sawEnd = 1;  // reads as ended, as a stream that stops seeking does
    return;
  }
  TokenBlock_Start(t->block, t->stream);
}

// Pieces of the window at line ends, about equal.
static void cutPieces(tTokenTeam *t) {
  uint32_t at = 0;
  for (int p = 0; p < t->parts; p++) {
    uint32_t to = p + 1 == t->parts ? t->size : (uint32_t)((uint64_t)t->size * (p + 1) / t->parts);
    if (to < at) to = at;
    while (to < t->size && to > 0 && !isLineEnd(t->data[to - 1])) to++;
    t->piece[p].from = at;
    t->piece[p].to = to;
    at = to;
  }
}

// Reads the window after the current one; false when the stream has no
// more bytes or the rest went to a block reader.
static bool nextWindow(tTokenTeam *t) {
  if (t->atEof || t->block) return false;
  t->first += t->count;
  t->base += t->size;
  t->count = t->next = t->size = 0;
  if (fseeko(t->stream, (off_t)t->base, SEEK_SET) != 0) {
    fallBack(t);
    return false;
  }
  size_t got = fread(t->data, 1, t->window, t->stream);
  if (ferror(t->stream)) {
    clearerr(t->stream);
    fallBack(t);
    return false;
  }
  uint32_t size = (uint32_t)got;
  if (got < t->window) {
    t->atEof = 1;
  } else {
    while (size > 0 && !isLineEnd(t->data[size - 1])) size--;
    if (size == 0) {
      fallBack(t);
      return false;
    }
  }
  t->size = size;
  cutPieces(t);
  Workers_Run(t->workers, t->parts, countPiece, t);
  uint64_t tokens = 0;
  for (int p = 0; p < t->parts; p++) {
    if (t->piece[p].longWord) {
      fallBack(t);
      return false;
    }
    t->piece[p].first = (uint32_t)tokens;
    tokens += t->piece[p].tokens;
  }
  uint64_t need = t->total - t->first;
  t->count = (uint32_t)(tokens < need ? tokens : need);
  uint64_t realsLeft = t->first < t->reals ? t->reals - t->first : 0;
  t->realCount = (uint32_t)(realsLeft < t->count ? realsLeft : t->count);
  if (t->count > t->valueCap) {
    free(t->reals_);
    free(t->ints_);
    t->valueCap = t->count;
    t->reals_ = (double *)malloc((size_t)t->valueCap * sizeof(double));
    t->ints_ = (int32_t *)malloc((size_t)t->valueCap * sizeof(int32_t));
    if (!t->reals_ || !t->ints_) {
      t->valueCap = 0;
      fallBack(t);
      return false;
    }
  }
  Workers_Run(t->workers, t->parts, convertPiece, t);
  return t->count > 0 || nextWindow(t);
}

tTokenTeam *TokenTeam_Start(FILE *stream, uint64_t reals, uint64_t ints, tWorkers *workers) {
  if (!stream || Workers_Count(workers) < 2 || TokenBlock_Literal()) return nullptr;
  off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, here, SEEK_SET) != 0) return nullptr;
  tTokenTeam *t = (tTokenTeam *)calloc(1, sizeof(tTokenTeam));
  if (t) t->window = windowBytes;
  if (t) t->data = (char *)malloc(t->window);
  if (!t || !t->data) {
    if (t) free(t);
    return nullptr;
  }
  t->stream = stream;
  t->workers = workers;
  t->parts = Workers_Parts(workers);
  t->reals = reals;
  t->total = reals + ints;
  t->base = t->endAfter = here;
  return t;
}

// Where the stream stands after token k of the window (its blank, or the
// comment that ends it, consumed).
static long long afterToken(const tTokenTeam *t, uint32_t k) {
  uint32_t seen = 0, end = t->size;
  bool found = false;
  for (int p = 0; p < t->parts && !found; p++) {
    const tPiece *q = &t->piece[p];
    if (k >= q->first + q->tokens) continue;
    seen = q->first;
    eachWord(t->data, q->from, q->to, [&](uint32_t start, uint32_t n) {
      if (seen++ < k) return true;
      end = start + n;
      found = true;
      return false;
    });
  }
  if (end < t->size && t->data[end] == '*')
    while (end < t->size && !isLineEnd(t->data[end])) end++;
  return t->base + end + (end < t->size ? 1 : 0);
}

// The window index of the next value, or -1 when the stream ended before it.
static int64_t take(tTokenTeam *t) {
  if (t->taken >= t->total || (t->next == t->count && !nextWindow(t))) return -1;
  t->taken++;
  return t->next++;
}

int TokenTeam_GetDouble(tTokenTeam *t, double *value) {
  if (t->block) return TokenBlock_GetDouble(t->block, value);
  int64_t k = take(t);
  if (t->block) return TokenBlock_GetDouble(t->block, value);
  double v = k < 0 ? 0.0 : k < t->realCount ? t->reals_[k] : (double)t->ints_[k - t->realCount];
  if (k < 0) t->sawEnd = 1;
  if (value) *value = v;
  return k >= 0;
}

int TokenTeam_GetInt(tTokenTeam *t, int32_t *value) {
  if (t->block) return TokenBlock_GetInt(t->block, value);
  int64_t k = take(t);
  if (t->block) return TokenBlock_GetInt(t->block, value);
  int32_t v = k < 0 || k < t->realCount ? 0 : t->ints_[k - t->realCount];
  if (k < 0) t->sawEnd = 1;
  if (value) *value = v;
  return k >= 0;
}

const int32_t *TokenTeam_IntsAhead(const tTokenTeam *t, uint32_t *count) {
  *count = 0;
  if (t->block || t->next < t->realCount || t->next >= t->count) return nullptr;
  *count = t->count - t->next;
  return &t->ints_[t->next - t->realCount];
}

void TokenTeam_End(tTokenTeam *t) {
  if (!t) return;
  if (t->block) {
    TokenBlock_End(t->block);
    TokenBlock_Free(t->block);
  } else if (t->sawEnd) {
    fseeko(t->stream, 0, SEEK_END);
  } else {
    long long at = t->next > 0 ? afterToken(t, t->next - 1) : t->base;
    fseeko(t->stream, (off_t)at, SEEK_SET);
  }
  free(t->reals_);
  free(t->ints_);
  free(t->data);
  free(t);
}

uint32_t TokenTeam_SetWindow(uint32_t bytes) {
  uint32_t was = windowBytes;
  windowBytes = bytes > 0 ? bytes : 1;
  return was;
}
