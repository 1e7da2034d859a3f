// Fixtures of the tetimport, dualtrim, cellview and TetGen route tests:
// lattice grids written through the library, in-order matching of console
// text, and runs that tell whether a program read its standard input.
#ifndef TESTS_CONVERTERS_DUALSIDE_FIXTURE_H
#define TESTS_CONVERTERS_DUALSIDE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "lattice.h"
#include "mesh.h"
#include "runprog.h"

// Runs f with the console's output (progress bars of the library) taken
// away from the test log.
template <class F>
inline void Fixture_Quiet(F &&f) {
  typedef std::remove_reference_t<F> tF;
  Test_CaptureStdout([](void *arg) { (*static_cast<tF *>(arg))(); }, &f);
}

// A lattice of nx x ny x nz points over the unit cube with the given sides.
inline tMesh *Fixture_Lattice(int nx, int ny, int nz, int sideXMin, int sideXMax,
                              int sideOther) {
  tLatticeBox box{nx, ny, nz, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, sideXMin, sideXMax, sideOther};
  return Lattice_Build(&box);
}

// Writes mesh as a .grid file at path; false when it cannot be created.
inline bool Fixture_WriteGrid(tMesh *mesh, const std::string &path) {
  FILE *file = fopen(path.c_str(), "w");
  if (!file) return false;
  Fixture_Quiet([&] { Mesh_Write(mesh, file, nullptr); });
  fclose(file);
  return true;
}

// Reads a .grid file through the library (none on failure).
inline tMesh *Fixture_ReadGrid(const std::string &path) {
  FILE *file = fopen(path.c_str(), "r");
  if (!file) return nullptr;
  tMesh *mesh = nullptr;
  Fixture_Quiet([&] { mesh = Mesh_Read(file, nullptr); });
  fclose(file);
  return mesh;
}

// Success when every piece occurs in text, each after the end of the one
// before it.
inline ::testing::AssertionResult Fixture_InOrder(const std::string &text,
                                                  const std::vector<std::string> &pieces) {
  size_t at = 0;
  for (const std::string &piece : pieces) {
    size_t found = text.find(piece, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure()
             << "missing \"" << piece << "\" after offset " << at << " in:\n" << text;
    at = found + piece.size();
  }
  return ::testing::AssertionSuccess();
}

struct tProbeRun {
  tRunResult run;   // out without the probe's tail
  bool stdinRead;   // the program took all of its standard input
  bool stdinLeft;   // the program left its standard input untouched
};

// Runs program with args in dir, standard input a pipe holding a probe line.
// A shell around it copies to its output whatever the program left unread;
// stdio reads a pipe in whole buffers, so one getchar takes all of it.
inline tProbeRun Fixture_RunProbe(const std::string &program,
                                  const std::vector<std::string> &args, const std::string &dir) {
  static const std::string probe = "probe-line\n";
  static const std::string mark = "\n<unread:";
  std::vector<std::string> shellArgs = {
      "-c", "\"$0\" \"$@\"; s=$?; printf '\\n<unread:'; cat; printf '>'; exit $s", program};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  tProbeRun r{Test_Run("/bin/sh", shellArgs, dir, probe, 120), false, false};
  size_t at = r.run.out.rfind(mark);
  if (at == std::string::npos) return r;  // the shell itself failed: neither flag
  std::string rest = r.run.out.substr(at + mark.size());
  r.stdinRead = rest == ">";
  r.stdinLeft = rest == probe + ">";
  r.run.out.erase(at);
  return r;
}

#endif
