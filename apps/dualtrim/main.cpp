// dualtrim: removes from a dual mesh the outer tetrahedra that TetGen puts
// over the notches of a non-convex domain, and writes the rest as a new .dmsh.
//
// Reads the solver grid and the dual mesh, links the dual points to the
// solver elements' centroids and marks the boundary points with their side
// codes (the reduced coupling), then removes every element whose corners are
// boundary points chained along common sides. The points are all kept, in
// their order. Built for dual meshes of a few million elements; the work is
// the coupling's indexed lookups. File names may have any length.
//
// The new dual mesh is written through the result-file module (outfile.h):
// a failed write or a read error leaves the previous file as it was. Its
// binary companion "<newdmshfile>.bin" (dmshbin.h), which flowrun reads in
// the text's stead while it matches the text, follows it. Before
// any file is opened, the new dual mesh and the report of "-o" are checked
// against the grid and the dual mesh (fileguard.h: the same file under any
// name or link is refused, and so is a FIFO).
//
// Exit status: 255 after the usage text, 2 when a file cannot be opened,
// created or written completely (also a result that is a FIFO or a link
// that is not followed), 3 when the grid or the dual mesh cannot be read,
// the solver cannot be set up on the grid or a result would overwrite an
// input, 1 after a run ended by "-n", 0 after the final wait.
#include <cstdio>
#include <string>

#include "cmdline.h"
#include "console.h"
#include "fileguard.h"
#include "outfile.h"
#include "filename.h"
#include "couple.h"
#include "dmshbin.h"
#include "dualmesh.h"
#include "mesh.h"
#include "outer.h"
#include "sides.h"
#include "solver.h"

static const char *const reportName = "Removed tetrahedrons.tmp";
static const char *const closing = "\n...........Done. Press Enter to Exit...........\n";

enum { EXIT_USAGE = -1, EXIT_OK = 0, EXIT_NOWAIT = 1, EXIT_OPEN = 2, EXIT_WRITE = 2, EXIT_READ = 3 };

struct tTrimArgs {
  std::string grid, dmsh, out;
  bool dmshDerived;   // the dual mesh name was formed from the grid name
  bool report;        // write "Removed tetrahedrons.tmp"
  bool reportFirst;   // "grid -o": the report line precedes the grid line
  bool noWait;        // five arguments, the last "-n"
};

static int usage(void) {
  Console_Printf("Syntax: dualtrim gridfile dmshfile newdmshfile [-o]");
  Console_Printf("\n\n  file.grid...input file containing mesh info");
  Console_Printf("\n  file.dmsh...input file containing dualmesh info");
  Console_Printf("\n  newfile.dmsh...output file containing dualmesh info");
  Console_Printf("\n  -o ...creates another file containing removed tetrahedrons");
  Console_Printf("\n\nPress Enter to Exit..");
  Console_WaitKey();
  return EXIT_USAGE;
}

// Works out the names and switches of the one- to five-argument forms.
static tTrimArgs parseArgs(int argc, char **argv) {
  tTrimArgs a{argv[1], "", "", false, false, false, false};
  std::string second = argc > 2 ? argv[2] : "";
  if (argc >= 5) {
    a.dmsh = second;
    a.out = argv[3];
    std::string sw = argv[4];
    a.report = sw == "-o" || sw == "-O";
    a.noWait = argc == 6 && std::string(argv[5]) == "-n";
  } else if (argc == 4) {
    a.dmsh = second;
    a.report = std::string(argv[3]) == "-o";
    // "grid dmsh -o" names no output: the cleaned mesh goes beside the dual mesh.
    a.out = a.report ? FileName_ReplaceExtension(a.dmsh, ".new.dmsh") : argv[3];
  } else if (argc == 3 && second != "-o") {
    a.dmsh = second;
    a.out = FileName_ReplaceExtension(a.dmsh, ".new.dmsh");
  } else {
    a.report = a.reportFirst = argc == 3;
    a.dmshDerived = true;
    a.dmsh = FileName_ReplaceExtension(a.grid, ".dmsh");
    a.out = FileName_ReplaceExtension(a.grid, ".new.dmsh");
  }
  return a;
}

static void reportLine(void) {
  Console_Printf("Creating file %s containing removed tetrahedrons.\n", reportName);
}

// Opens name after its console line; none after the error line.
static FILE *openNamed(const char *line, const std::string &name) {
  Console_Printf(line, name.c_str());
  FILE *file = fopen(name.c_str(), "rb");
  if (!file) Console_Printf("Error: Can't open file '%s'\n", name.c_str());
  return file;
}

// The closing line and, unless "-n" was given, the wait for one character.
static int finish(const tTrimArgs &a, int status) {
  Console_Printf("%s", closing);
  if (a.noWait) return status == EXIT_OK ? EXIT_NOWAIT : status;
  Console_WaitKey();
  return status;
}

// An input that gave no mesh (message "Error: Can't <what> '<name>'"),
// then the usual end with a non-zero status; the output is dropped.
static int readFailed(const tTrimArgs &a, tOutFile *out, const char *what,
                      const std::string &name) {
  OutFile_Discard(out);
  Console_Printf("Error: Can't %s '%s'\n", what, name.c_str());
  return finish(a, EXIT_READ);
}

// Writes the trimmed mesh and puts it in place, then its binary companion;
// the status to end with (a report that was asked for and not written
// fails the run too).
static int writeTrimmed(const tTrimArgs &a, tDualMesh *dual, tOutFile *out, int reported) {
  tDmshRecords kept = {};
  if (!DmshBin_WriteText(dual, out->file, &kept)) {
    OutFile_Discard(out);
    Console_Printf("Error: Not enough memory to write file '%s'\n", a.out.c_str());
    return finish(a, EXIT_WRITE);
  }
  int status = OutFile_Close(out);
  if (status == OUTFILE_OK) DmshBin_Follow(a.out.c_str(), &kept);
  DmshRecords_Free(&kept);
  if (status == OUTFILE_OK) return finish(a, reported ? EXIT_OK : EXIT_WRITE);
  Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status), a.out.c_str());
  return finish(a, EXIT_WRITE);
}

// The inputs recorded and the results checked (fileguard.h) before any
// file is opened: FILEGUARD_OK, or the reason after its message.
static int guardFiles(const tTrimArgs &a) {
  const char *inputs[] = {a.grid.c_str(), a.dmsh.c_str(), nullptr};
  const char *results[] = {a.out.c_str(), a.report ? reportName : nullptr, nullptr};
  return FileGuard_Files(inputs, results);
}

// Couples, trims and writes; the files are open and are closed here.
static int trim(const tTrimArgs &a, FILE *grid, FILE *dmsh, tOutFile *out) {
  tMesh *mesh = Mesh_Read(grid, nullptr);
  fclose(grid);
  if (!mesh) return readFailed(a, out, "read the grid from file", a.grid);
  tDualMesh *dual = DualMesh_Read(dmsh);
  fclose(dmsh);
  if (!dual) return readFailed(a, out, "read the dual mesh from file", a.dmsh);
  // No side is configured: every side is a wall. Only the element array and
  // the side table of the solver are used.
  tBoundSide *sides = Sides_Check(mesh) ? Sides_Create(mesh) : nullptr;
  tSolver *solver = sides ? Solver_Create(mesh, sides, 0.0, nullptr) : nullptr;
  if (!solver) return readFailed(a, out, "set up the solver on the grid of file", a.grid);
  int coupling = DualMesh_ConnectSides(solver, mesh, dual, SIDE_WALL);
  if (coupling == COUPLE_NO_MEMORY)
    return readFailed(a, out, "couple (not enough memory) the dual mesh from file", a.dmsh);
  if (coupling) return readFailed(a, out, "use the dual mesh of another grid from file", a.dmsh);
  Console_Printf("Removing outher tetrahedrons..\n");
  int reported = DualMesh_RemoveOuter(dual, a.report ? 1 : 0);
  DualMesh_ReportFlat(dual);
  return writeTrimmed(a, dual, out, reported);
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 6) return usage();
  static const char *const known[] = {"-o", "-O", "-n", nullptr};
  if (CmdLine_Refuse(CmdLine_UnknownOption(argc, argv, 1, known))) return usage();
  tTrimArgs a = parseArgs(argc, argv);
  int guard = guardFiles(a);
  if (guard == FILEGUARD_INPUT) return finish(a, EXIT_READ);
  if (guard) return EXIT_OPEN;  // as for a result that cannot be created
  if (a.reportFirst) reportLine();
  FILE *grid = openNamed("Source grid file: %s\n", a.grid);
  if (!grid) return EXIT_OPEN;
  if (a.dmshDerived) Console_Printf("Searching for dmsh file: %s \n", a.dmsh.c_str());
  FILE *dmsh = openNamed("Source dmsh file: %s\n", a.dmsh);
  if (!dmsh) return EXIT_OPEN;
  Console_Printf("Out dmsh file: %s\n", a.out.c_str());
  OutFile_RemoveStale(a.out.c_str());
  tOutFile *out = OutFile_Open(a.out.c_str());
  if (!out) {
    Console_Printf("Error: Can't open file '%s'\n", a.out.c_str());
    return EXIT_OPEN;
  }
  if (a.report && !a.reportFirst) reportLine();
  return trim(a, grid, dmsh, out);
}
