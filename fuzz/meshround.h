// Checks of a solver mesh that a .grid fuzz target read: the same outcome
// through a stream that cannot seek, the same console output and every value
// bit for bit on the token reader's literal path, and the round trip (a mesh that was
// read must write, read back with the same counts, and after two more
// write-read turns, which reverse the element order twice, write the same
// bytes again).
#ifndef FUZZ_MESHROUND_H
#define FUZZ_MESHROUND_H

#include <cstdlib>
#include <string>

#include "fuzzinput.h"
#include "mesh.h"
#include "tokenblock.h"
#include "valuebits.h"

namespace {

struct tWritten {
  std::string grid, sol;
};

tWritten writeMesh(tMesh *mesh, bool withSol) {
  char *g = nullptr, *s = nullptr;
  size_t gn = 0, sn = 0;
  FILE *grid = open_memstream(&g, &gn);
  FILE *sol = withSol ? open_memstream(&s, &sn) : nullptr;
  Fuzz_Check(grid && (!withSol || sol), "open_memstream");
  Mesh_Write(mesh, grid, sol);
  fclose(grid);
  if (sol) fclose(sol);
  tWritten w = {std::string(g, gn), s ? std::string(s, sn) : std::string()};
  free(g);
  free(s);
  return w;
}

tMesh *readWritten(const tWritten &w, bool withSol) {
  FILE *grid = Fuzz_Open(reinterpret_cast<const uint8_t *>(w.grid.data()), w.grid.size());
  FILE *sol = withSol ? Fuzz_Open(reinterpret_cast<const uint8_t *>(w.sol.data()), w.sol.size())
                      : nullptr;
  tMesh *mesh = Mesh_Read(grid, sol);
  fclose(grid);
  if (sol) fclose(sol);
  return mesh;
}

// Reads the texts again through streams that cannot seek: the reader must
// come to the same mesh (or to none), whether or not it could measure the
// bytes after the headers.
void checkSameFromPipe(const std::string &gridText, const std::string *solText, tMesh *mesh) {
  FILE *grid = Fuzz_OpenPipe(reinterpret_cast<const uint8_t *>(gridText.data()), gridText.size());
  FILE *sol = solText ? Fuzz_OpenPipe(reinterpret_cast<const uint8_t *>(solText->data()),
                                      solText->size())
                      : nullptr;
  Fuzz_Check(grid && (!solText || sol), "fopencookie");
  tMesh *piped = Mesh_Read(grid, sol);
  fclose(grid);
  if (sol) fclose(sol);
  Fuzz_Check((piped != nullptr) == (mesh != nullptr), "a pipe gives a mesh exactly when a file does");
  if (piped) {
    tWritten a = writeMesh(mesh, solText != nullptr), b = writeMesh(piped, solText != nullptr);
    Fuzz_Check(a.grid == b.grid && a.sol == b.sol, "a pipe gives the same mesh as a file");
  }
  Mesh_Free(piped);
}

struct tGridRead {
  const std::string *grid, *sol;
  tMesh *mesh;
};

void readGridTexts(void *arg) {
  tGridRead *r = static_cast<tGridRead *>(arg);
  FILE *grid = Fuzz_Open(reinterpret_cast<const uint8_t *>(r->grid->data()), r->grid->size());
  FILE *sol = r->sol ? Fuzz_Open(reinterpret_cast<const uint8_t *>(r->sol->data()), r->sol->size())
                     : nullptr;
  Fuzz_Check(grid && (!r->sol || sol), "fmemopen");
  r->mesh = Mesh_Read(grid, sol);
  fclose(grid);
  if (sol) fclose(sol);
}

// Reads the texts through the block token reader and on its oracle, the
// literal token-by-token path: the same console bytes, the same outcome,
// the same values.
void checkSameLiteral(const std::string &gridText, const std::string *solText) {
  tGridRead fast = {&gridText, solText, nullptr}, literal = fast;
  std::string fastOut = Fuzz_Console(readGridTexts, &fast);
  int was = TokenBlock_SetLiteral(1);
  std::string literalOut = Fuzz_Console(readGridTexts, &literal);
  TokenBlock_SetLiteral(was);
  Fuzz_Check(fastOut == literalOut, "the literal path prints the same");
  Fuzz_Check((fast.mesh != nullptr) == (literal.mesh != nullptr), "the literal path reads a mesh exactly when blocks do");
  if (fast.mesh) Fuzz_Check(MeshBits(fast.mesh) == MeshBits(literal.mesh), "the literal path gives the same values");
  Mesh_Free(fast.mesh);
  Mesh_Free(literal.mesh);
}

void checkRoundTrip(tMesh *mesh, bool withSol) {
  tWritten first = writeMesh(mesh, withSol);
  tMesh *again = readWritten(first, withSol);
  Fuzz_Check(again != nullptr, "a written mesh reads back");
  Fuzz_Check(again->nPoints == mesh->nPoints && again->nVol == mesh->nVol &&
                 again->nSurf == mesh->nSurf,
             "counts survive the round trip");
  tWritten second = writeMesh(again, withSol);
  Mesh_Free(again);
  tMesh *third = readWritten(second, withSol);
  Fuzz_Check(third != nullptr, "a rewritten mesh reads back");
  tWritten last = writeMesh(third, withSol);
  Mesh_Free(third);
  Fuzz_Check(last.grid == first.grid && last.sol == first.sol, "two more turns give the same bytes");
}

}  // namespace

#endif
