// Tells whether a program stops for a key before it ends: it runs with its
// standard input held open; once its output shows the marker (the text it
// prints last), it gets a grace period to end by itself. Still running then
// means it waits; it is then sent one line feed. The grace is short when a
// wait is expected (a slow program can only pass such a check wrongly, never
// fail it) and long when none is.
#ifndef TESTS_CONVERTERS_WAITPROBE_H
#define TESTS_CONVERTERS_WAITPROBE_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runprog.h"

struct tWaitRun {
  bool waited;      // still running after the grace period
  tRunResult run;   // status and output (stdout and stderr together in out)
};

inline bool Wait_Ended(pid_t pid, int *status) { return waitpid(pid, status, WNOHANG) == pid; }

inline void Wait_Drain(int fd, std::string &into, int timeoutMs) {
  struct pollfd p = {fd, POLLIN, 0};
  char buf[65536];
  while (poll(&p, 1, timeoutMs) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    into.append(buf, (size_t)n);
  }
}

inline tWaitRun Wait_Run(const std::string &program, const std::vector<std::string> &args,
                         const std::string &dir, const std::string &marker, bool expectWait) {
  tWaitRun w{false, {-1, false, "", ""}};
  int in[2], out[2];
  if (pipe(in) || pipe(out)) return w;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[1]);
    close(out[0]);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  signal(SIGPIPE, SIG_IGN);
  int status = 0;
  bool ended = false;
  auto start = std::chrono::steady_clock::now();
  while (!ended && w.run.out.find(marker) == std::string::npos &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    Wait_Drain(out[0], w.run.out, 50);
    ended = Wait_Ended(pid, &status);
  }
  int graceMs = expectWait ? 200 : 10000;
  for (int t = 0; !ended && t < graceMs; t += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = Wait_Ended(pid, &status);
  }
  w.waited = !ended;
  ssize_t unused = write(in[1], "\n", 1);
  (void)unused;
  close(in[1]);
  if (!ended) waitpid(pid, &status, 0);
  Wait_Drain(out[0], w.run.out, 200);
  close(out[0]);
  w.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  w.run.signalled = WIFSIGNALED(status);
  return w;
}

#endif
