// Line reader of gmshimport: a Gmsh ASCII file is read line by line through
// one buffer of 1 MiB (the longest line it holds), and each line is taken
// apart with a cursor that converts blank-separated integers and reals
// strictly. A mesh of 10^6 tetrahedra is some 60 MB of text: the reader
// copies nothing but the unfinished tail of a buffer load.
//
// Invariants: text points into the buffer and is zero-terminated, without
// its line end ("\n" or "\r\n") and trailing blanks; line counts from 1. A line holding a zero
// byte marks the file as binary.
#ifndef GMSHIMPORT_LINEREADER_H
#define GMSHIMPORT_LINEREADER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum { LINE_BUFFER = 1 << 20 };

struct tLineReader {
  FILE *file;
  const char *name;   // file name for messages
  char *buffer;       // LINE_BUFFER + 1 bytes from the pool
  size_t start, end;  // unread bytes are buffer[start..end)
  int atEof;          // the file has no more bytes to give
  int failed;         // a line too long, a zero byte or a read error
  long line;          // number of the current line
  char *text;         // the current line
};

// Sets up reader on an open file; false (after the pool's error line) when
// no buffer can be had.
bool Line_Open(tLineReader *reader, FILE *file, const char *name);
// Gives the buffer back (none or a closed reader: nothing).
void Line_Close(tLineReader *reader);
// Moves to the next line; false at the end of the file or when the line
// cannot be had (then failed is set and the reason printed).
bool Line_Next(tLineReader *reader);
// Prints "Error: <name> line <n>: <text>\n" for the current line.
void Line_Fail(const tLineReader *reader, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));

// A position in the current line.
struct tCursor {
  const char *at;
};

tCursor Cursor_Start(const tLineReader *reader);
// The next blank-separated token as a decimal integer without overflow;
// false (cursor unchanged) when there is none or it is not one.
bool Cursor_Int(tCursor *cursor, int64_t *value);
// The next token as a finite real; false as above.
bool Cursor_Real(tCursor *cursor, double *value);
// True when only blanks remain.
bool Cursor_AtEnd(const tCursor *cursor);
// Moves past the next token; false when there is none.
bool Cursor_Skip(tCursor *cursor);

#endif
