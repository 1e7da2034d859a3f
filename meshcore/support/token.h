// Token reader: every text input of the system goes through it.
//
// Tokens are separated by the space character only; line feed and carriage
// return are delivered as spaces, and a '*' starts a comment that runs to the
// end of the line (it also ends a token in which it stands). Tabs and every
// other byte are ordinary token characters. At the end of the stream tokens
// are empty forever, converting to 0, 0.0 and "". Reading is
// character-at-a-time through the unlocked buffered stream.
#ifndef MESHCORE_TOKEN_H
#define MESHCORE_TOKEN_H

#include <cstdint>
#include <cstdio>

enum { TOKEN_BUFFER = 256 };  // a token holds at most 255 characters

// Next character after comment and line-end handling; EOF at the end.
int Token_ReadChar(FILE *stream);
// Fills buffer (TOKEN_BUFFER bytes) with the next token, zero-terminated,
// possibly empty. Returns 1 if the token ended at a blank or was cut at 255
// characters, 0 if it ended at the end of the stream.
int Token_ReadWord(FILE *stream, char *buffer);
// As Token_ReadWord, with *length the bytes stored: more than strlen
// (buffer) when the token holds a zero byte, 0 only at the end of the
// stream.
int Token_ReadWordLength(FILE *stream, char *buffer, int *length);
// Next token as a 32-bit integer (atol-like); 0 for an absent stream.
int32_t Token_ReadInt(FILE *stream);
// Next token as a double (strtod's longest prefix); 0.0 for an absent stream.
double Token_ReadDouble(FILE *stream);
// Next token as a new string from Memory_Get; none for an absent stream or
// when memory runs out.
char *Token_ReadString(FILE *stream);

// The conversions above of a token already read (zero-terminated, as
// Token_ReadWord leaves it): for readers that find the tokens elsewhere.
int32_t Token_WordInt(const char *word);
double Token_WordDouble(const char *word);

// Checked forms for readers of files that must not be short: they convert as
// the forms above and return 0 when the token was empty (the stream ended
// before the value), 1 otherwise.
int Token_GetInt(FILE *stream, int32_t *value);
int Token_GetDouble(FILE *stream, double *value);

// Strict conversions of a whole token, for readers that must refuse a typo
// instead of reading its numeric prefix ("1,4" is not 1, "1.5s" not 1.5):
// blanks (space, tab, vertical tab, form feed) may stand around the number,
// nothing else. Token_ToInt takes an optional sign and decimal digits of a
// value within the 32-bit range; Token_ToReal whatever strtod reads as one
// number (also "inf" and "nan", which the callers' range checks refuse; a
// magnitude beyond the double range arrives as +-inf). Both return 1 and
// set *value when the text is such a number, else 0 and leave *value.
int Token_ToInt(const char *text, int32_t *value);
int Token_ToReal(const char *text, double *value);

// A count of a file header: as Token_GetInt, with the token itself into
// text (TOKEN_BUFFER bytes). 1, 0 when the stream ended before it, -1 when
// its number lies outside the 32-bit range: *value then holds the nearest
// limit, and a message should show text, the number as written.
int Token_GetCount(FILE *stream, int32_t *value, char *text);

// 1 when stream stands at its end right after a token's last character:
// the last number read was the file's last byte, with no blank or line end
// after it. The chain's writers end every line with a line feed, so such a
// file was most likely cut inside that number. 0 otherwise, and for a
// stream that cannot seek (a pipe); the position stays.
int Token_EndsInToken(FILE *stream);

#endif
