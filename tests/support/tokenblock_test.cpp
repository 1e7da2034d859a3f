// Block token reader against the token reader on the same bytes: every
// value bit for bit, the same presence results, and the stream left at the
// same position with the same bytes after it, for the corner cases of the
// conversions, for tokens and comments across the 64 KiB block boundary, for
// random texts of many blocks and for a stream that cannot seek.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "textstream.h"
#include "token.h"
#include "tokenblock.h"

namespace {

// Reads text by kinds ('i' integer, 'd' real; the string repeats) until both
// readers have been past the end four times, or `stopAfter` reads, then
// compares where both streams stand.
void expectSame(const std::string &text, const std::string &kinds, const std::string &what,
                size_t stopAfter = SIZE_MAX, FILE *blockStream = nullptr) {
  // A stream passed in stays with the caller, who closes it; one opened here is closed below.
  FILE *a = blockStream ? blockStream : Test_StreamOf(text);
  FILE *b = Test_StreamOf(text);
  tTokenBlock *block = new tTokenBlock;
  TokenBlock_Start(block, a);
  int pastEnd = 0;
  // Stops after four absent reads, to check that the end stays the end. With stopAfter 0 nothing
  // is read between start and end.
  for (size_t i = 0; pastEnd < 4 && i < stopAfter; i++) {
    char kind = kinds[i % kinds.size()];
    int fast, slow;
    if (kind == 'i') {
      // Both targets start from the same odd value, so a reader that fails to store while the
      // other does is caught.
      int32_t x = -77, y = -77;
      fast = TokenBlock_GetInt(block, &x);
      slow = Token_GetInt(b, &y);
      ASSERT_EQ(x, y) << what << ": integer " << i;
    } else {
      double x = -77, y = -77;
      fast = TokenBlock_GetDouble(block, &x);
      slow = Token_GetDouble(b, &y);
      // Comparing bytes tells -0 from 0 and lets a NaN match itself, neither of which == would do.
      ASSERT_EQ(memcmp(&x, &y, sizeof x), 0) << what << ": real " << i << " " << x << " " << y;
    }
    // A failed ASSERT leaves only this function; the calling test goes on with its next text.
    ASSERT_EQ(fast, slow) << what << ": presence of read " << i;
    if (!slow) pastEnd++;
  }
  // The block reader must be ended before the streams are compared, since only then does its
  // stream have to stand where the token reader's does.
  TokenBlock_End(block);
  delete block;
  // A stream passed in may be unable to seek and so has no position to compare; for it only the
  // values and the presence results count.
  if (!blockStream) {
    EXPECT_EQ(ftell(a), ftell(b)) << what;
    EXPECT_EQ(Test_RestOf(a), Test_RestOf(b)) << what;
    fclose(a);
  }
  fclose(b);
}

TEST(TokenBlock, ConvertsEveryCornerCaseAsTheTokenReader) {
  const char *tokens[] = {
      "0", "-0", "+0", "7", "-7", "+8", "007", "2147483647", "2147483648", "-2147483648",
      "-2147483649", "99999999999999999999999", "1.5", "-2.5e-1", ".5", "-.5", "5.", ".",
      "-", "+", "1e", "1e+", "1e-", "1E5", "1e05", "1.e5", "+1.5", "-+1", "--1", "0x1p3",
      "0X10", "inf", "-inf", "infinity", "nan", "NaN(12)", "1e400", "-1e400", "1e-400",
      "2.4e-324", "4.9e-324", "1e-310", "2.2250738585072011e-308", "2.2250738585072014e-308",
      "1.7976931348623157e308", "1.7976931348623159e308", "0e999999999999", "0.000e-999",
      "1234567890123456789", "12345678901234567890", "0.1000000000000000055511151231257827",
      "123456789012345678901234567890123456789012345678901234567890123456789",
      "12abc", "1.5x", "3.0xyz", "1-2", "1e5.5", "\t4", "4\t", "\v5", "1,5", "1_000",
      "0.30000000000000004", "9007199254740993", "-1.2345678901e-05"};
  std::string all;
  for (const char *t : tokens) {
    // Each token stands at the start of a line, before a blank, and again before the line feed.
    // The 11 between them shows whether the reader is still in step after an odd spelling: "1.5"
    // gives "1.5 11 1.5\n".
    std::string text = std::string(t) + " 11 " + t + "\n";
    expectSame(text, "i", std::string("integers of ") + t);
    expectSame(text, "d", std::string("reals of ") + t);
    expectSame(text, "di", std::string("mixed of ") + t);
    all += text;
  }
  expectSame(all, "d", "all tokens as reals");
  // Three kinds over three tokens a line: the first copy is read as an integer, the 11 and the
  // second copy as reals.
  expectSame(all, "idd", "all tokens mixed");
}

TEST(TokenBlock, SeparatesAndEndsAsTheTokenReader) {
  // The two texts with an inner zero byte need their lengths, or they would end at that byte.
  const std::string texts[] = {
      "",
      "   \n\r\n  ",
      "42",
      "42 ",
      "1.5",
      "12*note\n34",
      "12*note\r\n34",
      "12 *note\n34",
      "*only a comment",
      "5 *no line end",
      "5*no line end",
      "1\r2\r\n3\n\n\n4",
      "*one\n*two\r\n 6 * x\n 7",
      "3 4",
      std::string("1 2\0 3 4", 8),
      std::string("1 2 3\0", 6),
      "-",
      "1e",
  };
  for (const std::string &text : texts) {
    expectSame(text, "i", "integers of '" + text + "'");
    expectSame(text, "d", "reals of '" + text + "'");
    expectSame(text, "id", "mixed of '" + text + "'");
  }
  // A token of 255 bytes and more is cut by the token reader; the rest is the
  // next token.
  std::string digits(300, '1');
  // Gives three integers: 255 ones and 45 ones, both saturating to INT32_MAX, and then 5.
  expectSame(digits + " 5", "i", "300 digits");
  // Exactly 255 digits fill a token with nothing left over, so the next token has to be 7.
  expectSame(std::string(255, '2') + "\n7", "d", "255 digits");
  expectSame(std::string(64, '3') + " " + std::string(65, '4') + " 1", "i", "64 and 65 digits");
}

TEST(TokenBlock, LeavesTheStreamWhereTheTokenReaderWould) {
  const std::string text = "3 4.5 *c\n 6  rest of the file";
  // With 0 reads, start and end alone must leave the stream at its first byte. The fourth read
  // takes "rest" as a real, which is present and converts to 0.
  for (size_t reads = 0; reads <= 4; reads++)
    expectSame(text, "idid", "after " + std::to_string(reads) + " reads", reads);
}

TEST(TokenBlock, TakesTokensAndCommentsAcrossTheBlockBoundary) {
  const size_t block = TOKENBLOCK_BYTES;
  const std::string tail = "12345 -6.5e-3*c\r\n7 *long comment here\n 8.25 +9 10";
  // The tail is 49 bytes long. At block - 60 it ends before the boundary and at block + 4 it
  // starts after it, so the boundary passes through every place in it; at block - 3, for example,
  // it splits "12345" into "123" and "45".
  for (size_t k = block - 60; k <= block + 4; k++) {
    std::string text = std::string(k, ' ') + tail;
    expectSame(text, "iddidii", "tail after " + std::to_string(k) + " blanks");
  }
  // A comment longer than a whole block, and one ending exactly at its end.
  expectSame("1 *" + std::string(3 * block, 'c') + "\n2 3", "i", "comment of three blocks");
  // Three bytes and block - 3 more fill the block exactly, so the line feed that closes the
  // comment is the first byte of the next one.
  expectSame("1 *" + std::string(block - 3, 'c') + "\n2 3", "i", "comment to the block's end");
  // Here the star is the last byte of the block and its line feed the first of the next.
  expectSame(std::string(block - 1, ' ') + "*\n5", "i", "comment start at the block's end");
}

// Texts of a few blocks from numbers, corner spellings and separators.
std::string randomText(std::mt19937_64 &g, size_t bytes) {
  const char *odd[] = {"+1.5", "0x1p3", "inf", "nan", "1e400", "1e-400", "4.9e-324", "1e",
                       "12abc", "\t7", "-", ".", "+3", "1.5e+3", "00", "-0.0"};
  // Each gap holds at least one separator, so two neighbouring pieces never merge into one token.
  const char *gaps[] = {" ", "\n", "\r\n", "  ", " *c\n", "*x\r", "\r", " * a comment \n"};
  std::string text;
  char number[64];
  while (text.size() < bytes) {
    // Out of ten picks four give integers, four reals, one an odd spelling and one a run of
    // letters.
    unsigned pick = g() % 10;
    if (pick < 4) {
      snprintf(number, sizeof number, "%d", (int)(g() % 2000001) - 1000000);
      text += number;
    } else if (pick < 8) {
      // The shift leaves 53 random bits, and dividing by 2^53 maps them to 0 up to but not
      // including 1, so v lies from -500 up to 500.
      double v = ((double)(g() >> 11) / 9007199254740992.0 - 0.5) * 1e3;
      // Picks 4 and 5 print ten digits, 6 and 7 print seventeen, which is enough to identify any
      // double and so tests the rounding harder.
      snprintf(number, sizeof number, pick < 6 ? "%.10g" : "%.17g", v);
      text += number;
    } else if (pick == 8) {
      text += odd[g() % (sizeof odd / sizeof *odd)];
    } else {
      // Runs have 0 to 299 letters: those above 255 are cut into two tokens, and an empty run
      // leaves only the gap.
      text += std::string(g() % 300, 'x');
    }
    text += gaps[g() % (sizeof gaps / sizeof *gaps)];
  }
  return text;
}

TEST(TokenBlock, ReadsRandomTextsOfManyBlocksAsTheTokenReader) {
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937_64 g(16);
  for (int round = 0; round < 12; round++) {
    // The random extra length moves the end of the text to a different place within the last
    // block.
    std::string text = randomText(g, 3 * TOKENBLOCK_BYTES + g() % 5000);
    const char *kinds[] = {"i", "d", "iiid", "ddi"};
    expectSame(text, kinds[round % 4], "random text " + std::to_string(round));
  }
}

// Read callback of the custom stream: hands out the front of the string and removes it. Once the
// string is empty it returns 0, which stdio takes as the end of the file.
ssize_t readCookie(void *cookie, char *buffer, size_t n) {
  std::string *text = static_cast<std::string *>(cookie);
  n = std::min(n, text->size());
  memcpy(buffer, text->data(), n);
  text->erase(0, n);
  return static_cast<ssize_t>(n);
}

TEST(TokenBlock, ReadsAStreamThatCannotSeekTokenByToken) {
  std::mt19937_64 g(3);
  std::string text = randomText(g, 2 * TOKENBLOCK_BYTES);
  // A separate copy, because the callback eats it up while expectSame still needs text for the
  // token reader. It must outlive the stream.
  std::string pending = text;
  // Without a seek callback, seeking on this stream fails, which is the condition under test.
  cookie_io_functions_t io = {readCookie, nullptr, nullptr, nullptr};
  FILE *pipe = fopencookie(&pending, "rb", io);
  ASSERT_NE(pipe, nullptr);
  expectSame(text, "id", "a stream without seeking", SIZE_MAX, pipe);
  fclose(pipe);
}

TEST(TokenBlock, LiteralHookAndNoStreamGiveTheTokenReader) {
  // The setter returns the previous setting, so the 0 also confirms that no earlier test left the
  // hook on.
  int was = TokenBlock_SetLiteral(1);
  EXPECT_EQ(was, 0);
  std::mt19937_64 g(5);
  expectSame(randomText(g, TOKENBLOCK_BYTES), "dii", "literal path");
  // The setting outlives this test and has to be put back, or later tests would run on the literal
  // path too.
  EXPECT_EQ(TokenBlock_SetLiteral(0), 1);
  tTokenBlock *block = new tTokenBlock;
  TokenBlock_Start(block, nullptr);
  // Starting from 5 shows that reads without a stream store a zero as well as reporting absence.
  int32_t i = 5;
  double d = 5;
  EXPECT_EQ(TokenBlock_GetInt(block, &i), 0);
  EXPECT_EQ(TokenBlock_GetDouble(block, &d), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(d, 0.0);
  TokenBlock_End(block);
  delete block;
}

}  // namespace
