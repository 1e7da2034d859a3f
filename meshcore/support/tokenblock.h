// Block token reader: the token reader's checked reads (Token_GetInt,
// Token_GetDouble) for the long record runs of mesh files, taken from a
// buffer of 64 KiB instead of one getc per byte.
//
// It gives exactly what the token reader gives on the same stream: every
// value bit for bit, the same presence result, and the stream left where
// the token reader would leave it once TokenBlock_End has run. A token is
// taken from the buffer only when it is plainly a number that ends at a
// blank, a line end or a comment seen whole in the buffer: [+-]digits for
// integers; for reals [-]digits[.digits][e[+-]digits] with at most 19
// mantissa digits whose value is zero or a normal double (there the
// standard library's correctly rounded conversion and strtod agree).
// Everything else (hex and inf/nan spellings, a leading '+' on a real,
// longer digit strings, subnormal results, overflow, tabs and other bytes in
// a token, the 255-byte cut, the end of the stream) is handed to the token
// reader itself at the same stream position, so that it stays the one rule.
// Streams that cannot tell and seek their position (pipes) are read by the
// token reader throughout. Rounding is to nearest and the decimal point is
// '.', as the programs never change the rounding mode or the locale.
#ifndef MESHCORE_TOKENBLOCK_H
#define MESHCORE_TOKENBLOCK_H

#include <cstdint>
#include <cstdio>

#ifndef MESHCORE_TOKENBLOCK_BYTES
#define MESHCORE_TOKENBLOCK_BYTES 65536  // the fuzz build uses small blocks to reach their edges
#endif
enum { TOKENBLOCK_BYTES = MESHCORE_TOKENBLOCK_BYTES };

struct tTokenBlock {
  FILE *stream;         // the stream read, or none
  long long base;       // stream offset of data[0]; -1: token by token
  long long streamAt;   // where the stream stands (it moves when the token reader is asked)
  uint32_t at, end;     // next unread byte, end of the bytes held
  int atEof;            // the stream has nothing beyond data[end]
  char data[TOKENBLOCK_BYTES];
};

// A block from the heap, outside the memory pool (whose counters the
// statistics report; 64 KiB on the stack could not grow under a tight
// address-space limit); none after an error line naming op when memory
// runs out.
tTokenBlock *TokenBlock_Create(const char *op);
// Frees a block of TokenBlock_Create; none is ignored.
void TokenBlock_Free(tTokenBlock *block);
// Starts reading stream (none: every read gives what the token reader gives
// for none) at its position; nothing is read yet.
void TokenBlock_Start(tTokenBlock *block, FILE *stream);
// As Token_GetInt and Token_GetDouble on the stream.
int TokenBlock_GetInt(tTokenBlock *block, int32_t *value);
int TokenBlock_GetDouble(tTokenBlock *block, double *value);
// Sets the stream to the position after the last token taken; the block is
// then done with.
void TokenBlock_End(tTokenBlock *block);

// The fast rules on the n bytes of one token: 1 with its value when the
// token is plainly a number (as described above), 0 when it is not (the
// token reader's own conversion decides then).
int TokenBlock_PlainInt(const char *token, uint32_t n, int32_t *value);
int TokenBlock_PlainReal(const char *token, uint32_t n, double *value);

// Test hook: when on, blocks started from then on read every token through
// the token reader (the literal path, the fast path's oracle). Returns the
// previous setting.
int TokenBlock_SetLiteral(int on);
// 1 while the hook is on (readers of their own then read through blocks).
int TokenBlock_Literal(void);

#endif
