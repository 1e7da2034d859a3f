// Progress indicator: its exact bytes, the share of cells per record, the
// flushes, and what a terminal shows after it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "console.h"
#include "progress.h"
#include "runprog.h"

namespace {

// Checks the progress indicator by the exact bytes it sends to the console. Captured runs calls
// with standard output redirected and returns what they wrote, and Screen replays such bytes to
// find what a terminal line would show. The console's column and the current pass outlive each
// capture, so a test can spread one pass over several captures, and each test calls ToLineStart
// before it begins.
template <class F>
std::string Captured(F f) {
  return Test_CaptureStdout([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

// Brings the console's cursor column to 0 without showing anything.
void ToLineStart() {
  if (!Console_AtLineStart()) Captured([] { Console_Write("\n", 1); });
}

// The bar is 2 + 25 + 1 = 28 characters wide. The 26 backspaces go back over the bracket and the
// 25 blanks, leaving the cursor on the first cell.
const std::string BAR = " [" + std::string(25, ' ') + "]" + std::string(26, '\b');

// Each round steps left, overwrites the character with a blank and steps left again, because a
// backspace alone erases nothing.
std::string erase(size_t times) {
  std::string out;
  for (size_t i = 0; i < times; i++) out += "\b \b";
  return out;
}

// One terminal line: overwrites in place, backspace moves left, stops at 0.
struct Screen {
  std::string line;
  size_t cursor = 0;
  void show(const std::string &bytes) {
    for (char c : bytes) {
      if (c == '\b') {
        if (cursor > 0) cursor--;
      } else {
        if (cursor >= line.size()) line.resize(cursor + 1, ' ');
        line[cursor++] = c;
      }
    }
  }
};

TEST(Progress, StartPrintsTheLabelAndAnEmptyBar) {
  ToLineStart();
  EXPECT_EQ(Captured([] { Progress_Start("Reading points", 7); }), "Reading points" + BAR);
  // Finish fills the missing cells and writes the bracket over the old one, which puts the cursor
  // at the end of the line; 14 characters of label and 28 of bar are then rubbed out.
  EXPECT_EQ(Captured([] { Progress_Finish(); }), std::string(25, '*') + "]" + erase(14 + 28));
  EXPECT_EQ(Captured([] { Progress_Start(nullptr, 7); }), BAR);
  EXPECT_EQ(Captured([] { Progress_Finish(); }), std::string(25, '*') + "]" + erase(28));
}

struct ShareCase {
  uint32_t total;
  std::vector<uint32_t> counts;
  std::vector<size_t> cells;  // cells drawn by each update
};

TEST(Progress, DrawsTheTruncatedShareOf25Cells) {
  // The cells due are count * 25 / total rounded down, less those already drawn. With a total of 3
  // that is 8, 16 and 25, so 8, 8 and 9 are added. The last case needs arithmetic wider than 32
  // bits: 171798692 * 25 is 4294967300, just above the total.
  const ShareCase cases[] = {
      {3, {1, 2, 3}, {8, 8, 9}},
      {1000, {1, 39, 40, 79, 80, 1000}, {0, 0, 1, 0, 1, 23}},
      {10, {5000, 11, 10}, {25, 0, 0}},      // above the total: a full bar, no more
      {10, {6, 3, 6, 7}, {15, 0, 0, 2}},     // never shrinks
      {0, {0, 1, 100}, {0, 0, 0}},           // a total of 0 draws nothing
      {4294967295u, {4294967295u}, {25}},
      {4294967295u, {171798692u}, {1}},      // 171798691.8 records per cell
  };
  for (const ShareCase &c : cases) {
    ToLineStart();
    Captured([&] { Progress_Start("x", c.total); });
    for (size_t i = 0; i < c.counts.size(); i++) {
      std::string out = Captured([&] { Progress_Update(c.counts[i]); });
      EXPECT_EQ(out, std::string(c.cells[i], '*')) << "total " << c.total << " update " << i;
    }
    Captured([] { Progress_Finish(); });
  }
}

TEST(Progress, FinishCompletesTheBarAndRubsOutTheWholeLine) {
  ToLineStart();
  std::string out = Captured([] {
    Progress_Start("ab", 4);
    Progress_Update(2);
    Progress_Finish();
  });
  // 2 of 4 records give 12.5 cells, cut to 12; Finish supplies the other 13.
  std::string cells12 = std::string(12, '*'), cells13 = std::string(13, '*');
  EXPECT_EQ(out, "ab" + BAR + cells12 + cells13 + "]" + erase(2 + 28));
  EXPECT_TRUE(Console_AtLineStart());

  // A total of 0 still leaves a clean line.
  out = Captured([] {
    Progress_Start("ab", 0);
    Progress_Finish();
  });
  EXPECT_EQ(out, "ab" + BAR + std::string(25, '*') + "]" + erase(2 + 28));
  EXPECT_TRUE(Console_AtLineStart());
}

TEST(Progress, LeavesTheCursorWhereTheLabelBeganOnABlankLine) {
  for (uint32_t records : {0u, 1u, 3u, 1000u}) {
    ToLineStart();
    std::string out = Captured([&] {
      // Eight characters stand before the label, and the rubbing out must stop right after them.
      Console_Printf("Step 2: ");
      Progress_Start("Sorting points", records);
      for (uint32_t i = 1; i <= records; i++) Progress_Update(i);
      Progress_Finish();
    });
    Screen screen;
    screen.show(out);
    EXPECT_EQ(screen.cursor, 8u) << records;
    EXPECT_EQ(screen.line, "Step 2: " + std::string(14 + 28, ' ')) << records;
    EXPECT_FALSE(Console_AtLineStart());
  }
  // The line still holds "Step 2: " as far as the console knows, so the column is reset for
  // whatever runs next.
  ToLineStart();
}

TEST(Progress, IsIdleOutsideAPass) {
  ToLineStart();
  Captured([] {
    Progress_Start("a", 2);
    Progress_Finish();
  });
  EXPECT_EQ(Captured([] {
              Progress_Update(2);
              Progress_Finish();
            }),
            "");
  EXPECT_TRUE(Console_AtLineStart());
}

// The size of the file behind descriptor 1 counts just the bytes already flushed, so it tells when
// a flush happened. It has meaning only while output is captured into a regular file.
off_t stdoutSize() {
  struct stat st;
  fstat(1, &st);
  return st.st_size;
}

TEST(Progress, FlushesAfterStartEveryCellAndFinish) {
  ToLineStart();
  std::vector<off_t> sizes;
  Captured([&] {
    Progress_Start("abc", 5);
    sizes.push_back(stdoutSize());
    for (uint32_t i = 1; i <= 5; i++) {
      Progress_Update(i);
      sizes.push_back(stdoutSize());
    }
    // Starting again without a Finish prints a full label and bar once more.
    Progress_Start("abc", 5);
    Progress_Finish();
    sizes.push_back(stdoutSize());
  });
  // Label 3, bar 28 and backspaces 26 make 57 bytes. Each of the five updates adds 5 cells, and
  // the final Finish adds 25 cells, the bracket and 31 erasures of 3 bytes, for 258 in all.
  const off_t start = 3 + 28 + 26;
  std::vector<off_t> expected = {start, start + 5, start + 10, start + 15, start + 20, start + 25,
                                 2 * start + 25 + 25 + 1 + 3 * (3 + 28)};
  EXPECT_EQ(sizes, expected);
}

}  // namespace
