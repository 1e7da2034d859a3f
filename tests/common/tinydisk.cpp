/*
 * Mounts a size-limited tmpfs on a fresh folder for the lifetime of a TinyDisk, and keeps the
 * error text when the mount is refused.
 */
#include "tinydisk.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "runprog.h"

TinyDisk::TinyDisk(int kib) {
  dir_ = Test_TempDir("tinydisk");
  std::string options = "size=" + std::to_string(kib) + "k";
  if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
  else why_ = std::string("a tmpfs cannot be mounted here: ") + strerror(errno);
}

TinyDisk::~TinyDisk() {
  // Comes before remove_all, which cannot delete a mount point; MNT_DETACH works even with files
  // still open.
  if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool Test_FullDeviceUsable() {
  struct stat st;
  return stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode);
}
