// scripts/doccheck.py, the runner of the documents' commands, on small
// documents: blocks run in order in one session (cd and export hold), a
// failing command stops the run naming its block, shown output must be
// printed (in order, "..." between), a shell block without a mark is
// refused, and each kind runs only its own blocks.
#include <gtest/gtest.h>

#include <string>

#include "runprog.h"

namespace {

struct tDocCase {
  const char *name;
  const char *kind;
  std::string document;
  int status;           // 0, or 1 for a refusal
  std::string message;  // part of the output
};

const std::string kFence = "```";

std::string Block(const std::string &mark, const std::string &body) {
  return kFence + mark + "\n" + body + "\n" + kFence + "\n\n";
}

TEST(DocCheck, RunsShowsAndRefuses) {
  const std::vector<tDocCase> cases = {
      {"blocks share one session", "run",
       Block("sh run", "mkdir -p sub && cd sub\nexport WORD=hello") +
           Block("sh run", "pwd | sed 's|.*/||'; echo $WORD") + Block("text output", "sub\nhello"),
       0, "doccheck: 2 'run' blocks of "},
      {"output lines in order with gaps", "run",
       Block("sh run", "printf 'a\\nb\\nc\\nd\\n'") + Block("text output", "a\n...\nc\nd"), 0,
       "doccheck: 1 'run' blocks"},
      {"a failing command names its block", "run",
       Block("sh run", "true") + Block("sh run", "echo before\nfalse\necho after"), 1,
       ":7: block 'echo before' failed (exit status 1)"},
      {"a failing pipeline fails", "run", Block("sh run", "false | cat"), 1, "failed"},
      {"missing output", "run",
       Block("sh run", "echo one") + Block("text output", "one\ntwo"), 1,
       "does not print the line 'two' shown after it"},
      {"output out of order", "run",
       Block("sh run", "echo b; echo a") + Block("text output", "a\nb"), 1,
       "does not print the line 'b'"},
      {"unmarked shell block", "run", Block("sh run", "true") + Block("sh", "rm -rf /nothing"), 1,
       "shell block without 'run' or 'build': nothing would run it"},
      {"output without a shell block", "run", Block("text output", "x"), 1,
       "an output block must follow a shell block"},
      {"build blocks are not run blocks", "run", Block("sh build", "exit 3"), 1,
       "no 'run' blocks"},
      {"build blocks run as build", "build",
       Block("sh build", "echo built") + Block("text output", "built") + Block("sh run", "exit 3"),
       0, "doccheck: 1 'build' blocks"},
      {"standard input is empty", "run", Block("sh run", "read line || echo eof"), 0, ""},
  };
  for (const tDocCase &c : cases) {
    std::string dir = Test_TempDir("doccheck");
    Test_WriteFile(dir + "/doc.md", "# A document\n\n" + c.document);
    tRunResult r = Test_Run("/usr/bin/python3",
                            {Test_SourcePath("scripts/doccheck.py"), c.kind, dir, dir + "/doc.md"});
    std::string all = r.out + r.err;
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << all;
    EXPECT_NE(all.find(c.message), std::string::npos) << c.name << "\n" << all;
  }
}

}  // namespace
