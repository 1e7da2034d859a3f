/*
 * Starts programs as child processes, collects what they print, and handles the files and folders
 * they work on. Test_Run forks, connects three pipes, gathers both output streams until they close
 * or time runs out, then reaps the child and turns its wait status into a tRunResult.
 * Test_CaptureStdout does the same kind of redirection inside this process, going through a
 * temporary file that it reads back with Test_ReadFile.
 */
#include "runprog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

std::string Test_Program(const std::string &name) {
  return std::string(FLOWCHAIN_BIN_DIR) + "/" + name;
}

std::string Test_SourcePath(const std::string &relative) {
  return std::string(FLOWCHAIN_SOURCE_DIR) + "/" + relative;
}

// One read of at most 64 KiB. End of file and errors both append nothing, which Test_Run takes as
// the end of the stream.
static void drain(int fd, std::string &into) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, (size_t)n);
}

tRunResult Test_Run(const std::string &program, const std::vector<std::string> &args,
                    const std::string &dir, const std::string &input, int timeoutSeconds) {
  // A status of -1 remains when no pipes could be made.
  tRunResult r{-1, false, "", ""};
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // If the child kept the write end of its own input, it would never see end of file there.
    close(inPipe[1]); close(outPipe[0]); close(errPipe[0]);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached when execv fails. _exit leaves the stdio buffers copied from the parent unflushed,
    // so their text is not printed twice.
    _exit(127);
  }
  // Open write ends here would keep the output pipes from ever reporting end of file.
  close(inPipe[0]); close(outPipe[1]); close(errPipe[1]);
  // A child that exits without reading its input would otherwise kill this process. The setting
  // stays in force after the call.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    ssize_t unused = write(inPipe[1], input.data(), input.size());
    (void)unused;
  }
  close(inPipe[1]);
  time_t start = time(nullptr);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Wakes at least once a second, so the time limit is checked even for a silent program.
    int n = poll(fds, 2, 1000);
    if (n > 0) {
      for (int i = 0; i < 2; i++) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        std::string &into = i == 0 ? r.out : r.err;
        size_t before = into.size();
        drain(fds[i].fd, into);
        if (into.size() == before) (i == 0 ? outOpen : errOpen) = false;
      }
    }
    if (time(nullptr) - start > timeoutSeconds) {
      // Output gathered so far is kept, and waitpid below still collects the child: SIGKILL is 9,
      // giving status 137 with signalled set.
      kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(outPipe[0]); close(errPipe[0]);
  if (WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signalled = true;
    r.status = 128 + WTERMSIG(status);
  }
  return r;
}

std::string Test_TempDir(const std::string &tag) {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/fc-" + tag + "-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char *made = mkdtemp(buf.data());
  return made ? std::string(made) : std::string();
}

std::string Test_ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Test_WriteFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool Test_FileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Test_CaptureStdout(void (*fn)(void *), void *arg) {
  // Text buffered earlier must go to the real stdout first; the second flush, before descriptor 1
  // is restored, sends fn's text to the file.
  fflush(stdout);
  char name[] = "/tmp/fc-capture-XXXXXX";
  int fd = mkstemp(name);
  int saved = dup(1);
  dup2(fd, 1);
  fn(arg);
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::string text = Test_ReadFile(name);
  unlink(name);
  return text;
}
