// Result files: replaced whole or not at all (full disk, /dev/full, failed
// rename), devices written in place, FIFOs, sockets and block devices
// refused unopened, links written through to their targets (but not another
// user's link in a shared sticky folder), temporaries never following what
// lies at their name, long names, sets replaced as a whole, stale
// temporaries removed only when provably stale.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "outfile.h"
#include "runprog.h"
#include "tinydisk.h"

namespace fs = std::filesystem;

namespace {

// Exercises result files on a real file system: a test opens a tOutFile, writes through its stdio
// stream, closes or discards it, and judges the outcome by reading the folder back. The fixture
// makes a folder before each test and removes it with its contents afterwards. WriteThrough takes
// one file along the whole path, while OpenSet prepares several for a single OutFile_CloseSet
// call. Tests that need a full disk or the full device skip themselves where there is none.
class OutFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = Test_TempDir("outfile"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  // The temporary files left in folder.
  static std::vector<std::string> Temporaries(const std::string &folder) {
    std::vector<std::string> found;
    // Looks in this one folder and not below it. The name alone decides, so a directory or link
    // with a matching name is listed too.
    for (const auto &e : fs::directory_iterator(folder))
      if (OutFile_IsTemporary(e.path().filename().c_str())) found.push_back(e.path());
    return found;
  }
  std::string dir_;
};

// Writes text through the module; the close status.
int WriteThrough(const std::string &path, const std::string &text) {
  tOutFile *f = OutFile_Open(path.c_str());
  if (!f) return -1;
  // The result of fputs is not looked at: stdio may hold the bytes back until the flush, so a
  // failed write has to show in the close status.
  fputs(text.c_str(), f->file);
  return OutFile_Close(f);
}

TEST_F(OutFileTest, ReplacesTheOldFileAndLeavesNoTemporary) {
  Test_WriteFile(Path("r.sol"), "old\n");
  tOutFile *f = OutFile_Open(Path("r.sol").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->tmp, nullptr);
  // The temporary must share the folder of the result, because rename cannot move a file from one
  // file system to another.
  EXPECT_EQ(fs::path(f->tmp).parent_path(), fs::path(dir_));
  fputs("new\n", f->file);
  EXPECT_EQ(Test_ReadFile(Path("r.sol")), "old\n") << "replaced before the close";
  EXPECT_EQ(OutFile_Close(f), OUTFILE_OK);
  EXPECT_EQ(Test_ReadFile(Path("r.sol")), "new\n");
  EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(OutFileTest, DiscardKeepsTheOldFile) {
  Test_WriteFile(Path("r.sol"), "old\n");
  tOutFile *f = OutFile_Open(Path("r.sol").c_str());
  ASSERT_NE(f, nullptr);
  fputs("half", f->file);
  // Discard stands in for the close and ends the use of f; the half-written text has to go with
  // the temporary and never reach r.sol.
  OutFile_Discard(f);
  EXPECT_EQ(Test_ReadFile(Path("r.sol")), "old\n");
  EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(OutFileTest, AFullDiskKeepsThePreviousFile) {
  TinyDisk disk(64);
  if (!disk.Usable()) GTEST_SKIP() << disk.Why();
  ASSERT_EQ(WriteThrough(disk.Path("r.sol"), "good\n"), OUTFILE_OK);
  // 200000 bytes must not fit on this disk and the 30000 written further down must, so both sizes
  // depend on the 64 given to TinyDisk.
  EXPECT_EQ(WriteThrough(disk.Path("r.sol"), std::string(200000, 'x')), OUTFILE_WRITE);
  EXPECT_EQ(Test_ReadFile(disk.Path("r.sol")), "good\n");
  EXPECT_TRUE(Temporaries(disk.Dir()).empty());
  // The space is free again: the failed temporary left nothing behind.
  EXPECT_EQ(WriteThrough(disk.Path("r.sol"), std::string(30000, 'y')), OUTFILE_OK);
}

TEST_F(OutFileTest, DevicesArePlainlyWrittenInPlaceAndChecked) {
  if (!Test_FullDeviceUsable()) GTEST_SKIP() << "/dev/full is not the full device here";
  // Opening /dev/full succeeds and writing to it fails with ENOSPC. Two bytes fit in the stdio
  // buffer, so the error can surface as late as the flush.
  EXPECT_EQ(WriteThrough("/dev/full", "x\n"), OUTFILE_WRITE);
  EXPECT_EQ(WriteThrough("/dev/null", "x\n"), OUTFILE_OK);
  struct stat st;
  // Replacing by rename would leave a regular file at the device's name, so both must still be
  // character devices.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // Through a link, the device is still written in place.
  fs::create_symlink("/dev/full", Path("full.txt"));
  EXPECT_EQ(WriteThrough(Path("full.txt"), "x\n"), OUTFILE_WRITE);
  EXPECT_TRUE(fs::is_symlink(Path("full.txt")));
}

// A FIFO, a socket or a block device is refused at once, unopened: a FIFO
// that no one reads would keep the open waiting for ever. Each stays as it
// was, and no temporary is left.
TEST_F(OutFileTest, AFifoASocketOrABlockDeviceIsRefusedUnopened) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", Path("to-pipe"));
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un where = {};
  where.sun_family = AF_UNIX;
  std::string socketPath = Path("sock");
  ASSERT_LT(socketPath.size(), sizeof where.sun_path);
  strcpy(where.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, (struct sockaddr *)&where, sizeof where), 0);
  std::vector<std::string> paths = {Path("pipe"), Path("to-pipe"), socketPath};
  struct stat st;
  for (const char *block : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"})
    if (stat(block, &st) == 0 && S_ISBLK(st.st_mode)) paths.push_back(block);
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    errno = 0;
    EXPECT_EQ(OutFile_Open(path.c_str()), nullptr);  // before the mend: waits here for a reader
    EXPECT_EQ(errno, ENXIO);
  }
  close(sock);
  EXPECT_TRUE(fs::is_fifo(Path("pipe")));
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(OutFileTest, ALinkIsWrittenThroughToItsTargetBesideIt) {
  fs::create_directory(Path("far"));
  Test_WriteFile(Path("far/real.sol"), "old\n");
  fs::create_symlink("far/real.sol", Path("hop"));     // relative to the link's folder
  fs::create_symlink(Path("hop"), Path("r.sol"));      // absolute, a chain of two
  tOutFile *f = OutFile_Open(Path("r.sol").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fs::path(f->target), fs::path(Path("far/real.sol")));
  // Renaming beside the real file replaces far/real.sol itself; a rename at r.sol would turn the
  // link into a plain file and leave the target old.
  EXPECT_EQ(fs::path(f->tmp).parent_path(), fs::path(Path("far")));
  fputs("new\n", f->file);
  ASSERT_EQ(OutFile_Close(f), OUTFILE_OK);
  EXPECT_TRUE(fs::is_symlink(Path("r.sol")));
  EXPECT_TRUE(fs::is_symlink(Path("hop")));
  EXPECT_EQ(Test_ReadFile(Path("far/real.sol")), "new\n");
  // A dangling link creates its target.
  fs::create_symlink("made.sol", Path("dangling"));
  EXPECT_EQ(WriteThrough(Path("dangling"), "made\n"), OUTFILE_OK);
  EXPECT_EQ(Test_ReadFile(Path("made.sol")), "made\n");
}

TEST_F(OutFileTest, RefusesWhatAPlainOpenWouldRefuse) {
  fs::create_directory(Path("adir"));
  // Each of the two links names the other, so resolving either one never ends and must be given up
  // with ELOOP.
  fs::create_symlink("loop2", Path("loop1"));
  fs::create_symlink("loop1", Path("loop2"));
  struct {
    std::string path;
    int error;
  } cases[] = {
      {Path("adir"), EISDIR},
      {Path("nodir/r.sol"), ENOENT},
      {Path("loop1"), ELOOP},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared so that a value left by the previous case cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(OutFile_Open(c.path.c_str()), nullptr);
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_TRUE(Temporaries(dir_).empty());
  // A null handle is what a failed open returns, so closing it reports the failure to create, and
  // discarding it does nothing.
  EXPECT_EQ(OutFile_Close(nullptr), OUTFILE_CREATE);
  OutFile_Discard(nullptr);
}

TEST_F(OutFileTest, NamesOfTheFullLegalLengthWork) {
  // 255 bytes is the usual limit for one name in a folder. A temporary named by adding to the
  // result's name would go past it.
  for (size_t length : {246u, 250u, 255u}) {
    std::string name(length, 'n');
    SCOPED_TRACE(length);
    EXPECT_EQ(WriteThrough(Path(name), "long\n"), OUTFILE_OK);
    EXPECT_EQ(Test_ReadFile(Path(name)), "long\n");
  }
}

// Whatever lies at the next temporary names (a link to a victim, a
// directory, a file) is neither followed nor reused.
TEST_F(OutFileTest, TheTemporaryNeverFollowsWhatIsAtItsName) {
  Test_WriteFile(Path("victim"), "victim\n");
  // Opened just to learn which name the module gives its temporaries, then discarded.
  tOutFile *probe = OutFile_Open(Path("r.sol").c_str());
  ASSERT_NE(probe, nullptr);
  std::string used = fs::path(probe->tmp).filename();
  OutFile_Discard(probe);
  // The number after the last ~ is taken as a counter: from .flowchain~123~7 come the stem
  // .flowchain~123~ and next = 8.
  size_t cut = used.rfind('~');
  unsigned next = (unsigned)std::stoul(used.substr(cut + 1)) + 1;
  std::string stem = used.substr(0, cut + 1);
  // Six names in a row get occupied. With next = 8, links lie at 8 to 11, a directory at 12 and a
  // file at 13, so an open that counts upwards must pass them all.
  for (unsigned k = next; k < next + 4; k++)
    fs::create_symlink(Path("victim"), Path(stem + std::to_string(k)));
  fs::create_directory(Path(stem + std::to_string(next + 4)));
  Test_WriteFile(Path(stem + std::to_string(next + 5)), "other\n");
  ASSERT_EQ(WriteThrough(Path("r.sol"), "result\n"), OUTFILE_OK);
  EXPECT_EQ(Test_ReadFile(Path("victim")), "victim\n");
  EXPECT_EQ(Test_ReadFile(Path("r.sol")), "result\n");
  EXPECT_FALSE(fs::is_symlink(Path("r.sol")));
  for (unsigned k = next; k < next + 4; k++) EXPECT_TRUE(fs::is_symlink(Path(stem + std::to_string(k))));
  EXPECT_EQ(Test_ReadFile(Path(stem + std::to_string(next + 5))), "other\n");
}

// Opens the members of a set at names (the key last), each holding text.
std::vector<tOutFile *> OpenSet(const std::vector<std::string> &names, const std::string &text) {
  std::vector<tOutFile *> set;
  for (const std::string &n : names) {
    // A failed open stays in the set as a null entry, so positions still match names and the index
    // reported by OutFile_CloseSet can be checked.
    set.push_back(OutFile_Open(n.c_str()));
    if (set.back()) fputs(text.c_str(), set.back()->file);
  }
  return set;
}

TEST_F(OutFileTest, ASetIsReplacedWhole) {
  std::vector<std::string> names = {Path("arho.bb"), Path("ap.bb"), Path("a.mesh")};
  for (const std::string &n : names) Test_WriteFile(n, "old\n");
  std::vector<tOutFile *> set = OpenSet(names, "new\n");
  // Neither a member's index nor -1, so the -1 expected below proves that the call stored it.
  int failed = 7;
  EXPECT_EQ(OutFile_CloseSet(set.data(), 3, &failed), OUTFILE_OK);
  EXPECT_EQ(failed, -1);
  for (const std::string &n : names) EXPECT_EQ(Test_ReadFile(n), "new\n") << n;
  EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST_F(OutFileTest, ASetWithAFailedMemberReplacesNothing) {
  if (!Test_FullDeviceUsable()) GTEST_SKIP() << "/dev/full is not the full device here";
  std::vector<std::string> names = {Path("arho.bb"), Path("ap.bb"), Path("a.mesh")};
  for (const std::string &n : names) Test_WriteFile(n, "old\n");
  fs::remove(names[1]);
  // The middle member now leads to the full device: it opens, but its write fails. The first
  // member is sound and must still keep its old text, so no rename may happen before every member
  // has been written and checked.
  fs::create_symlink("/dev/full", names[1]);
  std::vector<tOutFile *> set = OpenSet(names, "new\n");
  int failed = -1;
  EXPECT_EQ(OutFile_CloseSet(set.data(), 3, &failed), OUTFILE_WRITE);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(Test_ReadFile(names[0]), "old\n");
  EXPECT_EQ(Test_ReadFile(names[2]), "old\n");
  EXPECT_TRUE(Temporaries(dir_).empty());
  // A member that could not be opened fails the set too.
  set = OpenSet({Path("arho.bb"), Path("nodir/ap.bb"), Path("a.mesh")}, "new\n");
  // The missing folder makes just this member null; the other two have open temporaries that the
  // failed close must remove.
  EXPECT_EQ(set[1], nullptr);
  EXPECT_EQ(OutFile_CloseSet(set.data(), 3, &failed), OUTFILE_CREATE);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(Test_ReadFile(names[0]), "old\n");
  EXPECT_TRUE(Temporaries(dir_).empty());
}

// When a rename fails part way, the key is already gone: the set is
// visibly incomplete, never a mix that looks whole.
TEST_F(OutFileTest, ASetCutBetweenRenamesHasNoKey) {
  std::vector<std::string> names = {Path("arho.bb"), Path("ap.bb"), Path("a.mesh")};
  for (const std::string &n : names) Test_WriteFile(n, "old\n");
  std::vector<tOutFile *> set = OpenSet(names, "new\n");
  // The directory is put there after the opens because OutFile_Open refuses a directory outright.
  // This way the writes succeed and the rename is what fails.
  fs::remove(names[1]);
  fs::create_directory(names[1]);
  Test_WriteFile(names[1] + "/inside", "x");  // a full directory: the rename fails
  int failed = -1;
  EXPECT_EQ(OutFile_CloseSet(set.data(), 3, &failed), OUTFILE_REPLACE);
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(fs::exists(names[2])) << "the key of a mixed set survived";
  EXPECT_TRUE(Temporaries(dir_).empty());
}

TEST(OutFileName, TheTemporaryPatternIsNarrow) {
  struct {
    const char *name;
    int is;
  } cases[] = {
      {".flowchain~0123456789ab~123~1", 1}, {".flowchain~0~123~1", 1},
      {".flowchain~123~1", 1},  {".flowchain~9~4294967295", 1}, {".flowchain~123~", 0},
      {".flowchain~~1", 0},     {".flowchain~-5~1", 0},        {".flowchain~12x~1", 0},
      {".flowchain~12~1a", 0},  {"flowchain~12~1", 0},         {"r.sol", 0},
      {".flowchain~0123456789ab~~1", 0}, {".flowchain~0123456789ab~12~", 0},
      {".flowchain~0123456789AB~12~1", 0}, {".flowchain~0123456789ab~+12~1", 0},
      {"", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(OutFile_IsTemporary(c.name), c.is) << c.name;
  EXPECT_EQ(OutFile_IsTemporary(nullptr), 0);
  EXPECT_STREQ(OutFile_Verb(OUTFILE_WRITE), "write");
  EXPECT_STREQ(OutFile_Verb(OUTFILE_CREATE), "create");
  EXPECT_STREQ(OutFile_Verb(OUTFILE_REPLACE), "replace");
  EXPECT_EQ(OutFile_Verb(OUTFILE_OK), nullptr);
}

// The identity of this process's system, as its temporaries carry it.
std::string OwnIdentity() {
  char id[16];
  return OutFile_Identity(id, sizeof id) ? id : "";
}

// A process number that has certainly ended: a child that exited and was
// reaped.
long EndedProcess() {
  pid_t child = fork();
  // _exit skips the exit handlers and the flush of stdio buffers copied from the parent, which
  // would otherwise print pending test output twice.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return (long)child;
}

TEST_F(OutFileTest, StaleTemporariesOfEndedRunsAreRemoved) {
  std::string own = OwnIdentity();
  if (own.empty()) GTEST_SKIP() << "no boot id or PID namespace to be seen under /proc";
  tOutFile *probe = OutFile_Open(Path("r.sol").c_str());
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(fs::path(probe->tmp).filename().string().rfind(".flowchain~" + own + "~" +
                                                            std::to_string((long)getpid()) + "~", 0),
            0u) << probe->tmp;
  OutFile_Discard(probe);
  long ended = EndedProcess();
  std::string dead = ".flowchain~" + own + "~" + std::to_string(ended) + "~";
  std::string alive = ".flowchain~" + own + "~" + std::to_string((long)getpid()) + "~";
  // A process of another system (another host, container or boot), of an
  // older version or of a system that could not be told may be alive there.
  std::string other = own[0] == 'f' ? "0" + own.substr(1) : "f" + own.substr(1);
  std::vector<std::string> kept = {alive + "999999", ".flowchain~" + other + "~" + std::to_string(ended) + "~1",
                                   ".flowchain~" + std::to_string(ended) + "~1",
                                   ".flowchain~0~" + std::to_string(ended) + "~1"};
  Test_WriteFile(Path(dead + "1"), "stale");
  Test_WriteFile(Path(dead + "2"), "stale");
  for (const std::string &k : kept) Test_WriteFile(Path(k), "maybe in use");
  Test_WriteFile(Path("r.sol"), "result");
  fs::create_directory(Path(dead + "3"));
  fs::create_symlink("r.sol", Path(dead + "4"));
  EXPECT_EQ(OutFile_RemoveStale(Path("r.sol").c_str()), 2);
  EXPECT_FALSE(fs::exists(Path(dead + "1")));
  EXPECT_FALSE(fs::exists(Path(dead + "2")));
  for (const std::string &k : kept) EXPECT_TRUE(fs::exists(Path(k))) << k;
  EXPECT_TRUE(fs::is_directory(Path(dead + "3")));
  EXPECT_TRUE(fs::is_symlink(Path(dead + "4")));
  EXPECT_EQ(Test_ReadFile(Path("r.sol")), "result");
  // Through a link the folder of the target is cleaned.
  fs::create_directory(Path("far"));
  Test_WriteFile(Path("far/" + dead + "5"), "stale");
  fs::create_symlink("far/t.sol", Path("link.sol"));
  EXPECT_EQ(OutFile_RemoveStale(Path("link.sol").c_str()), 1);
  EXPECT_EQ(OutFile_RemoveStale(Path("nodir/x").c_str()), 0);
  EXPECT_EQ(OutFile_RemoveStale(nullptr), 0);
}

// A run in another PID namespace (a container) writing into the same
// folder: its process number means nothing here, where that number may
// belong to no process at all. Its live temporary must survive our sweep.
// A child enters a new PID namespace, counts its process numbers up to one
// that has no process here, and holds a result open there until told to
// stop. Needs the right to make a PID namespace (root, as in CI).
TEST_F(OutFileTest, ALiveTemporaryOfAnotherPidNamespaceIsKept) {
  long pid = 0;
  for (long p = 200; p < 30000 && !pid; p++)
    if (kill((pid_t)p, 0) != 0 && errno == ESRCH) pid = p;
  ASSERT_NE(pid, 0);
  int report[2], hold[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(hold), 0);
  std::string result = Path("r.sol");
  pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    close(hold[1]);
    if (unshare(CLONE_NEWPID) != 0) _exit(2);
    pid_t init = fork();  // process 1 of the new namespace
    if (init != 0) _exit(init > 0 && waitpid(init, nullptr, 0) > 0 ? 0 : 3);
    for (;;) {
      pid_t next = fork();
      if (next < 0) _exit(4);
      if (next == 0) {
        if (getpid() < pid) _exit(0);
        tOutFile *f = OutFile_Open(result.c_str());
        std::string tmp = f ? fs::path(f->tmp).filename().string() : "";
        ssize_t unused = write(report[1], tmp.c_str(), tmp.size() + 1);
        char c;
        unused = read(hold[0], &c, 1);  // until the test closes it
        (void)unused;
        OutFile_Discard(f);
        _exit(0);
      }
      waitpid(next, nullptr, 0);
      if (next >= pid) _exit(0);
    }
  }
  close(report[1]);
  close(hold[0]);
  char name[256] = {0};
  ssize_t got = read(report[0], name, sizeof name - 1);
  int status = 0;
  if (got <= 0) {
    close(hold[1]);
    waitpid(child, &status, 0);
    GTEST_SKIP() << "no new PID namespace here (status " << WEXITSTATUS(status)
                 << "): it needs root or CAP_SYS_ADMIN";
  }
  std::string tmp = name;
  ASSERT_FALSE(tmp.empty());
  EXPECT_NE(tmp.find("~" + std::to_string(pid) + "~"), std::string::npos) << tmp;
  EXPECT_TRUE(fs::exists(Path(tmp)));
  EXPECT_EQ(OutFile_RemoveStale(result.c_str()), 0);
  EXPECT_TRUE(fs::exists(Path(tmp))) << "a live temporary of another namespace was removed";
  close(hold[1]);
  waitpid(child, &status, 0);
  EXPECT_FALSE(fs::exists(Path(tmp)));
}

}  // namespace
