// Part files: the checksums (a hash shared out by blocks over processes is
// the hash of one process, and tells a changed or cut file), the manifest
// as text and back with its faults named, the comparison of a case's
// inputs, a part file's bytes; and "flowrun inifile -split N" itself: what
// it writes (and does not), a split after a larger one, and the command
// lines it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "filehash.h"
#include "flowcase.h"
#include "partfile.h"

namespace {

// Plays the part of several processes in one: block b goes to process b % processes, whose sum is
// a plain uint64_t that may wrap. Adding the sums in reverse order then has to give the same
// total, as unsigned addition does not depend on order or grouping. The file's size enters each
// term and the finish, so all processes must agree on it.
uint64_t SharedHash(const std::string &path, int processes) {
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  uint64_t size = (uint64_t)lseek(fd, 0, SEEK_END), sum = 0;
  // Each process sums its blocks; the sums arrive in any order.
  std::vector<uint64_t> sums(processes, 0);
  for (uint64_t b = 0; b < FileHash_Blocks(size); b++) {
    uint64_t term;
    EXPECT_TRUE(FileHash_Term(fd, size, b, &term));
    sums[b % processes] += term;
  }
  close(fd);
  std::reverse(sums.begin(), sums.end());
  for (uint64_t s : sums) sum += s;
  return FileHash_Finish(sum, size);
}

}  // namespace

TEST(PartFiles, SharedChecksumIsTheWholeFilesAndTellsChanges) {
  tCaseDir d("partfile-hash");
  // One full block and five bytes more, so the last block is a short one, and a count of three
  // processes leaves at least one of them with no block and a sum of zero.
  std::string path = d.path + "/input", text(FILEHASH_BLOCK + 5, 'a');
  // Marks every 4099th byte with a letter from 'b' to 'x', so the bytes are not all alike and a
  // change of place can be seen.
  for (size_t i = 0; i < text.size(); i += 4099) text[i] = (char)('b' + i % 23);
  Test_WriteFile(path, text);
  uint64_t size, whole;
  ASSERT_TRUE(FileHash_File(path.c_str(), &size, &whole));
  EXPECT_EQ(size, text.size());
  for (int processes : {1, 2, 3}) EXPECT_EQ(SharedHash(path, processes), whole) << processes;
  std::string changed = text;
  changed[FILEHASH_BLOCK + 2] ^= 1;  // a byte of the last block
  std::string swapped = text;
  // The two bytes must differ or the file would stay the same: text[10] is 'a', while text[4099]
  // is 'g', as 4099 % 23 is 5.
  std::swap(swapped[10], swapped[4099]);  // the same bytes elsewhere
  // The first two keep the length, so only the content can tell them; the third ends exactly at a
  // block's end, the fourth is one byte longer, and the empty file must still be hashed with
  // success.
  for (const std::string &other :
       {changed, swapped, text.substr(0, FILEHASH_BLOCK), text + "\n", std::string()}) {
    Test_WriteFile(path, other);
    uint64_t n, hash;
    ASSERT_TRUE(FileHash_File(path.c_str(), &n, &hash));
    EXPECT_NE(hash, whole) << other.size() << " bytes";
  }
  EXPECT_FALSE(FileHash_File((d.path + "/absent").c_str(), &size, &whole));
  EXPECT_NE(FileHash_Bytes("ab", 2), FileHash_Bytes("ba", 2));
  // A single zero byte adds nothing to a plain sum of bytes, so the length has to count as well.
  EXPECT_NE(FileHash_Bytes("", 0), FileHash_Bytes("\0", 1));
}

TEST(PartFiles, ManifestSurvivesItsTextAndNamesItsFaults) {
  tPartManifest m;
  m.caseName = "cases/run.ini";
  m.processes = 2;
  m.totals = tPartTotals{192, 266, 1313, 2698};
  m.peak = 590688, m.peakMedit = 721952;
  m.skip = tViscousSkip{1, 0.1 / 3.0};  // its last bit kept
  // The inputs cover a value with blanks, an input with a path and inputs without one; their order
  // matters to the comparison at the end of the test.
  m.inputs = {{"grid", "4611 c391d18f3d269606", "channel.grid"}, {"outer", "0", ""},
              {"coefficients", "0.001 0.002", ""}};
  m.partSize = {100, 200};
  m.partHash = {0x0123456789abcdefULL, 42};
  std::string text = PartFile_ManifestText(m), why;
  tPartManifest back;
  ASSERT_TRUE(PartFile_ParseManifest(text, &back, &why)) << why << "\n" << text;
  // Equal texts cover what the manifest writes, but would not show a field lost on the way out.
  // Some fields are therefore compared by value below, the hash with a leading zero digit among
  // them.
  EXPECT_EQ(PartFile_ManifestText(back), text);
  EXPECT_EQ(back.inputs[0].path, "channel.grid");
  EXPECT_EQ(back.partHash[0], 0x0123456789abcdefULL);
  EXPECT_EQ(back.totals.kept, 2698u);
  EXPECT_EQ(back.skip.possible, 1);
  EXPECT_EQ(back.skip.minDualV, 0.1 / 3.0);
  // The match starts at the newline before "skip", and the erased range stops short of the next
  // newline. One whole line goes and its neighbours stay apart.
  size_t skipAt = text.find("\nskip ");
  std::string noSkip = std::string(text).erase(skipAt, text.find('\n', skipAt + 1) - skipAt);
  struct tBad {
    std::string text, why;
  };
  // Each case spoils one thing in a good text, and its reason need only occur somewhere in the
  // message. The first two swap the first line: another number is a version, another word is no
  // manifest at all. Cutting at "part 1 " leaves one part line for two processes; cutting at "end"
  // leaves all of them, so the closing line is what proves the text whole. The last puts a path
  // for "coefficients" where that input has not been named yet.
  const tBad bad[] = {
      {"flowrun part files 1\n" + text.substr(text.find('\n') + 1),
       "it is of version 1 of the part files, and this flowrun reads version 2"},
      {"flowrun part files x\n" + text.substr(text.find('\n') + 1),
       "it is no manifest of this flowrun (its first line is 'flowrun part files x')"},
      {noSkip, "it has no line 'skip' (the viscous skip's verdict)"},
      {std::string(text).replace(text.find("skip 1"), 6, "skip 2"), "('skip 2 "},
      {std::string(text).replace(text.find("skip 1 "), 7, "skip 1 x"), "('skip 1 x"},
      {text.substr(0, text.find("part 1 ")), "it is cut short or lists 1 part files for 2"},
      {text.substr(0, text.find("end\n")), "it is cut short"},
      {std::string(text).insert(text.find("input outer"), "path coefficients x\n"),
       "('path coefficients x') is not one of a manifest"},
  };
  for (const tBad &b : bad) {
    bool ok = PartFile_ParseManifest(b.text, &back, &why);
    EXPECT_FALSE(ok) << b.text;
    EXPECT_NE(why.find(b.why), std::string::npos) << why;
  }
  std::string odd = text;
  odd.replace(odd.find("processes 2"), 11, "processes x");
  EXPECT_FALSE(PartFile_ParseManifest(odd, &back, &why));
  EXPECT_NE(why.find("its line 3 ('processes x') is not one of a manifest"), std::string::npos)
      << why;
  // The inputs of now against the manifest's, in order.
  const tPartInput *was;
  // The result is the index of the first input that differs, or -1 for none, and "was" is set to
  // the manifest's entry at that index. With an input missing now, index 2 still has an entry;
  // with one too many, index 3 is past the manifest's three and "was" is null.
  EXPECT_EQ(PartFile_FirstChange(m, m.inputs, &was), -1);
  std::vector<tPartInput> now = m.inputs;
  now[2].value = "0.001 0.003";
  EXPECT_EQ(PartFile_FirstChange(m, now, &was), 2);
  ASSERT_NE(was, nullptr);
  EXPECT_EQ(was->value, "0.001 0.002");
  now = m.inputs;
  now.pop_back();
  EXPECT_EQ(PartFile_FirstChange(m, now, &was), 2);
  EXPECT_EQ(was->key, "coefficients");
  now = m.inputs;
  now.push_back({"options", "1 2", ""});
  EXPECT_EQ(PartFile_FirstChange(m, now, &was), 3);
  EXPECT_EQ(was, nullptr);
}

TEST(PartFiles, PartFileBytesAreOnlyTakenWhole) {
  tPart part;
  part.rank = 1, part.parts = 3;
  // Empty braces give the fields defined values, so that the two packings compared below do not
  // hang on leftover memory.
  part.head = tPartHead{};
  part.shared = tViscShared{};
  part.cellGlobal = {4, 9, 12};
  part.cellOwned = {1, 0, 1};
  part.corners = {0.5, 0.25, 0.125, 1, 2, 3, 0, 0, 0, 1, 1, 1};
  part.elemOut = {tPartElemOut{0, 5, 17, 40}};
  part.totals = tPartTotals{20, 30, 40, 50};
  std::vector<char> bytes = PartFile_Bytes(part);
  tPart back;
  std::string why;
  ASSERT_TRUE(PartFile_Part(bytes, &back, &why)) << why;
  // Packing both parts compares them in one go, without a list of fields here that would have to
  // grow with tPart.
  EXPECT_EQ(Part_Pack(back), Part_Pack(part));
  EXPECT_EQ(back.elemOut[0].firstKept, 40u);
  // Losing the last byte leaves the beginning intact, so the fault is found in the records; a
  // changed byte 3 is found earlier, as the file is no longer recognised.
  std::vector<char> cut(bytes.begin(), bytes.end() - 1), other = bytes;
  other[3] = 'X';
  EXPECT_FALSE(PartFile_Part(cut, &back, &why));
  EXPECT_EQ(why, "its records do not fill it");
  EXPECT_FALSE(PartFile_Part(other, &back, &why));
  EXPECT_EQ(why, "it is no part file of this flowrun");
}

class SplitProgram : public Case_BumpSuite {};

// The split writes the part files and the manifest, and no result file; a
// split into fewer parts leaves none of the earlier split's extra files.
TEST_F(SplitProgram, WritesThePartsAndNoResult) {
  tCaseConfig c = Case_Config(*bump, false);
  c.time = "0.1";
  c.snap = "0.05";
  tRunResult r = Case_Run(dir, c, {"-split", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Writing the part files of 3 processes into 'run.ini.parts'\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Part files written: 3 parts of " + std::to_string(bump->centroid.size()) +
                       " cells ("),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Solving:"), std::string::npos);
  // The exact list is what shows that no result, statistics or convergence file was made.
  EXPECT_EQ(Case_List(dir), (std::vector<std::string>{"run.ini", "run.ini.parts"}));
  EXPECT_EQ(Case_List(dir + "/run.ini.parts"),
            (std::vector<std::string>{"manifest", "part.0", "part.1", "part.2"}));
  std::string text = Test_ReadFile(dir + "/run.ini.parts/manifest"), why;
  tPartManifest m;
  ASSERT_TRUE(PartFile_ParseManifest(text, &m, &why)) << why;
  EXPECT_EQ(m.processes, 3);
  EXPECT_EQ(m.caseName, "run.ini");
  EXPECT_EQ(m.totals.cells, bump->centroid.size());
  // Sizes and hashes are taken again from the bytes on disk, which ties each manifest entry to the
  // part file of the same number.
  for (int p = 0; p < 3; p++) {
    std::string bytes = Test_ReadFile(dir + "/run.ini.parts/part." + std::to_string(p));
    EXPECT_EQ(bytes.size(), m.partSize[p]);
    EXPECT_EQ(FileHash_Bytes(bytes.data(), bytes.size()), m.partHash[p]);
  }
  // Runs in the same folder without clearing it, so part.2 of the first split is there to be
  // removed. It also shows that -j is accepted beside -split, unlike -o and -t.
  r = Case_Run(dir, c, {"-split", "2", "-j", "2"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Case_List(dir + "/run.ini.parts"),
            (std::vector<std::string>{"manifest", "part.0", "part.1"}));
}

TEST_F(SplitProgram, RefusesWhatItCannotDo) {
  tCaseConfig c = Case_Config(*bump, false);
  c.time = "0.1";
  const std::string syntax = "Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n";
  struct tCase {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // 0 and 100001 lie just outside the range, and "3x" begins with a good number, so the word must
  // be read to its end. -split comes first in one of the last two cases and second in the other:
  // the refusal must not depend on the order.
  const tCase cases[] = {
      {{"-split", "0"}, 1, "Error: -split takes a number of processes from 1 to 100000, not '0'\n"},
      {{"-split", "3x"}, 1, "Error: -split takes a number of processes from 1 to 100000, not '3x'\n"},
      {{"-split", "100001"}, 1, "not '100001'\n"},
      {{"-split"}, 1, syntax},
      {{"-split", "2", "-o"}, 1, "Error: -split writes the part files and runs nothing: -o and -t "
                                 "are options of the run\n"},
      {{"-t", "0.05", "-split", "2"}, 1, "are options of the run\n"},
  };
  for (const tCase &tc : cases) {
    tRunResult r = Case_Run(dir, c, tc.args);
    EXPECT_EQ(r.status, tc.status) << tc.args[0] << " " << r.out;
    EXPECT_NE(r.out.find(tc.out), std::string::npos) << r.out;
    // The cases share one folder, so a refused split that left anything behind would fail here at
    // once.
    EXPECT_EQ(Case_List(dir), (std::vector<std::string>{"run.ini"}));
  }
  // Under mpirun the split is refused: it is the preparation of such a run.
  setenv("OMPI_COMM_WORLD_SIZE", "2", 1);
  tRunResult r = Case_Run(dir, c, {"-split", "2"});
  unsetenv("OMPI_COMM_WORLD_SIZE");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: -split writes the part files in one process: run it without mpirun\n");
  // A file where the folder goes.
  Test_WriteFile(dir + "/run.ini.parts", "not a folder\n");
  r = Case_Run(dir, c, {"-split", "2"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Error: Can't create the folder 'run.ini.parts' for the part files\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Test_ReadFile(dir + "/run.ini.parts"), "not a folder\n");
}
