// The parallel VTK set of a run from part files (see vtkparts.h).
#include "vtkparts.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "casefile.h"
#include "config.h"
#include "console.h"
#include "export_program.h"
#include "geom.h"
#include "inputfile.h"
#include "partfile.h"
#include "token.h"
#include "vtu.h"

namespace {

// One piece: the own cells of a part with their states.
struct tPiece {
  std::vector<double> points;      // 3 per distinct corner
  std::vector<int64_t> corners;    // 4 per cell, VTK's order
  std::vector<double> state;       // 5 per cell: rho, v1, v2, v3, p
  std::vector<double> volume;
  std::vector<int64_t> cell;       // the cell's number in the .grid
  // Set by writeAll from the solution file before the piece is written; mach and energy depend on
  // it.
  double kappa;
};

}  // namespace

// The length test demands at least one character before the suffix, so ".pvtu" alone is not taken
// and the stem that writeAll cuts out is never empty.
int VtkParts_Asked(int argc, char **argv) {
  if (argc != 3) return 0;
  size_t n = strlen(argv[2]);
  return n > 5 && strcmp(argv[2] + n - 5, ".pvtu") == 0;
}

// Both strings are passed to every format; one with a single %s leaves the second unused, and one
// with two prints nothing for a b left out.
static int fail(int code, const char *format, const std::string &a = "", const std::string &b = "") {
  Console_FreshLine();
  Console_Printf(format, a.c_str(), b.c_str());
  return code;
}

// Entries 1 to 8 of the configuration (or a case file's [files]), the
// meshes named but not opened: the output solution's path.
static int readConfig(const char *configPath, std::string *solution) {
  FILE *config = Config_Open(configPath);
  if (!config) return EXPORT_FILE;
  // A keyed case file is read again from its path by Case_Read, so this handle is closed first.
  if (Case_IsKeyed(&config)) {
    InputFile_Close(config);
    tCase c;
    int code = Case_Read(configPath, &c);
    if (!code) *solution = c.solution;
    return code;
  }
  // The entries are positional: those not needed here must still be read, in this order, to arrive
  // at the output solution's path.
  char *grid = Token_ReadString(config);
  Token_ReadInt(config);
  char *dmsh = Token_ReadString(config);
  // The number just read selects the form of the next entry: after 1 come six reals, after
  // anything else one string. Taking the wrong branch would shift every later entry.
  if (Token_ReadInt(config) == 1)
    for (int i = 0; i < 6; i++) Token_ReadDouble(config);
  else
    Token_ReadString(config);
  Token_ReadDouble(config);
  Token_ReadDouble(config);
  char *out = Token_ReadString(config);
  InputFile_Close(config);
  if (!grid || !dmsh || !out || !*out)
    return fail(EXPORT_CONFIG, "Error: The configuration '%s' ends before its output solution\n",
                configPath);
  *solution = out;
  return EXPORT_OK;
}

static int readManifest(const std::string &folder, tPartManifest *m) {
  std::string path = PartFile_ManifestPath(folder), text, why;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return fail(EXPORT_MESH, "Error: The part files in '%s' cannot be used: it has no manifest\n",
                folder);
  // The manifest is gathered whole, in blocks of 64 KiB, because the parser takes it as one
  // string.
  char block[65536];
  for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
  fclose(f);
  if (PartFile_ParseManifest(text, m, &why)) return EXPORT_OK;
  return fail(EXPORT_MESH, "Error: The part files in '%s' cannot be used: its manifest: %s\n", folder,
              why);
}

// The solution's states into an unnamed temporary file, 40 bytes a cell.
static int readStates(const std::string &path, uint64_t cells, FILE *states, double *kappa) {
  FILE *sol = fopen(path.c_str(), "rb");
  if (!sol) return fail(EXPORT_FILE, "Error: Can't open solution file '%s'\n", path);
  int32_t n = -1;
  int ok = Token_GetInt(sol, &n) && Token_GetDouble(sol, kappa) && std::isfinite(*kappa);
  // A negative count becomes a huge unsigned value in this comparison and so is refused as a
  // mismatch as well.
  if (ok && (uint64_t)n != cells) {
    fclose(sol);
    return fail(EXPORT_MESH, "Error: The solution '%s' holds %s cells, the part files another count\n",
                path, std::to_string(n));
  }
  // States are written in the order of the solution file with no header, so cell g starts at byte
  // 40 g. buildPiece relies on this to find a cell by its global number.
  for (int32_t i = 0; ok && i < n; i++) {
    double w[5];
    for (int k = 0; k < 5 && ok; k++) ok = Token_GetDouble(sol, &w[k]) && std::isfinite(w[k]);
    ok = ok && fwrite(w, sizeof w, 1, states) == 1;
  }
  fclose(sol);
  // buildPiece reads through the file descriptor, past the stdio buffer; without this flush the
  // last states could be missing there.
  if (ok && fflush(states) == 0) return EXPORT_OK;
  return fail(EXPORT_MESH, "Error: The solution '%s' cannot be read whole%s\n", path,
              ": a state is missing or not finite");
}

// dir . ((b - a) x (c - a)) < 0: a, b, c turn clockwise seen from dir's tip.
static int clockwise(const double *a, const double *b, const double *c, const double *d) {
  double u[3], w[3], dir[3];
  for (int i = 0; i < 3; i++) u[i] = b[i] - a[i], w[i] = c[i] - a[i], dir[i] = d[i] - a[i];
  return dir[0] * (u[1] * w[2] - u[2] * w[1]) + dir[1] * (u[2] * w[0] - u[0] * w[2]) +
             dir[2] * (u[0] * w[1] - u[1] * w[0]) <
         0;
}

// The own cells of part, their corners once each, states from the file.
static int buildPiece(const tPart &part, FILE *states, tPiece *piece) {
  std::vector<std::pair<std::array<double, 3>, uint32_t>> slots;  // corner, its slot
  // k runs over all cells of the part but j only over the owned ones, since part.corners holds 12
  // numbers for each owned cell and is read without gaps for the others.
  for (size_t k = 0, j = 0; k < part.cellGlobal.size(); k++) {
    if (!part.cellOwned[k]) continue;
    const double *v = &part.corners[12 * j++];
    double w[5];
    // The global number gives the position directly: cell 3 lies at byte 120. A short read counts
    // as failure.
    if (pread(fileno(states), w, sizeof w, (off_t)(sizeof w * part.cellGlobal[k])) != sizeof w)
      return 0;
    piece->state.insert(piece->state.end(), w, w + 5);
    piece->volume.push_back(Geom_TetraVolume(v, v + 3, v + 6, v + 9));
    piece->cell.push_back((int64_t)part.cellGlobal[k]);
    int swap = clockwise(v, v + 3, v + 6, v + 9);
    // Exchanging the middle two corners reverses the turn of the first three as seen from the
    // fourth, so each cell is written with the same orientation.
    const int order[4] = {0, swap ? 2 : 1, swap ? 1 : 2, 3};
    for (int i = 0; i < 4; i++) {
      const double *c = v + 3 * order[i];
      // The cell's volume is already appended, so its slots start at 4 * size - 4: the second cell
      // gets 4 to 7. The slot remembers where the corner belongs after sorting.
      slots.push_back({{c[0], c[1], c[2]}, (uint32_t)(4 * piece->volume.size() - 4 + i)});
    }
  }
  // Sorting by coordinates puts equal corners side by side, so one pass can merge them. Only
  // exactly equal coordinates merge; there is no tolerance.
  std::sort(slots.begin(), slots.end());
  piece->corners.assign(slots.size(), 0);
  for (size_t i = 0; i < slots.size(); i++) {
    if (i == 0 || slots[i].first != slots[i - 1].first)
      piece->points.insert(piece->points.end(), slots[i].first.begin(), slots[i].first.end());
    // The index is that of the point appended last. Sorted corners P, P, Q with slots 0, 5, 2 give
    // corners[0] = corners[5] = 0 and corners[2] = 1.
    piece->corners[slots[i].second] = (int64_t)(piece->points.size() / 3 - 1);
  }
  return 1;
}

// fill<width, one>: a tVtuFill that calls one for each tuple of a piece.
template <typename T, int width, void (*one)(const tPiece *, uint64_t, T *)>
static void fill(const void *owner, uint64_t first, uint64_t n, void *out) {
  const tPiece *p = static_cast<const tPiece *>(owner);
  for (uint64_t i = 0; i < n; i++) one(p, first + i, static_cast<T *>(out) + width * i);
}

static void density(const tPiece *p, uint64_t k, double *o) { *o = p->state[5 * k]; }
static void pressure(const tPiece *p, uint64_t k, double *o) { *o = p->state[5 * k + 4]; }
static void volume(const tPiece *p, uint64_t k, double *o) { *o = p->volume[k]; }
static void number(const tPiece *p, uint64_t k, int64_t *o) { *o = p->cell[k]; }
// 24 bytes are the three coordinates of a point; the 32 in corners are the four 64-bit indices of
// a cell.
static void point(const tPiece *p, uint64_t k, double *o) { memcpy(o, &p->points[3 * k], 24); }
static void corners(const tPiece *p, uint64_t k, int64_t *o) { memcpy(o, &p->corners[4 * k], 32); }

static void velocity(const tPiece *p, uint64_t k, double *o) {
  for (int i = 0; i < 3; i++) o[i] = p->state[5 * k + 1 + i];
}

// Speed over sound speed, with c^2 = kappa p / rho: for kappa 1.4, p 1 and rho 1.4, c^2 is 1, and
// a speed of 0.5 gives Mach 0.5. A c^2 that is not above 0 gives 0 instead of a root of a negative
// number.
static void mach(const tPiece *p, uint64_t k, double *o) {
  const double *w = &p->state[5 * k];
  double c2 = p->kappa * w[4] / w[0];
  *o = c2 > 0.0 ? sqrt((w[1] * w[1] + w[2] * w[2] + w[3] * w[3]) / c2) : 0.0;
}

// The ideal gas relation e = p / ((kappa - 1) rho): kappa 1.4, p 1 and rho 1 give 2.5.
static void energy(const tPiece *p, uint64_t k, double *o) {
  *o = p->state[5 * k + 4] / ((p->kappa - 1) * p->state[5 * k]);
}

enum { CELL_ARRAYS = 7 };

// The pieces and the .pvtu header both take their arrays from this list, which keeps names, types
// and order the same in both. The entries point to p, so the piece must outlive them.
static void cellArrays(const tPiece *p, tVtuArray *arrays) {
  const tVtuArray a[CELL_ARRAYS] = {{"density", VTU_FLOAT64, 1, fill<double, 1, density>, p},
                          {"velocity", VTU_FLOAT64, 3, fill<double, 3, velocity>, p},
                          {"pressure", VTU_FLOAT64, 1, fill<double, 1, pressure>, p},
                          {"Mach", VTU_FLOAT64, 1, fill<double, 1, mach>, p},
                          {"specific_internal_energy", VTU_FLOAT64, 1, fill<double, 1, energy>, p},
                          {"volume", VTU_FLOAT64, 1, fill<double, 1, volume>, p},
                          {"cell", VTU_INT64, 1, fill<int64_t, 1, number>, p}};
  std::copy(a, a + CELL_ARRAYS, arrays);
}

static int writePiece(const tPiece *p, const std::string &path) {
  tOutFile *f = Export_CreateOutput(path.c_str());
  if (!f) return EXPORT_FILE;
  Console_Printf("Creating output VTU file %s\n", path.c_str());
  tVtuArray cells[CELL_ARRAYS];
  cellArrays(p, cells);
  tVtuGrid grid = {p->points.size() / 3, p->volume.size(), VTU_TETRA, 4,
                   {"Points", VTU_FLOAT64, 3, fill<double, 3, point>, p},
                   {"connectivity", VTU_INT64, 4, fill<int64_t, 4, corners>, p},
                   nullptr, 0, cells, CELL_ARRAYS, nullptr, nullptr, 0};
  int written = Vtu_Write(f->file, &grid);
  if (!written) {
    OutFile_Discard(f);
    return fail(EXPORT_FILE, "Error: Can't write file '%s'\n", path);
  }
  return Export_CloseOutput(f, path.c_str()) ? EXPORT_OK : EXPORT_FILE;
}

// The pieces are created beside the .pvtu, so their bare names are enough as sources and the set
// can be moved to another folder together.
static std::string baseName(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

static int writeSet(const std::string &path, const std::vector<std::string> &pieces) {
  tOutFile *f = Export_CreateOutput(path.c_str());
  if (!f) return EXPORT_FILE;
  Console_Printf("Creating output PVTU file %s\n", path.c_str());
  FILE *o = f->file;
  fprintf(o, "<?xml version=\"1.0\"?>\n<VTKFile type=\"PUnstructuredGrid\" version=\"1.0\" "
             "byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
             "  <PUnstructuredGrid GhostLevel=\"0\">\n    <PCellData>\n");
  // An empty piece suffices, as only the name, type and component count of each array are used
  // here and no fill function is called.
  tPiece none;
  tVtuArray cells[CELL_ARRAYS];
  cellArrays(&none, cells);
  // Indexed by the array's type, so the order must follow the values of the VTU_ constants.
  const char *types[4] = {"Float64", "Int32", "Int64", "UInt8"};
  for (int i = 0; i < CELL_ARRAYS; i++) {
    fprintf(o, "      <PDataArray type=\"%s\" Name=\"", types[cells[i].type]);
    Vtu_WriteEscaped(o, cells[i].name);
    fprintf(o, cells[i].components > 1 ? "\" NumberOfComponents=\"%d\"/>\n" : "\"/>\n",
            cells[i].components);
  }
  fprintf(o, "    </PCellData>\n    <PPoints>\n      <PDataArray type=\"Float64\" "
             "NumberOfComponents=\"3\"/>\n    </PPoints>\n");
  for (const std::string &piece : pieces) {
    fprintf(o, "    <Piece Source=\"");
    Vtu_WriteEscaped(o, baseName(piece).c_str());
    fprintf(o, "\"/>\n");
  }
  fprintf(o, "  </PUnstructuredGrid>\n</VTKFile>\n");
  return Export_CloseOutput(f, path.c_str()) ? EXPORT_OK : EXPORT_FILE;
}

// Each step runs only while code is 0, so the first failure is the one returned and the later
// steps are passed over.
static int writeAll(const char *configPath, const std::string &pvtu) {
  std::string solution, folder = PartFile_Folder(configPath);
  tPartManifest m;
  int code = readConfig(configPath, &solution);
  if (!code) code = readManifest(folder, &m);
  FILE *states = code ? nullptr : tmpfile();
  if (!code && !states)
    code = fail(EXPORT_FILE, "Error: Can't create a temporary file for the states of '%s'\n", solution);
  double kappa = 0;
  if (!code) code = readStates(solution, m.totals.cells, states, &kappa);
  // Drops the five characters of ".pvtu", whose presence VtkParts_Asked has checked: "run.pvtu"
  // gives "run.part0.vtu" for part 0.
  std::string stem = pvtu.substr(0, pvtu.size() - 5);
  std::vector<std::string> pieces;
  // One part and its piece are in memory at a time; the states stay in the temporary file, from
  // which each part picks its own cells.
  for (int r = 0; !code && r < m.processes; r++) {
    tPart part;
    std::string why = PartFile_Read(PartFile_PartPath(folder, r), m.partSize[r], m.partHash[r], &part);
    if (!why.empty()) {
      code = fail(EXPORT_MESH, "Error: The part files in '%s' cannot be used: %s\n", folder, why);
      break;
    }
    tPiece piece;
    piece.kappa = kappa;
    if (!buildPiece(part, states, &piece)) {
      code = fail(EXPORT_FILE, "Error: Can't read back the states of '%s'%s\n", solution);
      break;
    }
    pieces.push_back(stem + ".part" + std::to_string(r) + ".vtu");
    code = writePiece(&piece, pieces.back());
  }
  // Reached on success and failure alike; closing a tmpfile also removes it.
  if (states) fclose(states);
  // The set file comes last, so it is written only when every piece it names is complete. After a
  // failure, pieces already finished stay on disk.
  if (!code) code = writeSet(pvtu, pieces);
  return code;
}

int VtkParts_Write(const char *configPath, const char *pvtuPath) {
  int code = writeAll(configPath, pvtuPath);
  if (code) return Export_Fail(code);
  Console_Printf("All done. Bye!\n");
  Console_Flush();
  return EXPORT_OK;
}
