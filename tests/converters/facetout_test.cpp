// facetout: the .poly bytes of small grids, every command-line form with its
// messages, waits and exit statuses, the corner numbering against the plain
// walk on a lattice, and TetGen reading the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cece.h"
#include "gridfixture.h"
#include "mesh.h"
#include "waitprobe.h"

namespace {

const std::string kUsage =
    "\n Syntax: facetout file.grid  file.poly "
    "\n\n  file.grid...input file containing mesh info"
    "\n  file.poly....output file  \n"
    "  This file is now ready to be used by TETGEN\n"
    "  https://wias-berlin.de/software/tetgen/\n"
    "\n\nPress Enter to Exit..";

// Serves both as the exact end of the console text and as the prompt handed to Wait_Run, so a
// change of wording affects both kinds of check.
const std::string kDone = "\n...........Done. Press Enter to Exit \n...........\n";

std::string Facetout() { return Test_Program("facetout"); }

// Results are compared byte for byte, so the blank after the 3 matters. The grid name appears as
// it was given on the command line, and points counts distinct boundary points plus one centroid
// per volume element: 4 + 1 = 5 for kOneTetGrid.
std::string PolyHead(const std::string &grid, int points) {
  return "# Body tvorene vrcholovymi body surfaceelementu a tezisti site ze souboru " + grid +
         "\n# This file is now ready to be used by TETGEN\n"
         "# https://wias-berlin.de/software/tetgen/\n" +
         std::to_string(points) + " 3 \n";
}

// Body of the .poly of kOneTetGrid: the boundary points newest entry first,
// the centroid, the four facets newest triangle first.
const std::string kOneTetBody =
    "1\t0 0 0\n2\t0 0 1\n3\t0 1 0\n4\t1 0 0\n"
    "5\t0.25 0.25 0.25\n"
    "4 0"
    "\n1 #1\n3\t4 3 2 "
    "\n1 #2\n3\t1 3 2 "
    "\n1 #3\n3\t1 4 2 "
    "\n1 #4\n3\t1 4 3 "
    "\n\n0\n0\n";

class FacetoutTest : public ConverterTest {};

TEST_F(FacetoutTest, SmallGridsGiveTheseExactFiles) {
  struct {
    const char *grid;
    int points;
    std::string body;
  } cases[] = {
      {kOneTetGrid, 5, kOneTetBody},
      // Point 5 repeats point 4's coordinates: one point, used by every facet
      // that names either.
      {"5 1 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 0 1\n1 2 3 4\n"
       "1 2 3 1\n1 2 5 2\n1 3 4 3\n2 3 5 4\n",
       5, kOneTetBody},
      // No boundary triangles: the facet header, then the empty line and two zeros.
      {"4 1 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n", 1, "1\t0.25 0.25 0.25\n0 0\n\n0\n0\n"},
  };
  for (const auto &c : cases) {
    write("m.grid", c.grid);
    tRunResult r = Test_Run(Facetout(), {"m.grid", "m.poly", "-n"}, dir);
    // With -n a successful run ends with status 1; the forms that wait for Enter end with 0.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read("m.poly"), PolyHead("m.grid", c.points) + c.body);
  }
}

TEST_F(FacetoutTest, ConsoleShowsCountsAndProgress) {
  write("tet.grid", kOneTetGrid);
  tRunResult r = Test_Run(Facetout(), {"tet.grid", "tet.poly", "-n"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("4 points, 1 volume element, 4 surface elements\n", 0), 0u) << r.out;
  // Text between the counts line and "Making " is not compared; from there on the output must
  // match to its last byte, carriage returns included.
  size_t making = r.out.find("Making ");
  ASSERT_NE(making, std::string::npos);
  EXPECT_EQ(r.out.substr(making),
            "Making 4 Surface points from mesh \n"
            "\rAdding Surface points   25% \r\rAdding Surface points   50% \r"
            "\rAdding Surface points   75% \r\rAdding Surface points   100% \r"
            "\n4 points made from surfacevertices added\n"
            "\rAdding Volume points  100% \r"
            "\n1 points made from VolumeElements added \n"
            "Adding surfaces to file tet.poly\n" +
                kDone);
}

// The ending is added to the whole name, so a.grid gives a.grid.poly and not a.poly.
TEST_F(FacetoutTest, OneArgumentAppendsTheEndingAndWaits) {
  write("a.grid", kOneTetGrid);
  tWaitRun w = Wait_Run(Facetout(), {"a.grid"}, dir, kDone, true);
  EXPECT_TRUE(w.waited);
  EXPECT_EQ(w.run.status, 0);
  // No line break follows the output name, so the mesh counts run straight on from it:
  // "a.grid.poly" and then "4 points".
  EXPECT_EQ(w.run.out.rfind("Output file: a.grid.poly4 points", 0), 0u) << w.run.out;
  EXPECT_EQ(read("a.grid.poly"), PolyHead("a.grid", 5) + kOneTetBody);
}

TEST_F(FacetoutTest, OnlyMinusNSkipsTheFinalWait) {
  write("a.grid", kOneTetGrid);
  struct {
    std::vector<std::string> args;
    bool waits;
    int status;
  } cases[] = {
      {{"a.grid", "b.poly"}, true, 0},
      {{"a.grid", "b.poly", "x"}, true, 0},
      {{"a.grid", "b.poly", "-n"}, false, 1},
  };
  for (const auto &c : cases) {
    tWaitRun w = Wait_Run(Facetout(), c.args, dir, kDone, c.waits);
    EXPECT_EQ(w.waited, c.waits) << c.args.size();
    EXPECT_EQ(w.run.status, c.status);
    // Only the one-argument form, which derives the output name itself, announces it.
    EXPECT_EQ(w.run.out.find("Output file"), std::string::npos);
    EXPECT_EQ(read("b.poly"), PolyHead("a.grid", 5) + kOneTetBody);
  }
}

TEST_F(FacetoutTest, FailuresPrintWaitAndExit) {
  write("a.grid", kOneTetGrid);
  write("empty.grid", "0 0 0\n");
  std::filesystem::create_directory(path("sub"));
  // The nodir/a.grid case shows the order of work: neither file can be opened, yet the message
  // names the .poly, so the output is created before the input is opened. The cases with -n wait
  // too, because that switch skips only the wait after success.
  struct {
    std::vector<std::string> args;
    std::string message;
    int status;
  } cases[] = {
      {{}, kUsage, 255},
      {{"a.grid", "b.poly", "-n", "more"}, kUsage, 255},
      {{"a.grid", "nodir/b.poly"}, "Can`t create file nodir/b.poly !\n Press Enter to Exit \n", 0},
      {{"nodir/a.grid"}, "Can`t create file nodir/a.grid.poly !\n Press Enter to Exit \n", 0},
      // A directory opens for reading but holds no mesh.
      {{"sub"}, "Can`t read mesh from file sub!\n Press Enter to Exit \n", 3},
      {{"missing.grid", "b.poly", "-n"}, "Can`t open file missing.grid!\n Press Enter to Exit \n", 1},
      {{"empty.grid", "b.poly", "-n"}, "Can`t read mesh from file empty.grid!\n Press Enter to Exit \n", 3},
      {{"a.grid", "/dev/full", "-n"}, "Can`t write file /dev/full !\n Press Enter to Exit \n", 2},
  };
  for (const auto &c : cases) {
    // Status 2 occurs only in the /dev/full row, so it picks out that case. If a plain file stood
    // there the write would succeed, so the row is reported as a failure and the loop goes on with
    // the others.
    if (c.status == 2 && !HaveFullDevice()) {
      ADD_FAILURE() << "/dev/full is not the full device: write failure not checked";
      continue;
    }
    // This is the part that the usage text and the error messages have in common, so one prompt
    // serves all rows.
    tWaitRun w = Wait_Run(Facetout(), c.args, dir, "Enter to Exit", true);
    EXPECT_TRUE(w.waited) << c.message;
    EXPECT_EQ(w.run.status, c.status) << c.message;
    EXPECT_NE(w.run.out.find(c.message), std::string::npos) << w.run.out;
  }
  // A failed run leaves no output behind.
  EXPECT_FALSE(Test_FileExists(path("b.poly")));
  EXPECT_EQ(read("sub.poly"), "");
}

TEST_F(FacetoutTest, LongFileNamesWork) {
  // The relative grid name comes to 120 + 1 + 120 + 1 + 105 = 347 characters, while each single
  // component stays below the usual limit of 255.
  std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
  std::filesystem::create_directories(path(deep));
  std::string grid = deep + "/" + std::string(100, 'g') + ".grid";
  write(grid, kOneTetGrid);
  tRunResult r = Test_Run(Facetout(), {grid}, dir, "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read(grid + ".poly"), PolyHead(grid, 5) + kOneTetBody);
  EXPECT_NE(r.out.find("Output file: " + grid + ".poly"), std::string::npos);
}

// The .poly a lattice must give, built from the mesh read back here with the
// facet corners numbered by walking the structure from its front.
std::string ExpectedPoly(const std::string &gridPath, const std::string &gridName) {
  FILE *g = fopen(gridPath.c_str(), "r");
  tMesh *mesh = nullptr;
  Quietly([&] { mesh = Mesh_Read(g, nullptr); });
  fclose(g);
  tCE_CE *ce = CE_FromSurfVertices(mesh);
  char line[256];
  // Every volume element adds one centroid, hence the sum of list entries and elements.
  std::string s = PolyHead(gridName, (int)ce->count + mesh->nVol);
  unsigned k = 0;
  // Numbering starts at 1 and runs on into the centroids below, so a boundary point's number
  // equals its position in this list. The facet loop relies on that.
  for (tCE_Item *e = ce->first; e; e = e->next) {
    snprintf(line, sizeof line, "%u\t%0.10g %0.10g %0.10g\n", ++k, e->x, e->y, e->z);
    s += line;
  }
  for (tVolElem *v = mesh->firstVol; v; v = v->next) {
    double c[3] = {0, 0, 0};
    for (int a = 0; a < 3; a++) {
      // Indexing from the address of x reaches y and z, so the three coordinates must stay
      // adjacent and in that order in the point type.
      double sum = (&v->vertex[0]->x)[a];
      for (int n = 1; n < 4; n++) sum += (&v->vertex[n]->x)[a];
      c[a] = sum * 0.25;
    }
    snprintf(line, sizeof line, "%u\t%0.10g %0.10g %0.10g\n", ++k, c[0], c[1], c[2]);
    s += line;
  }
  s += std::to_string(mesh->nSurf) + " 0";
  unsigned f = 0;
  for (tSurfElem *t = mesh->firstSurf; t; t = t->next) {
    s += "\n1 #" + std::to_string(++f) + "\n3\t";
    for (int n = 0; n < 3; n++) {
      unsigned position = 1;
      tCE_Item *e = ce->first;
      // Corners are matched by exact coordinates, not by pointer, so grid points that repeat a
      // position share one number. In kOneTetGrid (1,0,0) is the fourth entry, and position climbs
      // from 1 to 4.
      while (e && !(e->x == t->vertex[n]->x && e->y == t->vertex[n]->y && e->z == t->vertex[n]->z)) {
        e = e->next;
        position++;
      }
      // Real numbers start at 1, so 0 marks a corner absent from the list.
      s += std::to_string(e ? position : 0) + " ";
    }
  }
  Quietly([&] { CE_Free(ce); });
  Mesh_Free(mesh);
  return s + "\n\n0\n0\n";
}

TEST_F(FacetoutTest, LatticeMatchesTheWalkedNumbering) {
  tMesh *mesh = BoxLattice(5, 4, 3);
  WriteMesh(mesh, path("box.grid"));
  // All lattice points less the interior ones: 60 - 6 = 54.
  int surfacePoints = 5 * 4 * 3 - 3 * 2 * 1;
  int nVol = mesh->nVol;
  Mesh_Free(mesh);
  tRunResult r = Test_Run(Facetout(), {"box.grid", "box.poly", "-n"}, dir);
  EXPECT_EQ(r.status, 1);
  std::string poly = read("box.poly");
  // The expected text comes from the written file, not from the mesh in memory, so both sides
  // start from the same order and the same printed coordinates.
  EXPECT_EQ(poly, ExpectedPoly(path("box.grid"), "box.grid"));
  EXPECT_NE(poly.find("\n" + std::to_string(surfacePoints + nVol) + " 3 \n"), std::string::npos);
  EXPECT_NE(r.out.find("Making " + std::to_string(surfacePoints) + " Surface points"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Error in structure"), std::string::npos);
}

TEST_F(FacetoutTest, TetGenKeepsEveryPointAndFacet) {
  if (!HaveTetGen()) GTEST_SKIP() << "tetgen is not installed";
  tMesh *mesh = BoxLattice(6, 5, 4);
  WriteMesh(mesh, path("box.grid"));
  // Boundary points are 120 - 24 = 96; the centroids come on top.
  size_t expectedPoints = 6 * 5 * 4 - 4 * 3 * 2 + (size_t)mesh->nVol;
  size_t nSurf = (size_t)mesh->nSurf;
  Mesh_Free(mesh);
  ASSERT_EQ(Test_Run(Facetout(), {"box.grid", "box.poly", "-n"}, dir).status, 1);
  // -p reads the .poly, -Y keeps the boundary facets unsplit and -Q silences the console.
  tRunResult t = Test_Run("/usr/bin/tetgen", {"-pYQ", "box.poly"}, dir);
  ASSERT_EQ(t.status, 0) << t.out << t.err;
  tTetGenFile in = ReadTetGen(path("box.poly"));
  tTetGenFile nodes = ReadTetGen(path("box.1.node"));
  tTetGenFile faces = ReadTetGen(path("box.1.face"));
  EXPECT_EQ((size_t)nodes.header.at(0), expectedPoints);
  EXPECT_EQ(nodes.records.size(), expectedPoints);
  // Facets of the input: the lines after the points that hold 3 and three numbers.
  std::set<std::vector<int>> wanted, got;
  // Starting after the points is essential: a point record also holds four numbers, and that of
  // point 3 begins with 3, so it would pass for a facet. The "1 #n" lines shrink to a single
  // number once the comment is cut and are skipped by size.
  for (size_t k = expectedPoints; k < in.records.size(); k++) {
    const std::vector<double> &rec = in.records[k];
    if (rec.size() != 4 || rec[0] != 3) continue;
    std::vector<int> tri = {(int)rec[1], (int)rec[2], (int)rec[3]};
    // Sorting makes the comparison independent of the starting corner and the orientation.
    std::sort(tri.begin(), tri.end());
    wanted.insert(tri);
  }
  for (const std::vector<double> &rec : faces.records) {
    std::vector<int> tri = {(int)rec.at(1), (int)rec.at(2), (int)rec.at(3)};
    std::sort(tri.begin(), tri.end());
    got.insert(tri);
  }
  // Guards the next check: facets lost in parsing or merged as duplicates would make this set
  // smaller than the surface element count.
  EXPECT_EQ(wanted.size(), nSurf);
  // Triangles are compared by point number, so this also depends on TetGen keeping the numbering
  // of the input.
  EXPECT_EQ(got, wanted);
}

}  // namespace
