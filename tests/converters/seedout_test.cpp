// seedout: the .node bytes of small grids (markers, duplicate tetrahedra,
// centroids on boundary vertices), every command-line form with its
// messages, waits and exit statuses, a lattice against the structures built
// here, and TetGen reading the result.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cece.h"
#include "gridfixture.h"
#include "mesh.h"
#include "waitprobe.h"

namespace {

// Runs seedout on small grids and lattices and compares the .node file, the console text and the
// exit status with texts composed here. An expected file is NodeHead() plus one line per point,
// boundary points first and centroids after them. The lines are fixed text for the small grids,
// while ExpectedNode() makes them from the library's own two structures for a lattice. A
// tetrahedron that occurs twice must give one report on the console and one centroid in the file.
// At the end TetGen reads a file and has to return the points unchanged.
const std::string kUsage =
    "\n Syntax: seedout file.grid  file.node "
    "\n\n  file.grid...input file containing mesh info"
    "\n  file.node....output file  \n"
    "  This file is now ready to be used by TETGEN\n"
    "  https://wias-berlin.de/software/tetgen/\n"
    "\n\nPress Enter to Exit..";

const std::string kDone = "\n...........Done. Press Enter to Exit...........\n";

// The report for the tetrahedron of kOneTetGrid. It is expected with the corners in this order
// whether the repeat is written 1 2 3 4 or 4 3 2 1.
const std::string kDuplicate =
    "Error!!- tetrahedron :"
    "          0           0           0 \n\t\t\t"
    "          1           0           0 \n\t\t\t"
    "          0           1           0 \n\t\t\t"
    "          0           0           1 \n\t\t\t"
    "\t\tis 2x in the grid!!!\nGridfile is not valid.\n";

std::string Seedout() { return Test_Program("seedout"); }

// Both names appear as the program got or formed them. The last line is the usual .node header:
// point count, dimension 3, no attributes and one boundary marker, so a point line holds a number,
// three coordinates and the marker.
std::string NodeHead(const std::string &grid, const std::string &node, size_t points) {
  return "# Points were created by seedout.exe " + grid + " " + node +
         "\n# This file is now ready to be used by TETGEN\n"
         "# https://wias-berlin.de/software/tetgen/\n" +
         std::to_string(points) + " 3 0 1\n";
}

// kOneTetGrid: boundary points newest entry first, each marked with the side
// that last brought it a new number, then the centroid marked 0.
const std::string kOneTetBody =
    "1         0 0 0 1 \n"
    "2         0 0 1 2 \n"
    "3         0 1 0 1 \n"
    "4         1 0 0 1 \n"
    "5         0.25 0.25 0.25 0 \n";

class SeedoutTest : public ConverterTest {};

TEST_F(SeedoutTest, SmallGridsGiveTheseExactFiles) {
  // Kept apart from the faces so that a case can put another point or a second tetrahedron between
  // them and the header counts still fit.
  const std::string corners = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
  const std::string faces = "1 2 3 1\n1 2 4 2\n1 3 4 3\n2 3 4 4\n";
  struct {
    std::string grid;
    size_t points;
    std::string body;
    bool duplicate;
  } cases[] = {
      {kOneTetGrid, 5, kOneTetBody, false},
      // The tetrahedron twice (corners in another order): one centroid, one report.
      {"4 2 4\n" + corners + "1 2 3 4\n4 3 2 1\n" + faces, 5, kOneTetBody, true},
      // A boundary vertex (side 9) at the centroid: written twice, marked 9 and 0.
      {"5 1 5\n" + corners + "0.25 0.25 0.25\n1 2 3 4\n" + faces + "1 2 5 9\n", 6,
       "1         0 0 1 2 \n"
       "2         0 1 0 1 \n"
       "3         0.25 0.25 0.25 9 \n"
       "4         1 0 0 1 \n"
       "5         0 0 0 1 \n"
       "6         0.25 0.25 0.25 0 \n",
       false},
      {"4 1 0\n" + corners + "1 2 3 4\n", 1, "1         0.25 0.25 0.25 0 \n", false},
  };
  for (const auto &c : cases) {
    write("m.grid", c.grid);
    tRunResult r = Test_Run(Seedout(), {"m.grid", "m.node", "-n"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read("m.node"), NodeHead("m.grid", "m.node", c.points) + c.body);
    EXPECT_EQ(r.out.find(kDuplicate) != std::string::npos, c.duplicate) << r.out;
    // The first and the last occurrence are the same, so the report appears once, or not at all
    // when both searches give npos.
    EXPECT_EQ(r.out.find(kDuplicate), r.out.rfind(kDuplicate));
  }
}

TEST_F(SeedoutTest, ConsoleShowsTheReportCountsAndProgress) {
  write("d.grid", "4 2 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 2 3 4\n1 2 3 4\n"
                  "1 2 3 1\n1 2 4 2\n1 3 4 3\n2 3 4 4\n");
  tRunResult r = Test_Run(Seedout(), {"d.grid", "d.node", "-n"}, dir);
  EXPECT_EQ(r.status, 1);
  // The mesh counts 2 volume elements as read, whereas the closing lines below speak of 1 point
  // made from them.
  EXPECT_EQ(r.out.rfind("4 points, 2 volume elements, 4 surface elements\n", 0), 0u) << r.out;
  size_t report = r.out.find(kDuplicate);
  // The text after the report is cut out by position, which needs a report that was found.
  ASSERT_NE(report, std::string::npos);
  // Everything from the report to the end is compared, so the report must come before the boundary
  // points are added.
  EXPECT_EQ(r.out.substr(report + kDuplicate.size()),
            "Making 4 Surface points from mesh \n"
            "\rAdding Surface points  25% \r\rAdding Surface points  50% \r"
            "\rAdding Surface points  75% \r\rAdding Surface points  100% \r"
            "\n4 points made from surfacevertices added\n"
            "\rAdding Volume points  100% \r"
            "\n1 points made from VolumeElements added\n" +
                kDone);
}

TEST_F(SeedoutTest, OneArgumentAppendsTheEndingAndWaits) {
  write("a.grid", kOneTetGrid);
  tWaitRun w = Wait_Run(Seedout(), {"a.grid"}, dir, kDone, true);
  EXPECT_TRUE(w.waited);
  EXPECT_EQ(w.run.status, 0);
  // The count line follows the derived name without a line break.
  EXPECT_EQ(w.run.out.rfind("Output file: a.grid.node4 points", 0), 0u) << w.run.out;
  EXPECT_EQ(read("a.grid.node"), NodeHead("a.grid", "a.grid.node", 5) + kOneTetBody);
}

TEST_F(SeedoutTest, OnlyMinusNSkipsTheFinalWait) {
  write("a.grid", kOneTetGrid);
  struct {
    std::vector<std::string> args;
    bool waits;
    int status;
  } cases[] = {
      {{"a.grid", "b.node"}, true, 0},
      {{"a.grid", "b.node", "n"}, true, 0},
      {{"a.grid", "b.node", "-n"}, false, 1},
  };
  // Only the exact word "-n" drops the wait; a plain "n" is accepted and ignored.
  for (const auto &c : cases) {
    tWaitRun w = Wait_Run(Seedout(), c.args, dir, kDone, c.waits);
    EXPECT_EQ(w.waited, c.waits) << c.args.size();
    EXPECT_EQ(w.run.status, c.status);
    EXPECT_EQ(read("b.node"), NodeHead("a.grid", "b.node", 5) + kOneTetBody);
  }
}

TEST_F(SeedoutTest, FailuresPrintWaitOrNotAndExit) {
  write("a.grid", kOneTetGrid);
  // The header promises four points and the text ends after two, so the file opens but gives no
  // mesh.
  write("short.grid", "4 1 4\n0 0 0\n1 0 0\n");
  struct {
    std::vector<std::string> args;
    std::string message;
    bool waits;
    // A file name formed by the program is the one failure that does not wait; the same failure
    // with a given name does. "-n" has no effect on the wait after a failure. The status tells the
    // later failures apart: 1 for a grid that does not open, 3 for one without a mesh, 2 for a
    // failed write.
    int status;
  } cases[] = {
      {{}, kUsage, true, 255},
      {{"a.grid", "b.node", "-n", "x"}, kUsage, true, 255},
      {{"a.grid", "nodir/b.node"}, "Can`t create file nodir/b.node !\n Press Enter to Exit \n", true, 0},
      // The formed name: no wait.
      {{"nodir/a.grid"}, "Can`t create file nodir/a.grid.node !\n", false, 0},
      {{"missing.grid", "b.node", "-n"}, "Can`t open file missing.grid!\nPress enter to exit\n", true, 1},
      {{"short.grid", "b.node", "-n"}, "Can`t read mesh from file short.grid!\nPress enter to exit\n", true, 3},
      {{"a.grid", "/dev/full", "-n"}, "Can`t write file /dev/full !\nPress enter to exit\n", true, 2},
  };
  for (const auto &c : cases) {
    // Only the /dev/full case has status 2. It is reported as unchecked when the device is not
    // there, and the loop goes on.
    if (c.status == 2 && !HaveFullDevice()) {
      ADD_FAILURE() << "/dev/full is not the full device: write failure not checked";
      continue;
    }
    // The messages end differently, "Exit.." or "exit" and a line break, so no single marker fits
    // them all. The last six characters of each message mark the place where the program may stop.
    std::string marker = c.message.substr(c.message.size() - 6);
    tWaitRun w = Wait_Run(Seedout(), c.args, dir, marker, c.waits);
    EXPECT_EQ(w.waited, c.waits) << c.message;
    EXPECT_EQ(w.run.status, c.status) << c.message;
    EXPECT_NE(w.run.out.find(c.message), std::string::npos) << w.run.out;
    // For the usage text nothing may be printed before or after it; the other messages can have
    // output around them.
    if (c.message == kUsage) {
      EXPECT_EQ(w.run.out, kUsage);
    }
  }
  EXPECT_EQ(read("b.node"), "");  // created before the grid was opened
}

TEST_F(SeedoutTest, LongFileNamesWork) {
  // The grid path has 150 + 1 + 150 + 1 + 105 = 407 characters, each part of it still a valid file
  // name.
  std::string deep = std::string(150, 'd') + "/" + std::string(150, 'e');
  std::filesystem::create_directories(path(deep));
  std::string grid = deep + "/" + std::string(100, 'g') + ".grid";
  write(grid, kOneTetGrid);
  tRunResult r = Test_Run(Seedout(), {grid}, dir, "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read(grid + ".node"), NodeHead(grid, grid + ".node", 5) + kOneTetBody);
}

// The .node a grid must give, from the two structures built here.
std::string ExpectedNode(const std::string &gridPath, const std::string &grid,
                         const std::string &node) {
  FILE *g = fopen(gridPath.c_str(), "r");
  tMesh *mesh = nullptr;
  Quietly([&] { mesh = Mesh_Read(g, nullptr); });
  fclose(g);
  // The centroids are made under Quietly() apart from the boundary points, so that output about a
  // repeated tetrahedron stays out of the test log.
  tCE_CE *boundary = CE_FromSurfVertices(mesh), *centroids = nullptr;
  Quietly([&] { centroids = CE_FromCentroids(mesh); });
  // The centroid count can be lower than the number of volume elements, because a repeated
  // tetrahedron adds none.
  std::string s = NodeHead(grid, node, boundary->count + centroids->count);
  char line[256];
  // One counter for both loops: the first centroid gets the number after the last boundary point.
  unsigned k = 0;
  // A point has room for a single marker, here the surfnr found through CSN, even where several
  // sides meet.
  for (tCE_Item *e = boundary->first; e; e = e->next) {
    snprintf(line, sizeof line, "%u         %0.10g %0.10g %0.10g %u \n", ++k, e->x, e->y, e->z,
             (unsigned)e->CSN->surfnr);
    s += line;
  }
  // Centroids carry the fixed marker 0. The two lists are not compared with each other, so a
  // centroid that falls on a boundary vertex is written a second time.
  for (tCE_Item *e = centroids->first; e; e = e->next) {
    snprintf(line, sizeof line, "%u         %0.10g %0.10g %0.10g 0 \n", ++k, e->x, e->y, e->z);
    s += line;
  }
  Quietly([&] {
    CE_Free(boundary);
    CE_Free(centroids);
  });
  Mesh_Free(mesh);
  return s;
}

TEST_F(SeedoutTest, LatticeWithARepeatedTetrahedron) {
  tMesh *mesh = BoxLattice(5, 4, 3);
  tVolElem *some = mesh->firstVol->next->next;
  // Adds the third element of the list again with its four corners in another order, so the repeat
  // has to be recognised by more than the order of its corners.
  Mesh_AddVolElem(mesh, some->vertex[2], some->vertex[0], some->vertex[3], some->vertex[1], 1, 0,
                  0, 0, 1);
  WriteMesh(mesh, path("box.grid"));
  // 60 - 6 = 54 boundary points plus the centroids. nVol already includes the added element, and
  // the 1 is taken off because the repeat brings no new centroid.
  size_t expected = 5 * 4 * 3 - 3 * 2 * 1 + (size_t)mesh->nVol - 1;
  Mesh_Free(mesh);
  tRunResult r = Test_Run(Seedout(), {"box.grid", "box.node", "-n"}, dir);
  EXPECT_EQ(r.status, 1);
  std::string node = read("box.node");
  EXPECT_EQ(node, ExpectedNode(path("box.grid"), "box.grid", "box.node"));
  EXPECT_NE(node.find("\n" + std::to_string(expected) + " 3 0 1\n"), std::string::npos);
  // Only the start of the report is searched for, as its coordinates depend on the lattice. Equal
  // first and last positions mean that it was printed once.
  size_t report = r.out.find("Error!!- tetrahedron :");
  EXPECT_NE(report, std::string::npos);
  EXPECT_EQ(report, r.out.rfind("Error!!- tetrahedron :"));
}

TEST_F(SeedoutTest, TetGenKeepsThePointsInTheirOrder) {
  if (!HaveTetGen()) GTEST_SKIP() << "tetgen is not installed";
  tMesh *mesh = BoxLattice(6, 5, 4);
  WriteMesh(mesh, path("box.grid"));
  size_t expected = 6 * 5 * 4 - 4 * 3 * 2 + (size_t)mesh->nVol;
  Mesh_Free(mesh);
  ASSERT_EQ(Test_Run(Seedout(), {"box.grid", "box.node", "-n"}, dir).status, 1);
  // Without p TetGen takes the file as bare points and fills their hull with tetrahedra; Q
  // silences it.
  tRunResult t = Test_Run("/usr/bin/tetgen", {"-Q", "box.node"}, dir);
  ASSERT_EQ(t.status, 0) << t.out << t.err;
  tTetGenFile in = ReadTetGen(path("box.node"));
  tTetGenFile out = ReadTetGen(path("box.1.node"));
  // Both sizes have to be right before the loop, which indexes the two record lists up to the
  // expected count.
  ASSERT_EQ(in.records.size(), expected);
  ASSERT_EQ(out.records.size(), expected);
  EXPECT_EQ((size_t)out.header.at(0), expected);
  for (size_t k = 0; k < expected; k++) {
    // The numbering starts at 1 as in the input, so record k belongs to point k + 1 on both sides.
    // The coordinates are compared as numbers, which lets TetGen write them with other digits.
    ASSERT_EQ(out.records[k].at(0), (double)(k + 1));
    for (int a = 1; a <= 3; a++) ASSERT_EQ(out.records[k].at(a), in.records[k].at(a)) << k;
  }
  // More tetrahedra than points shows that TetGen really meshed them and did not just copy the
  // list.
  EXPECT_GT(ReadTetGen(path("box.1.ele")).records.size(), expected);
}

}  // namespace
