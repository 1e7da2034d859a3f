// Medit ASCII output: the dual mesh with its solution (.mesh + five .bb),
// the dual mesh alone, and a solver mesh.
#ifndef MESHCORE_MEDIT_H
#define MESHCORE_MEDIT_H

#include <cstdint>
#include <cstdio>
#include "dualmesh.h"
#include "outfile.h"
#include "mesh.h"

enum { MEDIT_DUAL_FILES = 6 };  // the .mesh file and five .bb files of a dual-mesh set

// Results of the dual-mesh writers.
enum { MEDIT_OK = 0, MEDIT_FILE = 1, MEDIT_NO_MEMORY = 2 };

// Ending of file i of a dual-mesh set, appended to its prefix: 0 ".mesh",
// 1 to 5 "rho.bb", "v1.bb", "v2.bb", "v3.bb", "p.bb"; none outside 0..5.
const char *Medit_Ending(int i);
// Writes prefix.mesh and the five prefix*.bb files (a console line each as
// it is created) as one set: either all six replace their old files or none
// does (the .mesh renamed last, see outfile.h); the pressure file uses
// kappa. MEDIT_OK when written; MEDIT_FILE after an error line naming the
// file that could not be created, written or replaced, and without a dual
// mesh or a prefix (then no file at all); MEDIT_NO_MEMORY after "Error: Not
// enough memory to write the Medit file '<prefix>.mesh'" when memory runs
// out. The previous set stays whole in every case but the first.
int Medit_WriteDual(tDualMesh *dual, const char *prefix, double kappa);
// Writes prefix.mesh alone, as Medit_WriteDual.
int Medit_WriteDualMesh(tDualMesh *dual, const char *prefix);
// Which faces of every element the .mesh file of the dual mesh lists as
// its triangles (the others are doubles): kept[k] for element k of the
// list (front 0, nElems entries), bit i set when the element's i-th
// triangle in the file (faces of corners 3 0 1, 2 3 0, 1 2 3, 0 1 2, the
// list's back first) is kept. It takes from the pool the tables that
// Medit_WriteDual takes, in the same order. 1 when done; 0 without a dual
// mesh or kept, or when memory runs out.
int Medit_KeptFaces(tDualMesh *dual, uint8_t *kept);
// The pieces of a dual-mesh set as the writers here write them, for a
// writer whose processes each write their share of one set: each puts its
// text into out (MEDIT_LINE_MAX bytes, or size) and returns its length. The
// .mesh: the header up to the vertex count, the vertex lines, the triangle
// header and lines, the tetrahedron header and lines, the corner header and
// lines (1 .. nPoints) and the end; a .bb file: its header and one value
// line per point. Point numbers count from 1.
enum { MEDIT_LINE_MAX = 160 };
int Medit_MeshHeader(char *out, size_t size, const char *comment, uint64_t nPoints);
int Medit_VertexLine(char *out, const double *xyz);
int Medit_TrianglesHeader(char *out, uint64_t count);
int Medit_TriangleLine(char *out, const int *number);
int Medit_TetrahedraHeader(char *out, uint64_t count);
int Medit_TetrahedronLine(char *out, const int *number);
int Medit_CornersHeader(char *out, uint64_t nPoints);
int Medit_CornerLine(char *out, uint64_t number);
int Medit_End(char *out);
int Medit_ValuesHeader(char *out, uint64_t nPoints);
int Medit_ValueLine(char *out, double value);
// The five values of a dual point's state q (rho, v1, v2, v3, e) in the .bb
// files: rho, v1, v2, v3 and the pressure with kappa.
void Medit_PointValues(const double *q, double kappa, double *value);
// The comment line of a dual-mesh .mesh file.
extern const char *const Medit_DualComment;
// Member i of the set (Medit_Ending) under prefix, opened through outfile.h
// with its console line; none after the error line (*shortOfMemory set,
// where given, when memory ran out).
tOutFile *Medit_OpenMember(const char *prefix, int i, int *shortOfMemory);
// Closes a set of count members (files[0] the .mesh, then the .bb files)
// with the .mesh as its key, or discards it whole when written is 0; 0, or
// 1 after the error line naming the member that failed.
int Medit_FinishSet(tOutFile **files, int count, int written);
// Takes from the pool and gives back the tables that Medit_WriteDual
// takes, of their sizes and in their order, untouched: the pool's peak is
// then the one of a process that has written a set (what the statistics of
// a run report). 1, or 0 when memory runs out.
int Medit_TakeWriterTables(tDualMesh *dual);
// Writes the solver mesh into an open file; 1 when written, 0 without
// mesh or file or when memory runs out (nothing written).
int Medit_WriteGrid(tMesh *mesh, FILE *file);

#endif
