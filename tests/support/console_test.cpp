// Console: the cursor column behind the error line's leading line feed, long
// texts, and the key wait.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "console.h"
#include "progress.h"
#include "runprog.h"

namespace {

// Runs the console functions with standard output captured, then compares both the bytes written
// and the column state that Console_AtLineStart reports afterwards. That state outlives a capture,
// so tests call ToLineStart before output whose result depends on the column. Captured hands its
// callable through a void pointer, because the helper takes a plain function and one argument;
// lambdas capturing by reference can therefore carry results back out. One case table serves both
// the error line and the fresh line tests.
template <class F>
std::string Captured(F f) {
  return Test_CaptureStdout([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

// Brings the console's cursor column to 0 without showing anything.
void ToLineStart() {
  // The line feed is written inside a capture, so it moves the tracked column without reaching the
  // test's own output.
  if (!Console_AtLineStart()) Captured([] { Console_Write("\n", 1); });
}

struct ErrorCase {
  const char *name;
  std::string before;  // written first
  // True when before leaves the column above 0: "ab\b" ends in column 1 and needs a feed, "ab\b\b"
  // ends in column 0 and does not.
  bool leadingFeed;
};

// Where the cursor stands after before, as the column rule sees it.
const ErrorCase cases[] = {
    {"nothing written", "", false},
    {"unfinished line", "Reading mesh", true},
    {"finished line", "Reading mesh\n", false},
    {"carriage return", "50%\r", false},
    {"backspaced to the start", "ab\b\b", false},
    {"backspaced part way", "ab\b", true},
    {"backspace at column zero stays there", "\n\b", false},
    {"text after backspace at column zero", "\n\bx", true},
    {"rubbed out word", "ab\b \b\b \b", false},
    {"tab", "\t", true},
    {"line feed then text", "a\nb", true},
};

TEST(ConsoleError, StartsAFreshLineOnlyWhenTheCursorIsNotInColumnZero) {
  for (const ErrorCase &c : cases) {
    ToLineStart();
    std::string out = Captured([&] {
      Console_Write(c.before.data(), c.before.size());
      Console_Error("Mesh_Read", "Number of elements differs in %s and %s files", ".grid", ".sol");
    });
    std::string line = "Error (Mesh_Read): Number of elements differs in .grid and .sol files\n";
    EXPECT_EQ(out, c.before + (c.leadingFeed ? "\n" : "") + line) << c.name;
    EXPECT_TRUE(Console_AtLineStart()) << c.name;
  }
}

// The programs' messages after a progress bar or an open line follow the
// same rule as the error line.
TEST(ConsoleFreshLine, EndsTheOpenLineOnlyWhenTheCursorIsNotInColumnZero) {
  for (const ErrorCase &c : cases) {
    ToLineStart();
    std::string out = Captured([&] {
      Console_Write(c.before.data(), c.before.size());
      Console_FreshLine();
    });
    EXPECT_EQ(out, c.before + (c.leadingFeed ? "\n" : "")) << c.name;
    EXPECT_TRUE(Console_AtLineStart()) << c.name;
  }
}

void startAndDraw(uint32_t records) {
  Progress_Start("Reading elements", 10);
  // With 4 records of the 10 announced, the bar is still incomplete when the loop ends.
  for (uint32_t i = 1; i <= records; i++) Progress_Update(i);
}

TEST(ConsoleError, FollowsProgressBars) {
  struct {
    const char *name;
    const char *prefix;  // printed before the label
    bool finish;
    bool leadingFeed;
  } cases[] = {
      {"unfinished bar", "", false, true},
      {"finished bar at line start", "", true, false},
      {"finished bar after text", "Step 3: ", true, true},
      {"unfinished bar after text", "Step 3: ", false, true},
  };
  for (auto &c : cases) {
    ToLineStart();
    std::string out = Captured([&] {
      Console_Printf("%s", c.prefix);
      startAndDraw(4);
      if (c.finish) Progress_Finish();
      Console_Error("Memory_Get", "Not enough memory");
    });
    std::string line = "Error (Memory_Get): Not enough memory\n";
    // The extra byte guarantees that a character precedes the error line; without it the index
    // below could wrap around.
    ASSERT_GE(out.size(), line.size() + 1) << c.name;
    EXPECT_EQ(out.substr(out.size() - line.size()), line) << c.name;
    // Only the byte just before the error line is compared, so the test does not depend on how the
    // bar is drawn.
    EXPECT_EQ(out[out.size() - line.size() - 1] == '\n', c.leadingFeed) << c.name;
  }
  // The last case leaves its bar unfinished, so it is ended here, with its output kept out of the
  // test log.
  Captured([] { Progress_Finish(); });
}

TEST(ConsolePrintf, WritesLongTextsWholeAndTracksTheirEnd) {
  for (size_t length : {2046u, 2047u, 2048u, 2049u, 10000u}) {
    std::string text(length, 'x');
    // The feed in the middle means the final column depends on the text after it: with an empty
    // tail the x's leave the line open.
    text[length / 2] = '\n';
    for (const std::string &tail : {std::string(""), std::string("\n")}) {
      ToLineStart();
      std::string out = Captured([&] { Console_Printf("%s%s", text.c_str(), tail.c_str()); });
      EXPECT_EQ(out, text + tail) << length;
      EXPECT_EQ(Console_AtLineStart(), !tail.empty()) << length;
    }
    ToLineStart();
    std::string out = Captured([&] { Console_Error("Mesh_Read", "cannot open %s", text.c_str()); });
    EXPECT_EQ(out, "Error (Mesh_Read): cannot open " + text + "\n") << length;
  }
}

TEST(ConsoleWrite, PassesEveryByteThrough) {
  ToLineStart();
  // The explicit length of 5 keeps the zero byte, which would otherwise end the string after "a".
  std::string bytes("a\0b\x7f\xff", 5);
  EXPECT_EQ(Captured([&] { Console_Write(bytes.data(), bytes.size()); }), bytes);
  EXPECT_FALSE(Console_AtLineStart());
  ToLineStart();
}

off_t stdoutSize() {
  struct stat st;
  // Descriptor 1 is asked directly, so text still held in stdio's buffer is not counted.
  fstat(1, &st);
  return st.st_size;
}

TEST(ConsoleWaitKey, FlushesThenReadsOneCharacter) {
  std::string dir = Test_TempDir("waitkey");
  Test_WriteFile(dir + "/keys", "xy");
  ASSERT_NE(freopen((dir + "/keys").c_str(), "r", stdin), nullptr);
  ToLineStart();
  int first = 0, second = 0, third = 0;
  off_t seen = -1;
  std::string out = Captured([&] {
    Console_Printf("Press Enter");
    first = Console_WaitKey();
    seen = stdoutSize();  // the prompt reached the file before the read
    second = Console_WaitKey();
    third = Console_WaitKey();
  });
  EXPECT_EQ(out, "Press Enter");
  // "Press Enter" is 11 bytes, so the whole prompt was flushed by the first wait.
  EXPECT_EQ(seen, 11);
  EXPECT_EQ(first, 'x');
  EXPECT_EQ(second, 'y');
  EXPECT_EQ(third, EOF);
  ToLineStart();
}

// Words in messages: what no reader takes for a blank is made visible (a
// tab, control bytes, a byte-order mark), everything else (UTF-8 letters
// too) stays as written; a long word is cut to the buffer.
TEST(ConsoleShown, MakesTabsControlBytesAndByteOrderMarksVisible) {
  struct {
    const char *word, *shown, *hint;
  } const rows[] = {
      {"euler", "euler", ""},
      {"euler\t", "euler\\t", " (it holds a tab: entries are separated by spaces)"},
      {"\xEF\xBB\xBF" "c.grid", "\\uFEFFc.grid",
       " (it begins with a byte-order mark: save the file as plain text without one)"},
      {"a\x01" "b\x7F\r", "a\\x01b\\x7F\\r", ""},
      {"r\xC3\xA9" "sultat", "r\xC3\xA9" "sultat", ""},
      {"", "", ""},
  };
  for (const auto &row : rows) {
    char buffer[64];
    EXPECT_STREQ(Console_Shown(row.word, buffer, sizeof buffer), row.shown) << row.word;
    EXPECT_STREQ(Console_Hint(row.word), row.hint) << row.word;
  }
  char small[6];
  EXPECT_STREQ(Console_Shown("a\tbcdef", small, sizeof small), "a\\tbc");
  EXPECT_STREQ(Console_Shown(nullptr, small, sizeof small), "");
  EXPECT_STREQ(Console_Hint(nullptr), "");
}

// A warning line is the error line's twin: on a fresh line, flushed.
TEST(ConsoleWarning, StartsAFreshLineAndNamesItsOperation) {
  ToLineStart();
  std::string out = Captured([] {
    Console_Printf("half a line");
    Console_Warning("Mesh_Read", "the %s file may be cut", ".sol");
    Console_Warning("Mesh_Read", "again");
  });
  EXPECT_EQ(out, "half a line\nWarning (Mesh_Read): the .sol file may be cut\nWarning (Mesh_Read): again\n");
  ToLineStart();
}

}  // namespace
