// vtkdump inifile out.pvtu on a run from part files, read back by meshio:
// the .pvtu names one piece per part; the pieces hold every cell of the
// .grid once, each with the corners of its tetrahedron and the very cell
// fields of vtkdump's whole-mesh file (density, velocity, pressure, Mach
// number, energy, volume); part files that are missing or do not fit the
// solution are refused with the reason and nothing is written.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

#include "exportcase.h"
#include "vtucase.h"

namespace {

// A piece as vtkdump writes it (appended raw data, UInt64 block sizes, host
// order), read here: meshio's reader of raw blocks can take one array's
// block for another's where an offset of its own recoding meets one of the
// file's.
struct tPiece {
  std::vector<tXyz> points;
  std::vector<std::array<int64_t, 4>> cells;
  std::map<std::string, std::vector<double>> cellData;  // its tuples, flat
};

tPiece ReadPiece(const std::string &path) {
  std::string text = Test_ReadFile(path), head = text.substr(0, text.find("<AppendedData"));
  const char *raw = text.c_str() + text.find('_', head.size()) + 1;
  tPiece piece;
  std::regex tag("<DataArray type=\"(\\w+)\" Name=\"(\\w+)\"[^>]*offset=\"(\\d+)\"");
  for (std::sregex_iterator i(head.begin(), head.end(), tag), end; i != end; ++i) {
    std::string type = (*i)[1], name = (*i)[2];
    const char *block = raw + std::stoul((*i)[3]);
    uint64_t bytes;
    memcpy(&bytes, block, 8);
    block += 8;
    if (name == "Points") {
      piece.points.resize(bytes / 24);
      memcpy(piece.points.data(), block, bytes);
    } else if (name == "connectivity") {
      piece.cells.resize(bytes / 32);
      memcpy(piece.cells.data(), block, bytes);
    } else if (name != "offsets" && name != "types") {
      std::vector<double> &values = piece.cellData[name];
      for (uint64_t at = 0; at < bytes; at += 8) {
        if (type == "Int64") {
          int64_t v;
          memcpy(&v, block + at, 8);
          values.push_back((double)v);
        } else {
          double v;
          memcpy(&v, block + at, 8);
          values.push_back(v);
        }
      }
    }
  }
  return piece;
}

class VtkdumpParts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = Export_FinishedRun("vtkdump-parts"); }
  void SetUp() override {
    ASSERT_FALSE(run->mesh.dmsh.empty()) << "no dual mesh";
    ASSERT_EQ(run->flowrun.status, 0) << run->flowrun.out;
    if (!Vtu_ReaderPresent()) GTEST_SKIP() << "/usr/bin/python3 cannot import meshio";
    Test_WriteFile(run->dir + "/run.ini", run->config.text());
    tRunResult split =
        Test_Run(Test_Program("flowrun"), {"run.ini", "-split", "3"}, run->dir, "", 120);
    ASSERT_EQ(split.status, 0) << split.out;
    grid = Grid_Parse(Test_ReadFile(run->mesh.grid));
    ASSERT_TRUE(grid.complete);
  }
  tRunResult vtkdump(const std::string &out) {
    return Test_Run(Test_Program("vtkdump"), {"run.ini", out}, run->dir, "", 120);
  }
  tVtuText read(const std::string &name) {
    tVtuText v = Vtu_Read(run->dir + "/" + name);
    EXPECT_TRUE(v.ok) << name << ": " << v.error;
    return v;
  }

  static tFinishedRun *run;
  tGridText grid;
};
tFinishedRun *VtkdumpParts::run;

}  // namespace

TEST_F(VtkdumpParts, PiecesHoldEveryCellOnceWithTheWholeFilesFields) {
  tRunResult r = vtkdump("set.pvtu");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Export_InOrder(r.out, {"Creating output VTU file set.part0.vtu\n",
                                     "Creating output VTU file set.part2.vtu\n",
                                     "Creating output PVTU file set.pvtu\n", "All done. Bye!\n"}));
  std::string pvtu = Test_ReadFile(run->dir + "/set.pvtu");
  for (int p = 0; p < 3; p++)
    EXPECT_NE(pvtu.find("<Piece Source=\"set.part" + std::to_string(p) + ".vtu\"/>"),
              std::string::npos)
        << pvtu;
  EXPECT_EQ(pvtu.find("set.part3"), std::string::npos);
  ASSERT_EQ(vtkdump("whole.vtu").status, 0);
  tVtuText whole = read("whole.vtu");
  ASSERT_TRUE(whole.ok);
  std::vector<int> seen(grid.tets.size(), 0);
  const char *fields[] = {"density", "velocity", "pressure", "Mach", "specific_internal_energy",
                          "volume"};
  for (int p = 0; p < 3; p++) {
    tPiece v = ReadPiece(run->dir + "/set.part" + std::to_string(p) + ".vtu");
    const std::vector<double> &number = v.cellData["cell"];
    ASSERT_EQ(number.size(), v.cells.size());
    EXPECT_GT(v.cells.size(), grid.tets.size() / 6) << "piece " << p;
    for (size_t k = 0; k < v.cells.size(); k++) {
      size_t g = (size_t)number[k];
      ASSERT_LT(g, grid.tets.size());
      seen[g]++;
      std::set<tXyz> want, got;
      for (int c : grid.tets[g]) want.insert(grid.points[c - 1]);
      for (int64_t c : v.cells[k]) got.insert(v.points[c]);
      EXPECT_EQ(got, want) << "cell " << g;
      tXyz c[4];
      for (int i = 0; i < 4; i++) c[i] = v.points[v.cells[k][i]];
      tXyz up{c[3][0] - c[0][0], c[3][1] - c[0][1], c[3][2] - c[0][2]};
      EXPECT_GT(Vtu_Dot(Vtu_Cross(c[0], c[1], c[2]), up), 0.0) << "cell " << g;
      for (const char *name : fields) {
        const tVtuField &all = whole.cellData[name];
        const std::vector<double> &mine = v.cellData[name];
        for (size_t j = 0; j < all.width; j++)
          EXPECT_EQ(mine[all.width * k + j], all.at(g)[j]) << name << " of cell " << g;
      }
    }
  }
  EXPECT_EQ(seen, std::vector<int>(grid.tets.size(), 1));
}

// A keyed case file (the positional one converted) and its own part files
// give the same pieces, byte for byte.
TEST_F(VtkdumpParts, AKeyedCaseGivesThePiecesOfItsPositionalTwin) {
  ASSERT_EQ(vtkdump("set.pvtu").status, 0);
  ASSERT_EQ(Test_Run(Test_Program("caseconvert"), {"run.ini", "run.case"}, run->dir).status, 0);
  ASSERT_EQ(
      Test_Run(Test_Program("flowrun"), {"run.case", "-split", "3"}, run->dir, "", 120).status,
      0);
  tRunResult r = Test_Run(Test_Program("vtkdump"), {"run.case", "keyed.pvtu"}, run->dir, "", 120);
  ASSERT_EQ(r.status, 0) << r.out;
  for (int p = 0; p < 3; p++) {
    std::string piece = ".part" + std::to_string(p) + ".vtu";
    EXPECT_EQ(Test_ReadFile(run->dir + "/keyed" + piece), Test_ReadFile(run->dir + "/set" + piece))
        << piece;
  }
}

TEST_F(VtkdumpParts, PartFilesThatDoNotFitAreRefused) {
  std::string parts = run->dir + "/run.ini.parts";
  std::string sol = Test_ReadFile(run->dir + "/res.sol");
  struct tCase {
    const char *what;
    std::function<void()> damage, repair;
    std::string message;
  };
  std::string part1 = Test_ReadFile(parts + "/part.1");
  const tCase cases[] = {
      {"a part file cut", [&] { Test_WriteFile(parts + "/part.1", part1.substr(0, 100)); },
       [&] { Test_WriteFile(parts + "/part.1", part1); },
       "Error: The part files in 'run.ini.parts' cannot be used: 'run.ini.parts/part.1' holds "
       "100 bytes where the manifest lists "},
      {"a solution of another grid",
       [&] { Test_WriteFile(run->dir + "/res.sol", "3\n1.4\n1 0 0 0 1\n1 0 0 0 1\n1 0 0 0 1\n"); },
       [&] { Test_WriteFile(run->dir + "/res.sol", sol); },
       "Error: The solution 'res.sol' holds 3 cells, the part files another count\n"},
  };
  for (const tCase &tc : cases) {
    tc.damage();
    tRunResult r = vtkdump("bad.pvtu");
    tc.repair();
    EXPECT_EQ(r.status, 4) << tc.what << "\n" << r.out;
    EXPECT_NE(r.out.find(tc.message), std::string::npos) << tc.what << "\n" << r.out;
    EXPECT_FALSE(Test_FileExists(run->dir + "/bad.pvtu")) << tc.what;
  }
}
