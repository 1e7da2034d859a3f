// gmshimport on hand-written .msh files: a two-tetrahedron mesh in both
// formats, with dense and with sparse, unordered node tags (both lookup
// paths), node blocks with parametric coordinates, skipped element types,
// physical names, unknown sections and CRLF line ends, and the -e switch;
// then a table of broken files, each of which must end with a message
// naming what is wrong, exit status 3 and no .grid; then the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "mshcase.h"

namespace {

// The two tetrahedra ABCD and BCDE, with their six outer faces.
const tXyz A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0}, D{0, 0, 1}, E{1, 1, 1};

// Brings an element's corners into one order, so that two elements on the same points compare
// equal whatever order their nodes have in the file. ABCD becomes A, D, C, B, since the points are
// compared by x, then y, then z. The sort also drops the orientation, so the comparisons built on
// it say nothing about the sign of a volume or the direction of a normal. The vector is taken by
// value, and the caller's list keeps its order.
tCorners corners(std::vector<tXyz> c) {
  std::sort(c.begin(), c.end());
  return c;
}

// The tetrahedra share the face BCD. A multiset keeps repeats, so an element written twice makes
// the comparison fail instead of melting into one entry.
std::multiset<tCorners> expectedTets() { return {corners({A, B, C, D}), corners({B, C, D, E})}; }

// The sides get one, two and three triangles: ABC lies on s1, the two other faces through A on s2,
// the three faces through E on s3. The unequal counts make a swap of sides visible in the
// console's totals too. BCD is missing because both tetrahedra have it, which makes it an inner
// face. Each triangle is paired with its side, so the right corners on the wrong side still fail.
std::multiset<std::pair<tCorners, int>> expectedTris(int s1, int s2, int s3) {
  return {{corners({A, B, C}), s1}, {corners({A, B, D}), s2}, {corners({A, C, D}), s2},
          {corners({B, C, E}), s3}, {corners({B, D, E}), s3}, {corners({C, D, E}), s3}};
}

const char *const kDense22 =
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
    "$Nodes\n5\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 1 1 1\n$EndNodes\n"
    "$Elements\n8\n"
    "1 2 2 1 10 1 2 3\n2 2 2 2 11 1 2 4\n3 2 2 2 11 1 3 4\n"
    "4 2 2 3 12 2 3 5\n5 2 2 3 12 2 4 5\n6 2 2 3 12 3 4 5\n"
    "7 4 2 9 1 1 2 3 4\n8 4 2 9 1 2 3 4 5\n$EndElements\n";

// Sparse tags (one beyond 2^32), other sections, skipped types, a triangle
// with partition tags, CRLF line ends and trailing blanks.
const char *const kSparse22 =
    "$MeshFormat\r\n2.2 0 8\r\n$EndMeshFormat\r\n"
    "$PhysicalNames\r\n4\r\n2 1 \"inlet\"\r\n2 2 \"side walls\"\r\n2 3 \"far\"\r\n3 9 \"fluid\"\r\n"
    "$EndPhysicalNames\r\n"
    "$Comments\r\nwhatever 1 2 3\r\n$EndComments\r\n"
    "$Nodes\r\n5\r\n50 0 0 0\r\n7 1 0 0  \r\n1000000000000 0 1 0\r\n3 0 0 1\r\n99 1 1 1\r\n"
    "$EndNodes\r\n"
    "$Elements\r\n12\r\n"
    "40 15 2 0 1 50\r\n41 1 2 0 1 50 7\r\n42 1 2 0 1 7 3\r\n"
    "1 2 4 1 10 1 2 50 7 1000000000000\r\n2 2 2 2 11 50 7 3\r\n3 2 2 2 11 50 1000000000000 3\r\n"
    "8 4 2 9 1 7 1000000000000 3 99\r\n"
    "4 2 2 3 12 7 1000000000000 99\r\n5 2 2 3 12 7 3 99\r\n6 2 2 3 12 1000000000000 3 99\r\n"
    "7 4 2 9 1 50 7 1000000000000 3\r\n"
    "43 11 2 9 1 50 7 1000000000000 3 50 7 1000000000000 3 50 7\r\n"
    "$EndElements\r\n"
    "$NodeData\r\n1\r\n\"p\"\r\n$EndNodeData\r\n";

// The same mesh in 4.1, where an element line carries no group. The side is found in two steps:
// the block header "2 10 2 1" puts one triangle on surface 10, and the $Entities line of surface
// 10 gives, after its six box coordinates, one physical group, number 1. Node blocks list all
// their tags first and the coordinates after them, so the fourth tag belongs to the fourth
// coordinate line.
const char *const kDense41 =
    "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
    "$Entities\n0 0 3 1\n"
    "10 0 0 0 1 1 0 1 1 0\n11 0 0 0 0 1 1 1 2 0\n12 0 0 0 1 1 1 1 3 0\n"
    "1 0 0 0 1 1 1 1 9 3 10 11 12\n$EndEntities\n"
    "$Nodes\n1 5 1 5\n3 1 0 5\n1\n2\n3\n4\n5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n$EndNodes\n"
    "$Elements\n4 8 1 8\n"
    "2 10 2 1\n1 1 2 3\n"
    "2 11 2 2\n2 1 2 4\n3 1 3 4\n"
    "2 12 2 3\n4 2 3 5\n5 2 4 5\n6 3 4 5\n"
    "3 1 4 2\n7 1 2 3 4\n8 2 3 4 5\n$EndElements\n";

// Three node blocks (one parametric), sparse tags, point and line blocks.
const char *const kSparse41 =
    "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
    "$PhysicalNames\n2\n2 1 \"inlet\"\n2 3 \"far\"\n$EndPhysicalNames\n"
    "$Entities\n1 1 3 1\n5 0 0 0 0\n6 0 0 0 1 0 0 0 2 5 -5\n"
    "10 0 0 0 1 1 0 1 1 0\n11 0 0 0 0 1 1 1 2 0\n12 0 0 0 1 1 1 1 3 0\n"
    "1 0 0 0 1 1 1 1 9 3 10 11 -12\n$EndEntities\n"
    "$Nodes\n3 5 3 1000000000000\n"
    "0 5 0 1\n50\n0 0 0\n"
    "2 10 1 2\n7\n1000000000000\n1 0 0 0.5 0\n0 1 0 0 0.5\n"
    "3 1 0 2\n3\n99\n0 0 1\n1 1 1\n$EndNodes\n"
    "$Elements\n6 10 1 41\n"
    "0 5 15 1\n40 50\n1 6 1 1\n41 50 7\n"
    "2 10 2 1\n1 50 7 1000000000000\n"
    "2 11 2 2\n2 50 7 3\n3 50 1000000000000 3\n"
    "2 12 2 3\n4 7 1000000000000 99\n5 7 3 99\n6 1000000000000 3 99\n"
    "3 1 4 2\n7 50 7 1000000000000 3\n8 7 1000000000000 3 99\n$EndElements\n";

// Surfaces without physical groups (only -e reads it): sides 4, 5, 6.
const char *const kNoGroups41 =
    "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
    "$Entities\n0 0 3 1\n"
    "4 0 0 0 1 1 0 0 0\n5 0 0 0 0 1 1 0 0\n6 0 0 0 1 1 1 0 0\n"
    "1 0 0 0 1 1 1 0 3 4 5 6\n$EndEntities\n"
    "$Nodes\n1 5 1 5\n3 1 0 5\n1\n2\n3\n4\n5\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n$EndNodes\n"
    "$Elements\n4 8 1 8\n"
    "2 4 2 1\n1 1 2 3\n"
    "2 5 2 2\n2 1 2 4\n3 1 3 4\n"
    "2 6 2 3\n4 2 3 5\n5 2 4 5\n6 3 4 5\n"
    "3 1 4 2\n7 1 2 3 4\n8 2 3 4 5\n$EndElements\n";

// Format 2.2: the first triangle has a group (7), the others none (entity
// numbers 5 and 6).
const char *const kSomeGroups22 =
    "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n"
    "$Nodes\n5\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n5 1 1 1\n$EndNodes\n"
    "$Elements\n8\n"
    "1 2 2 7 4 1 2 3\n2 2 2 0 5 1 2 4\n3 2 2 0 5 1 3 4\n"
    "4 2 2 0 6 2 3 5\n5 2 2 0 6 2 4 5\n6 2 2 0 6 3 4 5\n"
    "7 4 0 1 2 3 4\n8 4 0 2 3 4 5\n$EndElements\n";

// Pins the output byte for byte, order included, while the table test below compares elements as
// sets. The newest-first order shows in the numbers: element 8 (nodes 2 3 4 5) comes before
// element 7, and the first triangle line "3 4 5 3" is element 6, nodes 3 4 5 on side 3.
TEST_F(GmshImportTest, DenseFormat22GivesTheExpectedGridAndConsole) {
  write("a.msh", kDense22);
  tRunResult r = import({"a.msh", "a.grid"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Points in file order; tetrahedra and triangles newest first, as
  // Mesh_Write lists them, with ascending corner numbers.
  EXPECT_EQ(read("a.grid"),
            "5\n2\n6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n"
            "2 3 4 5\n1 2 3 4\n"
            "3 4 5 3\n2 4 5 3\n2 3 5 3\n1 3 4 2\n1 2 4 2\n1 2 3 1\n");
  // The whole console is compared, so one extra line, a warning for instance, fails the test. The
  // sides appear without names because this mesh has no $PhysicalNames, and a count of one is
  // written "1 triangle".
  EXPECT_EQ(r.out,
            "'a.msh': 5 nodes, 2 tetrahedra, 6 boundary triangles\n"
            "Side 1: 1 triangle\nSide 2: 2 triangles\nSide 3: 3 triangles\n"
            "Checks passed: every outer face under one triangle, no face of three tetrahedra, "
            "no flat tetrahedron\n"
            "Written 'a.grid': 5 points, 2 tetrahedra, 6 boundary triangles\n");
}

// Runs different spellings of one mesh through the program and expects the same points and
// elements from each; between the cases just the side numbers and the checked console text differ.
TEST_F(GmshImportTest, EveryFormOfTheMeshGivesTheSameElements) {
  struct tCase {
    const char *name;
    const char *text;
    // Arguments put after the two file names: empty, or -e for meshes in which some surface has no
    // physical group.
    std::vector<std::string> extra;
    // Expected sides for the groups of one, two and three triangles, passed on to expectedTris.
    // With -e a surface without a group takes its entity number, hence 4, 5, 6 for kNoGroups41. In
    // kSomeGroups22 the first triangle has group 7 on surface 4 and the group wins, while the
    // others have group 0 and fall back to surfaces 5 and 6.
    int s1, s2, s3;
    const char *console;  // a line the console must hold
  } cases[] = {
      {"dense 2.2", kDense22, {}, 1, 2, 3, "Side 3: 3 triangles\n"},
      {"sparse 2.2",
       kSparse22,
       {},
       1,
       2,
       3,
       "Skipped elements: 2 of type 1 (2-node line), 1 of type 11 (10-node tetrahedron), "
       "1 of type 15 (point)\n"},
      {"sparse 2.2 names",
       kSparse22,
       {},
       1,
       2,
       3,
       "Side 1 \"inlet\": 1 triangle\nSide 2 \"side walls\": 2 triangles\nSide 3 \"far\": 3 "
       "triangles\n"},
      {"dense 4.1",
       kDense41,
       {},
       1,
       2,
       3,
       "'m.msh': 5 nodes, 2 tetrahedra, 6 boundary triangles\n"},
      {"sparse 4.1",
       kSparse41,
       {},
       1,
       2,
       3,
       "Skipped elements: 1 of type 1 (2-node line), 1 of type 15 (point)\n"},
      {"sparse 4.1 names", kSparse41, {}, 1, 2, 3, "Side 2: 2 triangles\nSide 3 \"far\""},
      {"4.1 entity numbers", kNoGroups41, {"-e"}, 4, 5, 6, "Side 4: 1 triangle\n"},
      {"2.2 groups first", kSomeGroups22, {"-e"}, 7, 5, 6, "Side 7: 1 triangle\n"},
  };
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The file name is the same in each round, so the expected console lines in the table can
    // quote 'm.msh'.
    write("m.msh", c.text);
    std::vector<std::string> args{"m.msh", "m.grid"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    tRunResult r = import(args);
    EXPECT_EQ(r.status, 0) << r.out;
    // One piece of text is searched per case, which is why the sparse meshes stand in the table
    // twice: once for the skipped element types and once for the side names.
    EXPECT_NE(r.out.find(c.console), std::string::npos) << r.out;
    tGridText g = Grid_Parse(read("m.grid"));
    // An incomplete grid ends the whole test here, since the comparisons below would have nothing
    // sound to work on; a failed EXPECT lets the other cases run on.
    ASSERT_TRUE(g.complete);
    // The sparse meshes give A to E the tags 50, 7, 1000000000000, 3 and 99. Points sorted by tag
    // would come out as D, B, A, E, C and fail here.
    EXPECT_EQ(g.points, (std::vector<tXyz>{A, B, C, D, E}));  // file order kept
    EXPECT_EQ(Grid_Tets(g), expectedTets());
    EXPECT_EQ(Grid_Tris(g), expectedTris(c.s1, c.s2, c.s3));
    // The highest side in the table is 7, below the limit of 9 above which the program warns.
    EXPECT_EQ(r.out.find("Warning"), std::string::npos);
  }
}

// A side above 9 is a warning and not an error: the status stays 0 and the number reaches the
// .grid unchanged.
TEST_F(GmshImportTest, SideNumbersAboveNineAreWrittenWithAWarning) {
  std::string text = kDense22;
  // Changes the physical group of element 4 from 3 to 12; the second 12 is its surface number and
  // stays. The 10 is the length of the text replaced. Just the triangle on nodes 2 3 5, which is
  // BCE, moves to the new side.
  text.replace(text.find("4 2 2 3 12"), 10, "4 2 2 12 12");
  write("w.msh", text);
  tRunResult r = import({"w.msh", "w.grid"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The two lines are searched as one string, so the warning must follow directly after the count
  // of side 12, the highest side of this mesh.
  EXPECT_NE(r.out.find("Side 12: 1 triangle\nWarning: side numbers above 9"), std::string::npos)
      << r.out;
  tGridText g = Grid_Parse(read("w.grid"));
  ASSERT_TRUE(g.complete);
  auto tris = Grid_Tris(g);
  // The pair of corners and side must occur exactly once: neither lost, nor doubled, nor left on
  // side 3.
  EXPECT_EQ(tris.count({corners({B, C, E}), 12}), 1u);
}

// Replaces the first occurrence of from in text by to.
std::string edit(std::string text, const std::string &from, const std::string &to) {
  // A pattern that no longer occurs is reported as a failure; otherwise a case could go on with an
  // intact mesh and fail for a puzzling reason. The table calls this while it is being built,
  // before a case name is traced, so the message prints the pattern itself.
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // The guard is needed because replace throws when its position is npos, which would end the test
  // instead of recording one failure.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Keeps what stands before the first match and drops the match with the rest, to imitate a file
// that was cut off. Cutting kDense22 at "4 0 0 1" leaves three of five nodes, hence the expected
// "before node 4 of 5". The dollar sign matters in "$Elements": without it the search could stop
// inside another word.
std::string cut(const std::string &text, const std::string &before) {
  size_t at = text.find(before);
  EXPECT_NE(at, std::string::npos) << before;
  // Without a match the position is npos and substr returns the whole text, so the failed
  // expectation above is the sign that nothing was cut.
  return text.substr(0, at);
}

// Each case starts from a valid mesh or a few lines of text and must be refused with a message
// that names the cause. The limits are probed on both sides of the integer range: a node count of
// 99999999999 is read and found out of range, while 99999999999999999999 does not fit 64 bits and
// is not accepted as a number at all.
TEST_F(GmshImportTest, BrokenFilesAreRejectedWithTheirFault) {
  const std::string d2 = kDense22, d4 = kDense41;
  struct tCase {
    const char *name;
    // A std::string and not a char pointer, since two cases hold zero bytes. Their replacement
    // strings are built with an explicit length (27 and 8), because a plain literal would end at
    // the first zero.
    std::string text;
    // A part of the console output, often with its line number. An element count of
    // 1000000000000000 is expected to fail at element 9, where the section closes, and not at the
    // header.
    const char *message;
  } cases[] = {
      {"empty", "", "Error: x.msh: empty file: not a Gmsh mesh"},
      {"not gmsh", "solid cube\nfacet\n",
       "x.msh line 1: not a Gmsh mesh file: '$MeshFormat' expected"},
      {"version 4.0", edit(d4, "4.1 0 8", "4.0 0 8"),
       "line 2: Gmsh format version 4.0 is not supported"},
      {"version 3", edit(d2, "2.2 0 8", "3 0 8"), "Gmsh format version 3 is not supported"},
      {"binary", edit(d2, "2.2 0 8", "2.2 1 8"), "line 2: binary Gmsh file (file type 1)"},
      {"binary 4.1",
       edit(d4, "4.1 0 8\n$EndMeshFormat", std::string("4.1 1 8\n\x01\0\0\0\n$EndMeshFormat", 27)),
       "binary Gmsh file"},
      {"zero byte", edit(d2, "3 0 1 0", std::string("3 0\0 1 0", 8)),
       "line 8: binary data in a text file"},
      {"format line short", edit(d2, "2.2 0 8", "2.2 0"),
       "line 2: 'version file-type data-size' expected"},
      {"no format end", edit(d2, "$EndMeshFormat", "$Nodes"), "'$EndMeshFormat' expected"},
      {"nodes cut", edit(d2, "5 1 1 1\n", ""),
       "line 10: $Nodes closes before node 5 of 5 ('$EndNodes')"},
      {"file ends in nodes", cut(d2, "4 0 0 1"), "the file ends inside $Nodes, before node 4 of 5"},
      {"file ends in elements", cut(d2, "3 2 2 2 11"),
       "the file ends inside $Elements, before element 3 of 8"},
      {"no end of elements", cut(d2, "$EndElements"), "the file ends before '$EndElements'"},
      {"elements cut", edit(d2, "8 4 2 9 1 2 3 4 5\n", ""),
       "$Elements closes before element 8 of 8"},
      {"more nodes than said", edit(d2, "$Nodes\n5\n", "$Nodes\n4\n"),
       "'$EndNodes' expected after the last item of $Nodes, found '5 1 1 1'"},
      {"missing node", edit(d2, "8 4 2 9 1 2 3 4 5", "8 4 2 9 1 2 3 4 77"),
       "element 8 refers to node 77, which is not in $Nodes"},
      {"missing node (sparse)", edit(kSparse22, "5 2 2 3 12 7 3 99", "5 2 2 3 12 7 3 98"),
       "element 5 refers to node 98"},
      {"node twice", edit(d2, "4 0 0 1", "2 0 0 1"), "node tag 2 is given to two nodes"},
      {"node twice (sparse)", edit(kSparse22, "3 0 0 1", "1000000000000 0 0 1"),
       "node tag 1000000000000 is given to two nodes"},
      {"node tag 0", edit(d2, "1 0 0 0", "0 0 0 0"), "node tag 0: node tags start at 1"},
      {"bad coordinate", edit(d2, "2 1 0 0", "2 1 0x 0"),
       "line 7: node 2 of 5: 'tag x y z' expected"},
      {"nan coordinate", edit(d2, "2 1 0 0", "2 1 nan 0"), "node 2 of 5: 'tag x y z' expected"},
      {"huge coordinate", edit(d2, "2 1 0 0", "2 1 1e999 0"), "node 2 of 5"},
      {"node count too large", edit(d2, "$Nodes\n5\n", "$Nodes\n99999999999\n"),
       "node count 99999999999 out of range 0..2147483647"},
      {"node count overflow", edit(d2, "$Nodes\n5\n", "$Nodes\n99999999999999999999\n"),
       "node count expected (a whole number)"},
      {"element count huge", edit(d2, "$Elements\n8\n", "$Elements\n1000000000000000\n"),
       "$Elements closes before element 9 of 1000000000000000"},
      {"short tetrahedron", edit(d2, "8 4 2 9 1 2 3 4 5", "8 4 2 9 1 2 3 4"),
       "element 8: 4 node tags expected, the line ends early"},
      {"long tetrahedron", edit(d2, "8 4 2 9 1 2 3 4 5", "8 4 2 9 1 2 3 4 5 1"),
       "element 8: more than its 4 node tags"},
      {"short line element", edit(kSparse22, "41 1 2 0 1 50 7", "41 1 2 0 1 50"),
       "element 41: 2 node tags expected"},
      {"tag count", edit(d2, "8 4 2 9 1", "8 4 -1 9 1"),
       "element 8: tag count -1 out of range 0..64"},
      {"unknown type", edit(d2, "8 4 2 9 1", "8 300 2 9 1"), "element 8 has the unknown type 300"},
      {"no physical group", edit(d2, "2 2 2 2 11", "2 2 2 0 11"),
       "line 15: triangle 2 (surface 11) has no physical group: put its surface in a Physical "
       "Surface, or use -e"},
      {"no tags at all", edit(d2, "2 2 2 2 11", "2 2 0"),
       "triangle 2 has neither a physical group nor a surface number"},
      {"negative side", edit(d2, "2 2 2 2 11", "2 2 2 -3 11"),
       "triangle 2: side number -3 out of range 1..2147483647"},
      {"side too large", edit(d2, "2 2 2 2 11", "2 2 2 4294967296 11"),
       "side number 4294967296 out of range"},
      {"no tetrahedra",
       edit(edit(d2, "7 4 2 9 1 1 2 3 4", "7 1 2 9 1 1 2"), "8 4 2 9 1 2 3 4 5", "8 1 2 9 1 2 3"),
       "Error: x.msh: no 4-node tetrahedra: a 3D mesh is needed (gmsh -3)"},
      // A second-order mesh has tetrahedra, of 10 nodes: it needs order 1.
      {"second order",
       edit(edit(d2, "7 4 2 9 1 1 2 3 4", "7 11 2 9 1 1 2 3 4 1 2 3 4 5 1"), "8 4 2 9 1 2 3 4 5",
            "8 11 2 9 1 2 3 4 5 1 2 3 4 5 1"),
       "Error: x.msh: no 4-node tetrahedra, but 2 of type 11 (10-node tetrahedron): the mesh is "
       "of order 2, and order 1 is needed (gmsh -3 -order 1)"},
      {"elements first", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Elements\n0\n$EndElements\n",
       "$Elements before $Nodes"},
      {"no elements", cut(d2, "$Elements"), "Error: x.msh: no $Elements section"},
      {"no nodes", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n", "Error: x.msh: no $Nodes section"},
      {"nodes twice", edit(d2, "$Elements", "$Nodes\n0\n$EndNodes\n$Elements"),
       "a second $Nodes section"},
      {"stray end", edit(d2, "$Elements", "$EndFoo\n$Elements"), "'$EndFoo' without its section"},
      {"text outside", edit(d2, "$Elements", "hello\n$Elements"),
       "a section ('$Name') expected, found 'hello'"},
      {"open section", edit(d2, "$Elements", "$Foo\n1 2 3\n"),
       "the file ends inside $Foo (no '$EndFoo')"},
      {"bad name", edit(kSparse22, "2 1 \"inlet\"", "2 1 inlet"),
       "physical name 1 of 4: 'dim tag \"name\"' expected"},
      // Format 4.1.
      {"4.1 two groups", edit(d4, "11 0 0 0 0 1 1 1 2 0", "11 0 0 0 0 1 1 2 2 5 0"),
       "triangle 2 lies on surface 11, which belongs to 2 physical groups"},
      {"4.1 no group", edit(d4, "12 0 0 0 1 1 1 1 3 0", "12 0 0 0 1 1 1 0 0"),
       "triangle 4 (surface 12) has no physical group"},
      {"4.1 no entities",
       edit(d4,
            "$Entities\n0 0 3 1\n10 0 0 0 1 1 0 1 1 0\n11 0 0 0 0 1 1 1 2 0\n12 0 0 0 1 1 1 1 3 "
            "0\n1 0 0 0 1 1 1 1 9 3 10 11 12\n$EndEntities\n",
            ""),
       "triangle 1 (surface 10) has no physical group"},
      {"4.1 entities cut", edit(d4, "1 0 0 0 1 1 1 1 9 3 10 11 12\n", ""),
       "$Entities closes before volume entity 1 of 1"},
      {"4.1 entity short", edit(d4, "11 0 0 0 0 1 1 1 2 0", "11 0 0 0 0 1"),
       "surface entity 2 of 3: its tag and 6 coordinates expected"},
      {"4.1 entity twice", edit(d4, "11 0 0 0 0 1 1 1 2 0", "10 0 0 0 0 1 1 1 2 0"),
       "surface 10 is listed twice in $Entities"},
      {"4.1 entities late",
       edit(d4, "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n",
            "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Nodes\n0 0 0 0\n$EndNodes\n$Elements\n0 0 0 "
            "0\n$EndElements\n"),
       "$Entities after $Elements: the elements needed their groups"},
      {"4.1 node block count", edit(d4, "$Nodes\n1 5 1 5\n", "$Nodes\n1 6 1 5\n"),
       "the header gives 6 nodes, its blocks hold 5"},
      {"4.1 node block too big", edit(d4, "3 1 0 5\n", "3 1 0 6\n"),
       "block 1 of 1: dimension 3 or count 6 out of range (5 left)"},
      {"4.1 node tags cut", edit(d4, "1\n2\n3\n4\n5\n0 0 0", "1\n2\n3\n4\n0 0 0"),
       "node tag 5 of 5 expected"},
      {"4.1 node coordinates cut", edit(d4, "0 0 1\n1 1 1\n$EndNodes", "0 0 1\n$EndNodes"),
       "$Nodes closes before node coordinates 5 of 5"},
      {"4.1 parametric flag", edit(d4, "3 1 0 5\n", "3 1 2 5\n"),
       "block 1: parametric flag 2, 0 or 1 expected"},
      {"4.1 parametric short", edit(d4, "3 1 0 5\n", "3 1 1 5\n"),
       "node 1 of 5: 6 coordinates expected"},
      {"4.1 too many nodes", edit(d4, "$Nodes\n1 5 1 5\n", "$Nodes\n1 3000000000 1 5\n"),
       "3000000000 nodes: at most 2147483647 can be taken"},
      {"4.1 element blocks", edit(d4, "$Elements\n4 8 1 8\n", "$Elements\n4 9 1 8\n"),
       "the header gives 9 elements, its blocks hold 8"},
      {"4.1 element block header", edit(d4, "3 1 4 2\n", "3 1 4\n"),
       "block 4 of 4: 'entityDim entityTag elementType count' expected"},
      {"4.1 missing node", edit(d4, "8 2 3 4 5", "8 2 3 4 6"),
       "element 8 refers to node 6, which is not in $Nodes"},
      {"4.1 node tag 0", edit(d4, "1\n2\n3\n4\n5\n", "1\n2\n3\n4\n0\n"),
       "node tag 0: node tags start at 1"},
      {"4.1 header", edit(d4, "$Nodes\n1 5 1 5\n", "$Nodes\n1 5 1\n"),
       "highest node tag expected (a whole number)"},
  };
  for (const tCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The messages in the table quote x.msh, so the name must stay the same in each round.
    write("x.msh", c.text);
    tRunResult r = import({"x.msh", "x.grid"});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // One error line, on a line of its own, and nothing written.
    size_t at = r.out.find("Error:");
    // The order of the conditions matters: at == 0 is tested first because at - 1 would wrap
    // around, and npos is excluded before the character in front is read.
    EXPECT_TRUE(at == 0 || (at != std::string::npos && r.out[at - 1] == '\n')) << r.out;
    // The search goes on one character behind the first hit. If there was no hit, npos + 1 wraps
    // to 0 and the search simply covers the whole text again.
    EXPECT_EQ(r.out.find("Error:", at + 1), std::string::npos) << r.out;
    // The loop never deletes x.grid, so a case that left one behind would make the following cases
    // fail here as well; the first failure names the culprit.
    EXPECT_FALSE(exists("x.grid"));
  }
}

TEST_F(GmshImportTest, LongLinesAndFilesWithoutAFinalLineFeed) {
  // A line longer than the reader's buffer is refused, not cut.
  std::string text =
      edit(kDense22, "$Nodes",
           "$Comments\n" + std::string((1 << 20) + 10, 'x') + "\n$EndComments\n$Nodes");
  write("long.msh", text);
  tRunResult r = import({"long.msh", "long.grid"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("line 5: line longer than 1 MiB"), std::string::npos) << r.out;
  // A last line without its line feed is still a line.
  std::string open = kDense22;
  // Removes the line feed behind "$EndElements". Were the unfinished line dropped, the file would
  // count as ending before that keyword and be refused with status 3.
  open.pop_back();
  write("open.msh", open);
  r = import({"open.msh", "open.grid"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The same grid text as in the dense 2.2 test: the missing line feed must not change a byte. A
  // change of the .grid layout has to be made in both places. The lambda is called at once and
  // just returns the string.
  EXPECT_EQ(read("open.grid"), [] {
    return std::string(
        "5\n2\n6\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n2 3 4 5\n1 2 3 4\n"
        "3 4 5 3\n2 4 5 3\n2 3 5 3\n1 3 4 2\n1 2 4 2\n1 2 3 1\n");
  }());
}

TEST_F(GmshImportTest, CommandLineAndFileErrors) {
  const std::string syntax = "Syntax: gmshimport mshfile gridfile [-e]\n";
  // No arguments, one too few, an unknown option, and one too many. This test writes a.msh further
  // down, so status 1 instead of 2 also shows that the command line is judged before the mesh is
  // opened.
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {}, {"a.msh"}, {"a.msh", "a.grid", "-x"}, {"a.msh", "a.grid", "-e", "more"}}) {
    tRunResult r = import(args);
    EXPECT_EQ(r.status, 1);
    // The list of three is the one with the unknown option. Its error line of 27 characters comes
    // first, so the syntax must start at offset 27; for the other lists it must start the output,
    // at offset 0.
    size_t at = args.size() == 3 ? strlen("Error: Unknown option '-x'\n") : 0;
    EXPECT_EQ(r.out.find(syntax), at) << r.out;
  }
  tRunResult r = import({"missing.msh", "a.grid"});
  EXPECT_EQ(r.status, 2);
  // Compared as a whole: a file that cannot be opened gives this one line and no syntax text.
  EXPECT_EQ(r.out, "Error: Can't open file 'missing.msh'\n");
  EXPECT_FALSE(exists("a.grid"));
  write("a.msh", kDense22);
  // The mesh is valid this time, so the failure comes from the output path: creating a file does
  // not create its missing directory.
  r = import({"a.msh", "nodir/a.grid"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Error: Can't create file 'nodir/a.grid'\n"), std::string::npos) << r.out;
  struct stat st;
  // On Linux /dev/full opens for writing but refuses the data as if the disk were full. This
  // reaches the message for a failed write, which a path that cannot be created does not. Systems
  // without the device skip the block.
  if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode)) {
    r = import({"a.msh", "/dev/full"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Error: Can't write file '/dev/full'\n"), std::string::npos) << r.out;
    // The device must still be there and still be a character device, which would catch a program
    // that deletes or replaces its output after a failed write.
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  // A directory given as the mesh opens but cannot be read.
  r = import({".", "d.grid"});
  // Status 3 and not 2: on Linux a directory can be opened for reading and the first read fails.
  // The error must be told apart from the end of the file, or the message would be the one for an
  // empty file.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("Error: . line 1: read error"), std::string::npos) << r.out;
}

}  // namespace
