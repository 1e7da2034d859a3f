// axisprobe: density of a channel solution on the middle cell layer as Maple
// lists: every cell (mplfile), the cells row by row (<base>lines.mpl) and the
// centre row y = 0.05 as (x, density) pairs (<base>centreline.mpl), where
// <base> is mplfile without its extension.
//
//   axisprobe gridfile solfile mplfile N M
//
// The three lists are checked against the grid and the solution before any
// file is opened (fileguard.h: the same file under any name or link is
// refused, and so is a FIFO).
//
// Exit status: 0 success, 1 syntax (fewer than five arguments, N or M below
// 2, mplfile without an extension), 2 a file not opened, created or written
// (also a list that is a FIFO or a link that is not followed), or M odd, 3
// mesh not read or not indexed, or a list that would overwrite an input (at
// once, without waiting), 4 a cell without tetrahedra.
#include <cstdio>
#include <cstring>
#include <string>

#include "cellindex.h"
#include "channel.h"
#include "console.h"
#include "fileguard.h"
#include "filename.h"
#include "mesh.h"
#include "outfile.h"
#include "progress.h"
#include "token.h"

// The three lists are one set (outfile.h): they replace the previous ones
// together or not at all.
struct tOutputs {
  std::string names[3];  // mplfile, lines file, centre-line file
  tOutFile *file[3];
};

enum { ALL = 0, LINES = 1, CENTRE = 2 };

// Drops the outputs after a failure: the previous files stay.
static void discardOutputs(tOutputs *out) {
  for (int k = 0; k < 3; k++) {
    OutFile_Discard(out->file[k]);
    out->file[k] = nullptr;
  }
}

// Exit status.
enum {
  EXIT_OK = 0,
  EXIT_SYNTAX = 1,
  EXIT_FILE = 2,   // a file not opened, created or written, or M odd
  EXIT_READ = 3,   // the mesh cannot be read (or indexed), or a list would overwrite an input
  EXIT_CELL = 4    // a cell without tetrahedra
};

// The argument converted as the token reader converts an integer.
static int32_t argumentInt(const char *text) {
  if (!*text) return 0;
  FILE *stream = fmemopen(const_cast<char *>(text), std::strlen(text), "r");
  if (!stream) return 0;
  int32_t value = Token_ReadInt(stream);
  fclose(stream);
  return value;
}

static int syntax(void) {
  Console_Printf("Syntax: axisprobe gridfile solfile mplfile N M\n");
  return EXIT_SYNTAX;
}

// The names of the three lists beside mplfile (dot: where its extension starts).
static void nameOutputs(tOutputs *out, const std::string &mplName, size_t dot) {
  out->names[ALL] = mplName;
  out->names[LINES] = mplName.substr(0, dot) + "lines.mpl";
  out->names[CENTRE] = mplName.substr(0, dot) + "centreline.mpl";
}

// The grid and the solution recorded and the lists checked (fileguard.h):
// FILEGUARD_OK, or the reason after its message.
static int guardFiles(const tOutputs *out, const char *grid, const char *sol) {
  const char *inputs[] = {grid, sol, nullptr};
  const char *results[] = {out->names[ALL].c_str(), out->names[LINES].c_str(),
                           out->names[CENTRE].c_str(), nullptr};
  return FileGuard_Files(inputs, results);
}

static bool createOutputs(tOutputs *out) {
  for (int k = 0; k < 3; k++) out->file[k] = nullptr;
  for (int k = 0; k < 3; k++) {
    OutFile_RemoveStale(out->names[k].c_str());
    out->file[k] = OutFile_Open(out->names[k].c_str());
    if (!out->file[k]) {
      Console_Printf("Error: Can't create file '%s'\n", out->names[k].c_str());
      discardOutputs(out);
      return false;
    }
  }
  return true;
}

// Closes the three files as one set, mplfile last; false (after the message)
// when they do not replace the old ones.
static bool closeOutputs(tOutputs *out) {
  tOutFile *set[3] = {out->file[LINES], out->file[CENTRE], out->file[ALL]};
  const int which[3] = {LINES, CENTRE, ALL};
  for (int k = 0; k < 3; k++) out->file[k] = nullptr;
  int failed = -1, status = OutFile_CloseSet(set, 3, &failed);
  if (status)
    Console_Printf("Error: Can't %s file '%s'\n", OutFile_Verb(status),
                   out->names[which[failed]].c_str());
  return status == OUTFILE_OK;
}

static int missingCell(tOutputs *out, const tChannel *ch, int32_t i, int32_t j) {
  Console_Printf("Error -- can't find any tetrahedron near point %g %g %g \n",
                 Channel_CentreX(ch, i), Channel_CentreY(ch, j), 0.05);
  Console_Printf("Rohy:\n");
  for (int corner = 0; corner < 8; corner++) {
    int a = corner >> 2, b = (corner >> 1) & 1, c = corner & 1;
    Console_Printf("%g %g %g\n", Channel_X(ch, (int64_t)i + a), Channel_Y(ch, (int64_t)j + b),
                   Channel_Z(ch, c));
  }
  Console_WaitKey();
  discardOutputs(out);
  return EXIT_CELL;
}

// Writes every cell of the layer; 0, or the status of a cell without tetrahedra.
static int writeCells(tOutputs *out, const tCellIndex *index) {
  const tChannel *ch = &index->channel;
  FILE *f[3] = {out->file[ALL]->file, out->file[LINES]->file, out->file[CENTRE]->file};
  uint64_t cells = (uint64_t)(ch->m - 1) * (uint64_t)(ch->n - 1), done = 0;
  Progress_Start("Transfering", cells > UINT32_MAX ? UINT32_MAX : (uint32_t)cells);
  for (int32_t j = 0; j < ch->m - 1; j++) {
    fprintf(f[LINES], "[");
    double yc = Channel_CentreY(ch, j);
    for (int32_t i = 0; i < ch->n - 1; i++) {
      double xc = Channel_CentreX(ch, i), sum;
      uint32_t count = CellIndex_Sum(index, i, j, &sum);
      if (count == 0) return missingCell(out, ch, i, j);
      double mean = sum / count;
      bool lastInRow = i == ch->n - 2, lastRow = j == ch->m - 2;
      fprintf(f[ALL], "[%g,%g,%g]", xc, yc, mean);
      fprintf(f[LINES], "[%g,%g,%g]", xc, yc, mean);
      if (yc == 0.05) fprintf(f[CENTRE], "[%g,%g]", xc, mean);
      if (!(lastInRow && lastRow)) fprintf(f[ALL], ",");
      if (!lastInRow) fprintf(f[LINES], ",");
      if (yc == 0.05 && !lastInRow) fprintf(f[CENTRE], ",");
      done++;
      Progress_Update(done > UINT32_MAX ? UINT32_MAX : (uint32_t)done);
    }
    fprintf(f[LINES], "]");
    if (j < ch->m - 2) fprintf(f[LINES], ",");
  }
  Progress_Finish();
  return EXIT_OK;
}

int main(int argc, char **argv) {
  if (argc < 6) return syntax();
  std::string mplName = argv[3];
  size_t dot = FileName_ExtensionDot(mplName);
  int32_t n = argumentInt(argv[4]), m = argumentInt(argv[5]);
  if (n < 2 || m < 2 || dot == std::string::npos) return syntax();
  tOutputs out;
  nameOutputs(&out, mplName, dot);
  int guard = guardFiles(&out, argv[1], argv[2]);
  if (guard == FILEGUARD_INPUT) return EXIT_READ;
  if (guard) return EXIT_FILE;  // as for a list that cannot be created
  FILE *grid = fopen(argv[1], "r");
  if (!grid) {
    Console_Printf("Error: Can't open file '%s'\n", argv[1]);
    return EXIT_FILE;
  }
  FILE *sol = fopen(argv[2], "r");
  if (!sol) {
    Console_Printf("Error: Can't open file '%s'\n", argv[2]);
    return EXIT_FILE;
  }
  if (!createOutputs(&out)) return EXIT_FILE;
  Console_Printf("N=%u, M=%u \n", (unsigned)n, (unsigned)m);
  if (m % 2 == 1) {
    Console_Printf("Error, this program is written for M even-numbered. Press Enter to exit\n");
    Console_WaitKey();
    discardOutputs(&out);
    return EXIT_FILE;
  }
  tMesh *mesh = Mesh_Read(grid, sol);
  fclose(grid);
  fclose(sol);
  // A mesh that cannot be read ends at once: a script must never hang here.
  if (!mesh) {
    Console_Printf("Error: Can't read the mesh from '%s' and '%s'\n", argv[1], argv[2]);
    discardOutputs(&out);
    return EXIT_READ;
  }
  tChannel channel = Channel_Make(n, m);
  tCellIndex *index = CellIndex_Build(mesh, &channel);
  if (!index) {
    Console_Printf("Error: not enough memory to index the tetrahedra\n");
    discardOutputs(&out);
    return EXIT_READ;
  }
  fprintf(out.file[ALL]->file, "L:=[");
  fprintf(out.file[LINES]->file, "L:={");
  fprintf(out.file[CENTRE]->file, "L:=[");
  int status = writeCells(&out, index);
  if (status != 0) return status;
  fprintf(out.file[ALL]->file, "]:");
  fprintf(out.file[LINES]->file, "}:");
  fprintf(out.file[CENTRE]->file, "]:");
  if (!closeOutputs(&out)) return EXIT_FILE;
  Console_Printf("File was created, have a nice day..\n");
  return EXIT_OK;
}
