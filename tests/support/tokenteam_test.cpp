// Team token reader against the token reader on the same bytes: every
// value bit for bit, the same presence results and the stream left at the
// same position, for the conversions' corner cases, separators and
// comments, windows of a few bytes to whole files (tokens, comments and
// line ends across window and piece boundaries), words the token reader
// would cut and lines longer than a window (the rest read by blocks), runs
// that end before the text and texts that end before the run, on teams of
// 2, 3 and 8 threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "textstream.h"
#include "token.h"
#include "tokenblock.h"
#include "tokenteam.h"
#include "workers.h"

namespace {

// Reads a run of reals reals and ints integers, starting after skip tokens
// read by the token reader, both ways; compares values, presence and where
// the streams stand.
void expectSame(const std::string &text, uint64_t reals, uint64_t ints, tWorkers *workers,
                const std::string &what, int skip = 0) {
  FILE *a = Test_StreamOf(text), *b = Test_StreamOf(text);
  for (int i = 0; i < skip; i++) Token_GetInt(a, nullptr), Token_GetInt(b, nullptr);
  tTokenTeam *team = TokenTeam_Start(a, reals, ints, workers);
  ASSERT_NE(team, nullptr) << what;
  for (uint64_t i = 0; i < reals + ints; i++) {
    int fast, slow;
    if (i < reals) {
      double x = -77, y = -77;
      fast = TokenTeam_GetDouble(team, &x);
      slow = Token_GetDouble(b, &y);
      ASSERT_EQ(memcmp(&x, &y, sizeof x), 0) << what << ": real " << i << " " << x << " " << y;
    } else {
      int32_t x = -77, y = -77;
      fast = TokenTeam_GetInt(team, &x);
      slow = Token_GetInt(b, &y);
      ASSERT_EQ(x, y) << what << ": integer " << i;
    }
    ASSERT_EQ(fast, slow) << what << ": presence of read " << i;
  }
  TokenTeam_End(team);
  EXPECT_EQ(ftell(a), ftell(b)) << what;
  EXPECT_EQ(Test_RestOf(a), Test_RestOf(b)) << what;
  fclose(a);
  fclose(b);
}

// A token count of text as the token reader sees it (to size runs).
uint64_t tokensOf(const std::string &text) {
  FILE *f = Test_StreamOf(text);
  uint64_t n = 0;
  while (Token_GetInt(f, nullptr)) n++;
  fclose(f);
  return n;
}

struct tTeams {
  tWorkers *w[3] = {Workers_Create(2), Workers_Create(3), Workers_Create(8)};
  ~tTeams() {
    for (tWorkers *x : w) Workers_Free(x);
  }
};

const char *const kTokens[] = {
    "0", "-0", "+0", "7", "-7", "+8", "007", "2147483647", "2147483648", "-2147483649",
    "99999999999999999999999", "1.5", "-2.5e-1", ".5", "5.", ".", "-", "+", "1e", "1e+",
    "1E5", "1.e5", "+1.5", "--1", "0x1p3", "inf", "-inf", "nan", "1e400", "1e-400", "4.9e-324",
    "1e-310", "2.2250738585072011e-308", "1.7976931348623159e308", "0e999999999999",
    "12345678901234567890", "0.1000000000000000055511151231257827", "12abc", "1.5x", "1-2",
    "\t4", "4\t", "\v5", "1,5", "0.30000000000000004", "-1.2345678901e-05"};

}  // namespace

TEST(TokenTeam, ConvertsEveryCornerCaseAsTheTokenReader) {
  tTeams teams;
  std::string all;
  for (const char *t : kTokens) all += std::string(t) + " 11 " + t + "\n";
  uint64_t n = tokensOf(all);
  for (uint32_t window : {7u, 64u, 1000u, 8u << 20}) {
    uint32_t was = TokenTeam_SetWindow(window);
    for (tWorkers *w : teams.w) {
      std::string what = "window " + std::to_string(window) + ", " +
                         std::to_string(Workers_Count(w)) + " threads";
      expectSame(all, n, 0, w, what + ", reals");
      expectSame(all, 0, n, w, what + ", integers");
      expectSame(all, n / 3, n - n / 3, w, what + ", reals then integers");
    }
    TokenTeam_SetWindow(was);
  }
}

TEST(TokenTeam, SeparatesEndsAndFallsBackAsTheTokenReader) {
  tTeams teams;
  std::string longWord(300, '7');
  std::string longLine(5000, '1');
  for (size_t i = 10; i < longLine.size(); i += 11) longLine[i] = ' ';
  const std::string texts[] = {
      "",
      "   \n\r\n  ",
      "42",
      "42 ",
      "12*note\n34 5",
      "12*note\r\n34 5",
      "12 *note\n34 5",
      "*only a comment",
      "5 *no line end",
      "5*no line end",
      "1\r2\r\n3\n\n\n4",
      "*one\n*two\r\n 6 * x\n 7 8 9",
      "1 2 3\n" + longWord + " 4 5\n6 7\n",
      "1 2\n" + longLine + "\n3 4\n",
      "1 2 3 4 5 6 7 8 9 10 11 12\n13 14",
  };
  for (uint32_t window : {5u, 16u, 100u, 8u << 20}) {
    uint32_t was = TokenTeam_SetWindow(window);
    for (tWorkers *w : teams.w)
      for (size_t k = 0; k < sizeof texts / sizeof texts[0]; k++) {
        const std::string &text = texts[k];
        uint64_t n = tokensOf(text);
        std::string what = "text " + std::to_string(k) + ", window " + std::to_string(window) +
                           ", " + std::to_string(Workers_Count(w)) + " threads";
        expectSame(text, n / 2, n - n / 2, w, what + ": the whole text");
        expectSame(text, n / 2, n + 3 - n / 2, w, what + ": a run beyond the text");
        if (n > 2) expectSame(text, 1, n - 3, w, what + ": a run that stops short", 1);
      }
    TokenTeam_SetWindow(was);
  }
}

TEST(TokenTeam, ReadsRandomTextsOfManyWindowsAsTheTokenReader) {
  tTeams teams;
  std::mt19937 rng(28);
  const char *pieces[] = {" ", "  ", "\n", "\r\n", "\r", "*c\n", " *x y\r", "\t"};
  for (int round = 0; round < 6; round++) {
    std::string text;
    for (int i = 0; i < 3000; i++) {
      text += kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])];
      text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
      if (rng() % 5 == 0) text += std::to_string(rng() % 100000) + " ";
    }
    uint64_t n = tokensOf(text);
    uint32_t was = TokenTeam_SetWindow(1000 + 997 * (uint32_t)round);
    for (tWorkers *w : teams.w)
      expectSame(text, n / 2, n - n / 2 - (uint64_t)round, w,
                 "round " + std::to_string(round) + ", " + std::to_string(Workers_Count(w)) + " threads");
    TokenTeam_SetWindow(was);
  }
}

TEST(TokenTeam, RefusesWhatItCannotRead) {
  tWorkers *two = Workers_Create(2);
  FILE *f = Test_StreamOf("1 2 3");
  EXPECT_EQ(TokenTeam_Start(f, 3, 0, nullptr), nullptr);  // no team
  EXPECT_EQ(TokenTeam_Start(nullptr, 3, 0, two), nullptr);
  int was = TokenBlock_Literal();
  EXPECT_EQ(was, 0);
  fclose(f);
  FILE *pipe = popen("echo 1 2 3", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(TokenTeam_Start(pipe, 3, 0, two), nullptr);  // cannot seek
  pclose(pipe);
  TokenTeam_End(nullptr);
  Workers_Free(two);
}
