// Team token reader: the long number runs of mesh files (a run of reals,
// then a run of integers) converted by a team of workers, a window of the
// file at a time, with exactly the values, presence results and final
// stream position of the block token reader (tokenblock.h) on the same
// bytes.
//
// A window is some 8 MiB of the file ending at a line end, cut into one
// piece per part at line ends (at a line start the token reader is between
// tokens and outside any comment, so every piece tokenizes alone). The
// parts count their tokens, then convert them, each token as the block
// reader would: a plain number by its fast rule, anything else by the token
// reader's own conversion of the same word. A word longer than the token
// reader's 255 bytes (which it would cut), a window without a line end, or
// a read that fails hands the rest to a block reader at the window's start,
// where the earlier windows' tokens all lie behind. The reading thread takes
// the values in order; a window is converted only when the previous one
// has been taken, by the whole team (the caller's thread included).
//
// Sizes: the window and 12 bytes per token of it (about 20 MiB for a
// window), outside the memory pool. Streams that cannot seek are not read
// here (TokenTeam_Start gives none).
#ifndef MESHCORE_TOKENTEAM_H
#define MESHCORE_TOKENTEAM_H

#include <cstdint>
#include <cstdio>

#include "workers.h"

struct tTokenTeam;

// A reader of the reals reals, then the ints integers at the stream's
// position, converted by workers; none without a team of two or more, for
// a stream that cannot seek or when memory runs out (read otherwise).
tTokenTeam *TokenTeam_Start(FILE *stream, uint64_t reals, uint64_t ints, tWorkers *workers);
// The next value of the run, as TokenBlock_GetDouble and TokenBlock_GetInt
// give it (0 when the stream ended before it). Reals are taken while the
// run's reals last, integers after them.
int TokenTeam_GetDouble(tTokenTeam *team, double *value);
int TokenTeam_GetInt(tTokenTeam *team, int32_t *value);
// The integers of the run converted already, from the next value on (the
// reader may look ahead at them): *count of them, or none (also while the
// next value is a real, and after a fallback).
const int32_t *TokenTeam_IntsAhead(const tTokenTeam *team, uint32_t *count);
// Leaves the stream after the last value taken, as TokenBlock_End does, and
// frees the reader; none is ignored.
void TokenTeam_End(tTokenTeam *team);

// Test hook: the window of readers started from now on (at least 1 byte;
// 8 MiB at start). Returns the previous one.
uint32_t TokenTeam_SetWindow(uint32_t bytes);

#endif
