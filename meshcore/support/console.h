// Console: the one place through which the system writes to standard output.
//
// It knows whether the cursor stands in the first column (the last byte
// written was a line feed, or nothing was written yet), which the library's
// error line needs: "%sError (%s): %s\n" starts with a line feed exactly when
// the cursor is not in the first column, so an error always begins on a fresh
// line, also after an unfinished progress bar. Backspaces and carriage
// returns count: after "\r" or after backspacing to the column where the line
// began the cursor is in the first column again only if the column count says
// so. Nothing else may write to stdout, or the column is lost.
#ifndef MESHCORE_CONSOLE_H
#define MESHCORE_CONSOLE_H

#include <cstddef>

// Writes formatted text to standard output (not flushed).
void Console_Printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Writes n bytes to standard output (not flushed).
void Console_Write(const char *text, size_t n);
// Flushes standard output.
void Console_Flush(void);
// 1 when the cursor stands in the first column of a line.
int Console_AtLineStart(void);
// Ends the open line (a line feed) unless the cursor stands in the first
// column, so that a message after a progress bar or an open line starts on
// a line of its own.
void Console_FreshLine(void);
// The library's error line: "%sError (%s): %s\n" with a leading line feed
// unless the cursor is in the first column, the operation name and the text
// (printf-style). Flushed.
void Console_Error(const char *operation, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
// The library's warning line, as the error line but "Warning (%s): %s\n":
// something the run goes on from (a fallback, a file that may be cut).
void Console_Warning(const char *operation, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
// word as a message shows it, into buffer (size bytes, cut short to fit):
// a tab, a carriage return or a line feed as \t, \r, \n, other bytes below
// 32 and 127 as \xNN, a byte-order mark (EF BB BF) as \uFEFF; every other
// byte as it is. Returns buffer.
const char *Console_Shown(const char *word, char *buffer, size_t size);
// What a message adds about a word that holds a tab or a byte-order mark,
// which no reader takes for a blank: " (it holds a tab: entries are
// separated by spaces)", " (it begins with a byte-order mark: save the file
// as plain text without one)"; "" for any other word.
const char *Console_Hint(const char *word);
// Flushes the console and reads one character from standard input (the
// "Press Enter" pauses); returns it, or EOF.
int Console_WaitKey(void);

#endif
