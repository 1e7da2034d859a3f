// Token reader: separators, comments, line ends, the 255-byte cut, the
// conversions and the end of the stream.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "memory.h"
#include "token.h"

namespace {

// A binary stream holding exactly text (zero bytes included).
struct Stream {
  // Owned by the struct and closed by its destructor, so a Stream must not be copied: both copies
  // would close the same file.
  FILE *file;
  explicit Stream(const std::string &text) : file(tmpfile()) {
    fwrite(text.data(), 1, text.size(), file);
    // The rewind also does the repositioning that C requires between writing and reading on one
    // stream.
    rewind(file);
  }
  ~Stream() { fclose(file); }
};

// Collects the tokens of text until the reader reports the end. A return of 0 has two meanings
// here: with an empty buffer nothing was left, with text in it the last token ran up to the end of
// the stream and still counts.
std::vector<std::string> allWords(const std::string &text) {
  Stream s(text);
  std::vector<std::string> words;
  char buffer[TOKEN_BUFFER];
  // The bound makes a reader that never reports its end fail the comparison instead of hanging the
  // test.
  for (int guard = 0; guard < 100; guard++) {
    int more = Token_ReadWord(s.file, buffer);
    if (!more && buffer[0] == '\0') break;
    // The copy stops at the first zero byte, so tokens holding zero bytes cannot be checked
    // through this helper.
    words.push_back(buffer);
    if (!more) break;
  }
  return words;
}

struct WordCase {
  const char *name;
  std::string input;
  std::vector<std::string> words;
};

TEST(TokenReadWord, SplitsOnlyAtBlanksLineEndsAndComments) {
  const WordCase cases[] = {
      {"comment after blank", "12 *note\n34", {"12", "34"}},
      {"comment ends token", "12*note\n34", {"12", "34"}},
      {"comment at end of stream", "5 *no line end", {"5"}},
      {"tab starts a token", "\t7 8", {"\t7", "8"}},
      {"tab inside a token", "a\tb c", {"a\tb", "c"}},
      {"crlf", "1\r\n2\r\n", {"1", "2"}},
      {"crlf after comment", "1 *x\r\n2", {"1", "2"}},
      {"bare cr", "1\r2", {"1", "2"}},
      {"runs of blanks", "   a  \n\n  b   ", {"a", "b"}},
      {"vertical tab and form feed are token bytes", "a\vb\fc", {"a\vb\fc"}},
      {"comment-only lines", "*one\n*two\r\n x", {"x"}},
      {"empty stream", "", {}},
      {"blanks only", " \n \r\n ", {}},
  };
  // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
  for (const WordCase &c : cases) EXPECT_EQ(allWords(c.input), c.words) << c.name;
}

// A return of 1 means that the token ended before the stream did. "cd" touches the end and gives 0
// although it was read, so a caller has to look at the buffer as well.
TEST(TokenReadWord, ReturnsWhetherTheTokenEndedBeforeTheEnd) {
  char buffer[TOKEN_BUFFER];
  Stream s("ab cd");
  EXPECT_EQ(Token_ReadWord(s.file, buffer), 1);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(Token_ReadWord(s.file, buffer), 0);
  EXPECT_STREQ(buffer, "cd");
  // Reads past the end must also clear the buffer, or the old "cd" would pass for a new token.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Token_ReadWord(s.file, buffer), 0);
    EXPECT_STREQ(buffer, "");
  }
}

// In "ab  c\nX" the first read takes "ab" and one blank, Token_ReadChar takes the second blank,
// and the next read takes "c" with its line feed.
TEST(TokenReadWord, ConsumesExactlyOneBlankAfterTheToken) {
  char buffer[TOKEN_BUFFER];
  Stream s("ab  c\nX");
  Token_ReadWord(s.file, buffer);
  EXPECT_EQ(Token_ReadChar(s.file), ' ');  // the second blank is still there
  Token_ReadWord(s.file, buffer);
  EXPECT_STREQ(buffer, "c");
  // Plain getc shows that the reader holds back no byte of its own: the position in the stream is
  // the whole state.
  EXPECT_EQ(getc(s.file), 'X');  // the line feed after c was consumed
}

TEST(TokenReadWord, CutsLongTokensAt255AndKeepsTheRest) {
  std::string text(300, 'x');
  // The cycling letters make a lost or doubled byte at the cut visible. Index 254 holds 'u' and
  // index 255 holds 'v', so the second word has to start with 'v'.
  for (size_t i = 0; i < text.size(); i++) text[i] = (char)('a' + i % 26);
  std::vector<std::string> words = allWords(text + " y");
  // The 300 bytes come out as 255 and 45, then "y". This must be an ASSERT because the lines below
  // index the vector.
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], text.substr(0, 255));
  EXPECT_EQ(words[1], text.substr(255));
  EXPECT_EQ(words[2], "y");

  // A cut token reports 1 even when the stream ends right after it.
  char buffer[TOKEN_BUFFER];
  Stream exact(std::string(255, 'q'));
  EXPECT_EQ(Token_ReadWord(exact.file, buffer), 1);
  EXPECT_EQ(std::string(buffer), std::string(255, 'q'));
  // The end shows only on this extra read, with an empty buffer, so the cut token is not followed
  // by a false empty one.
  EXPECT_EQ(Token_ReadWord(exact.file, buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(TokenReadWord, KeepsZeroBytesWhichEndTheString) {
  // The length is given because the plain constructor would stop at the zero byte and keep only
  // "ab".
  Stream s(std::string("ab\0cd ef", 8));
  char buffer[TOKEN_BUFFER];
  EXPECT_EQ(Token_ReadWord(s.file, buffer), 1);
  EXPECT_STREQ(buffer, "ab");
  // Reading five bytes past the apparent end of the string shows that "cd" was stored too: the
  // zero byte did not split the token.
  EXPECT_EQ(std::string(buffer, 5), std::string("ab\0cd", 5));
  EXPECT_EQ(Token_ReadWord(s.file, buffer), 0);
  EXPECT_STREQ(buffer, "ef");
}

// The comment and the CR LF after it come out as two blanks together, while the comment that runs
// into the end of the stream gives EOF and no blank.
TEST(TokenReadChar, DeliversLineEndsAndCommentsAsOneBlank) {
  Stream s("a*c\r\nb*z");
  const int expected[] = {'a', ' ', ' ', 'b', EOF, EOF};
  for (int e : expected) EXPECT_EQ(Token_ReadChar(s.file), e);
}

struct IntCase {
  const char *token;
  int32_t value;
};

// Conversion stops at the first byte that does not fit, so "1e3" is 1 as an integer and "+-3" is
// 0. Values out of range stick to the nearer limit: 2147483648 gives INT32_MAX and does not wrap.
TEST(TokenReadInt, ConvertsLikeAtolAndSaturates) {
  const IntCase cases[] = {
      {"12", 12},           {"-7", -7},          {"+8", 8},
      {"12abc", 12},        {"1.5", 1},          {"1e3", 1},
      {"abc", 0},           {"-", 0},            {"+-3", 0},
      {"\t7", 7},           {"\v\f5", 5},        {"007", 7},
      {"2147483647", INT32_MAX},                 {"2147483648", INT32_MAX},
      {"99999999999999999999999", INT32_MAX},    {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},                {"-99999999999999999999", INT32_MIN},
  };
  for (const IntCase &c : cases) {
    // The trailing 99 proves that the whole token is consumed even when only its front converts:
    // after "12abc" the next value is 99, not something made from "abc".
    Stream s(std::string(c.token) + " 99");
    EXPECT_EQ(Token_ReadInt(s.file), c.value) << c.token;
    EXPECT_EQ(Token_ReadInt(s.file), 99) << "after " << c.token;
  }
}

struct DoubleCase {
  const char *token;
  double value;
};

TEST(TokenReadDouble, ConvertsTheLongestNumericPrefix) {
  const DoubleCase cases[] = {
      {"1.5", 1.5},   {"-2.5e-1", -0.25}, {"1e3", 1000.0}, {".5", 0.5},
      {"3.0xyz", 3.0}, {"abc", 0.0},      {"\t4", 4.0},    {"1E+2", 100.0},
      {"7.", 7.0},    {"-0", 0.0},        {"1e", 1.0},     {"0.1", 0.1},
  };
  for (const DoubleCase &c : cases) {
    // The token is the whole stream, so each value is also read without a separator after it.
    Stream s(c.token);
    // The comparison is exact, but -0.0 == 0.0 holds, so the sign of the "-0" case is not checked
    // here.
    EXPECT_EQ(Token_ReadDouble(s.file), c.value) << c.token;
  }
}

// The end of a stream and a missing stream differ for strings: the first gives an empty string,
// the second a null pointer.
TEST(TokenReaders, GiveZerosForeverAtTheEndAndForNoStream) {
  Stream s("5");
  EXPECT_EQ(Token_ReadInt(s.file), 5);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Token_ReadInt(s.file), 0);
    EXPECT_EQ(Token_ReadDouble(s.file), 0.0);
    // Even the empty string is a block of its own that the caller has to free.
    char *text = Token_ReadString(s.file);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    Memory_Free(text);
  }
  EXPECT_EQ(Token_ReadInt(nullptr), 0);
  EXPECT_EQ(Token_ReadDouble(nullptr), 0.0);
  EXPECT_EQ(Token_ReadString(nullptr), nullptr);
}

TEST(TokenReadString, CopiesTheTokenIntoAPoolBlock) {
  std::string longName(255, 'p');
  Stream s("path/to/file.grid *c\n" + longName + " last");
  // All three strings are held before any is freed, so a buffer shared between calls would show up
  // as overwritten text.
  char *first = Token_ReadString(s.file);
  char *second = Token_ReadString(s.file);
  char *third = Token_ReadString(s.file);
  ASSERT_TRUE(first && second && third);
  EXPECT_STREQ(first, "path/to/file.grid");
  EXPECT_EQ(std::string(second), longName);
  EXPECT_STREQ(third, "last");
  Memory_Free(first);
  Memory_Free(second);
  Memory_Free(third);
  EXPECT_EQ(Memory_Check(), 1);
}

// The return value tells presence and the stored number does not: "x" stores 0 and returns 1, the
// end of the stream stores 0 and returns 0.
TEST(TokenGet, ReportsWhetherAValueWasPresent) {
  Stream s("3 x 2.5\n");
  int32_t i = -1;
  double d = -1.0;
  EXPECT_EQ(Token_GetInt(s.file, &i), 1);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(Token_GetInt(s.file, &i), 1);  // present, converts to 0
  EXPECT_EQ(i, 0);
  EXPECT_EQ(Token_GetDouble(s.file, &d), 1);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(Token_GetInt(s.file, &i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(Token_GetDouble(s.file, &d), 0);
  // d held 2.5 before this read, so an absent value overwrites the variable and does not leave the
  // old number in it.
  EXPECT_EQ(d, 0.0);
  // The last value of a file without a final line end is still present.
  Stream last("42");
  // Token_ReadWord returns 0 for a last token like this one, yet Token_GetInt has to report it as
  // present.
  EXPECT_EQ(Token_GetInt(last.file, &i), 1);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(Token_GetInt(nullptr, &i), 0);
  EXPECT_EQ(Token_GetDouble(nullptr, &d), 0);
}

// A stream read to its end right after a number (no blank, no line end
// after it) is told apart from one that ends as the chain's writers end
// theirs; a pipe, which cannot be measured, is never said to.
TEST(TokenEndsInToken, TellsAFileCutInItsLastNumber) {
  struct {
    std::string text;
    int numbers;  // read before asking
    int ends;
  } cases[] = {
      {"1 2.5\n", 2, 0}, {"1 2.5", 2, 1}, {"1 2.", 2, 1}, {"1 2.5 ", 2, 0},
      {"1 2.5\r\n", 2, 0}, {"1 2.5 *note", 2, 0}, {"1 2.5\n3", 2, 0},
      {"", 0, 0}, {"7", 1, 1},
  };
  // "1 2." converts to 2 without complaint, so only this query reveals a possible cut. A single
  // blank after the number is enough for 0, and "1 2.5\n3" gives 0 because the two reads stop
  // before the end.
  for (const auto &c : cases) {
    Stream s(c.text);
    // A null target drops the value; the read is made only to advance the stream.
    for (int i = 0; i < c.numbers; i++) Token_GetDouble(s.file, nullptr);
    // The query must leave the position as it was, so that a caller can ask and then read on.
    long at = ftell(s.file);
    EXPECT_EQ(Token_EndsInToken(s.file), c.ends) << "'" << c.text << "'";
    EXPECT_EQ(ftell(s.file), at) << "the position moved";
  }
  // The same bytes in a file would give 1, as "1 2.5" does above; the 0 below comes from the pipe
  // alone.
  FILE *pipe = popen("printf '1 2'", "r");
  ASSERT_NE(pipe, nullptr);
  Token_GetDouble(pipe, nullptr);
  Token_GetDouble(pipe, nullptr);
  EXPECT_EQ(Token_EndsInToken(pipe), 0);
  pclose(pipe);
  EXPECT_EQ(Token_EndsInToken(nullptr), 0);
}

}  // namespace
