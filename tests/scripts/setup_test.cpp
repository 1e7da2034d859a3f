// scripts/setup.sh against stand-ins for the package tools (dpkg-query,
// apt-get, sudo first on PATH): nothing to do when every package is
// present; otherwise apt-get runs with the lock wait, a busy lock is
// waited for and retried, and the script names what it installed; another
// apt-get failure ends the script with a non-zero status at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "runprog.h"

namespace {

// A folder of stand-ins: dpkg-query reports the packages named in the file
// "missing" as absent (and, once installed, present with version 1.0);
// apt-get logs its arguments, fails with a lock message as often as the
// file "busy" says, then "installs" by emptying "missing".
struct tFakeTools {
  std::string dir = Test_TempDir("setup-fakes");

  tFakeTools(const std::string &missing, int busy, bool broken = false) {
    Test_WriteFile(dir + "/missing", missing);
    Test_WriteFile(dir + "/busy", std::to_string(busy) + "\n");
    tool("dpkg-query",
         "for a; do p=$a; done\n"
         "if grep -qx \"$p\" \"$FAKE/missing\"; then exit 1; fi\n"
         "case \"$*\" in *Version*) printf 1.0 ;; *) printf 'install ok installed' ;; esac\n");
    tool("apt-get", std::string("echo \"$*\" >>\"$FAKE/log\"\n") +
                        (broken ? "echo 'E: Unable to locate package' >&2; exit 100\n" : "") +
                        "n=$(cat \"$FAKE/busy\")\n"
                        "if [ \"$n\" -gt 0 ]; then echo $((n - 1)) >\"$FAKE/busy\";\n"
                        "  echo 'E: Could not get lock /var/lib/dpkg/lock-frontend' >&2; exit 100; fi\n"
                        "case \"$*\" in *install*) : >\"$FAKE/missing\" ;; esac\n");
    tool("sudo", "exec \"$@\"\n");
  }
  void tool(const std::string &name, const std::string &body) {
    std::string path = dir + "/" + name;
    Test_WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
  }
  tRunResult run() const {
    std::string env = "FAKE=" + dir + " PATH=" + dir + ":/usr/bin:/bin SETUP_LOCK_WAIT=30 " +
                      "SETUP_LOCK_PAUSE=0";
    return Test_Run("/bin/sh", {"-c", env + " exec bash " + Test_SourcePath("scripts/setup.sh")},
                    dir, "", 60);
  }
  std::string log() const {
    return Test_FileExists(dir + "/log") ? Test_ReadFile(dir + "/log") : "";
  }
};

TEST(SetupScript, NothingMissingRunsNoPackageManager) {
  tFakeTools fake("", 0);
  tRunResult r = fake.run();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(fake.log(), "");
}

TEST(SetupScript, WaitsForABusyLockAndNamesWhatItInstalled) {
  tFakeTools fake("tetgen\ngmsh\n", 2);
  tRunResult r = fake.run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Installing: tetgen gmsh\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The package manager is busy; waiting for its lock...\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Installed: tetgen 1.0\nInstalled: gmsh 1.0\n"), std::string::npos)
      << r.out;
  std::string log = fake.log();
  EXPECT_NE(log.find("-o DPkg::Lock::Timeout=30 update -q\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-o DPkg::Lock::Timeout=30 install -y -q --no-install-recommends tetgen gmsh\n"),
            std::string::npos)
      << log;
}

TEST(SetupScript, OtherFailuresEndTheScriptAtOnce) {
  tFakeTools fake("tetgen\n", 0, true);
  tRunResult r = fake.run();
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("E: Unable to locate package"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("waiting for its lock"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Installed:"), std::string::npos) << r.out;
}

}  // namespace
