// Helpers shared by the dual-mesh tests: console capture of a lambda, the
// exact bytes of one finished progress pass, files in a temporary directory,
// and a pool whose system allocator refuses after a given number of arenas.
#ifndef TESTS_DUALTEST_H
#define TESTS_DUALTEST_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "memory.h"
#include "runprog.h"

// Everything the lambda writes to the console.
inline std::string Capture(const std::function<void()> &fn) {
  return Test_CaptureStdout([](void *arg) { (*(const std::function<void()> *)arg)(); },
                            (void *)&fn);
}

// Console bytes of a progress pass from Progress_Start to Progress_Finish.
inline std::string Pass(const std::string &label) {
  std::string s = label + " [" + std::string(25, ' ') + "]" + std::string(26, '\b');
  s += std::string(25, '*') + "]";
  for (size_t i = 0; i < 25 + label.size() + 3; i++) s += "\b \b";
  return s;
}

// Removes a directory made by Test_TempDir with everything in it.
inline void RemoveDir(const std::string &dir) {
  if (!dir.empty()) std::filesystem::remove_all(dir);
}

// Writes text to dir/name and opens it for reading ("rb"); the caller closes.
inline FILE *OpenText(const std::string &dir, const std::string &name, const std::string &text) {
  Test_WriteFile(dir + "/" + name, text);
  return fopen((dir + "/" + name).c_str(), "rb");
}

// A read end of a pipe holding text (not seekable); text must fit the pipe.
inline FILE *OpenPipe(const std::string &text) {
  int fd[2];
  if (pipe(fd) != 0) return nullptr;
  ssize_t written = write(fd[1], text.data(), text.size());
  close(fd[1]);
  if (written != (ssize_t)text.size()) {
    close(fd[0]);
    return nullptr;
  }
  return fdopen(fd[0], "rb");
}

// While alive, the pool's system allocator grants `arenas` more arenas and
// then refuses.
class RefuseArenas {
 public:
  explicit RefuseArenas(int arenas) {
    left() = arenas;
    Memory_SetSystem(
        [](size_t size) -> void * { return left()-- > 0 ? malloc(size) : nullptr; },
        [](void *arena) { free(arena); });
  }
  ~RefuseArenas() { Memory_SetSystem(nullptr, nullptr); }
  static int &left() {
    static int count;
    return count;
  }
};

#endif
