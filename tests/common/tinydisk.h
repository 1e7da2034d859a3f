// A tiny disk for tests of full-disk behaviour: a tmpfs of a few KiB mounted
// on a fresh folder (mount needs root; where it is refused, Usable() says
// no and Why() gives the reason for GTEST_SKIP), and the /dev/full check.
#ifndef TESTS_TINYDISK_H
#define TESTS_TINYDISK_H

#include <string>

class TinyDisk {
 public:
  explicit TinyDisk(int kib);
  ~TinyDisk();  // unmounts and removes the folder
  TinyDisk(const TinyDisk &) = delete;
  TinyDisk &operator=(const TinyDisk &) = delete;
  bool Usable() const { return mounted_; }
  const std::string &Why() const { return why_; }
  const std::string &Dir() const { return dir_; }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

 private:
  std::string dir_, why_;
  bool mounted_ = false;
};

// 1 when /dev/full is the character device whose writes fail.
bool Test_FullDeviceUsable();

#endif
