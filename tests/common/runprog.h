// Helpers for tests that run the real programs and look at their files.
#ifndef TESTS_RUNPROG_H
#define TESTS_RUNPROG_H

#include <string>
#include <vector>

struct tRunResult {
  int status;          // exit status (0..255), or 128 + signal when killed
  bool signalled;      // ended by a signal
  std::string out;     // standard output (stderr goes to err)
  std::string err;
};

// Path of a built program ("flowrun" -> <build>/bin/flowrun).
std::string Test_Program(const std::string &name);
// Runs program with args in directory dir (empty: current), feeding input on
// standard input (closed afterwards). Bounded by timeoutSeconds.
tRunResult Test_Run(const std::string &program, const std::vector<std::string> &args,
                    const std::string &dir = "", const std::string &input = "",
                    int timeoutSeconds = 120);
// A new empty directory under the system temp directory.
std::string Test_TempDir(const std::string &tag);
std::string Test_ReadFile(const std::string &path);
void Test_WriteFile(const std::string &path, const std::string &text);
bool Test_FileExists(const std::string &path);
// Path of a file in the source tree (relative to the repository root).
std::string Test_SourcePath(const std::string &relative);
// Captures everything written to stdout (the console) while fn runs.
std::string Test_CaptureStdout(void (*fn)(void *), void *arg);

#endif
