// The VTK XML writer and vtkdump's snapshot names, without a run: the
// appended blocks of a grid larger than one fill chunk, parsed back from
// the bytes (offsets, byte counts, little-endian values, the generated
// offsets and types); the collection file and the escaping of names; the
// times that snapshot names give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runprog.h"
#include "vtkseries.h"
#include "vtu.h"

namespace {

// Captures what the VTU writer puts on a FILE and compares it with values that are easy to compute
// by hand. Written runs a callback on a temporary file and returns the bytes as a string. The fill
// callbacks derive their values from the element number alone, so a test can check an element
// anywhere in a large grid. Block decodes one appended array after Attribute has found its offset
// in the XML; the collection text is compared whole, and snapshot names go straight to
// VtkSeries_TimeOf.
std::string Written(const std::function<void(FILE *)> &write) {
  FILE *f = tmpfile();
  write(f);
  fflush(f);
  std::string out;
  rewind(f);
  char buf[65536];
  // Appending by the count from fread keeps the zero bytes that raw blocks contain.
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  fclose(f);
  return out;
}

// A line of points x = i, y = 2 i, z = -i, in cells of two corners' worth
// of triangles (i, i + 1, i + 2), with one Int32 point field (i) and one
// three-component Float64 cell field (k, k / 2, -k).
struct tLine {
  uint64_t n;
};

// first is a grid-wide point number, while out holds just the n points of this call and is indexed
// from 0. With first = 100, i = 2 stores (102, 204, -102) at o[6] to o[8].
void Coordinates(const void *, uint64_t first, uint64_t n, void *out) {
  double *o = static_cast<double *>(out);
  for (uint64_t i = 0; i < n; i++) {
    double x = double(first + i);
    o[3 * i] = x, o[3 * i + 1] = 2 * x, o[3 * i + 2] = -x;
  }
}
// n counts cells, not integers, so a call stores 3 n values.
void Corners(const void *, uint64_t first, uint64_t n, void *out) {
  int64_t *o = static_cast<int64_t *>(out);
  for (uint64_t i = 0; i < n; i++)
    for (int c = 0; c < 3; c++) o[3 * i + c] = (int64_t)(first + i + c);
}
void Index(const void *, uint64_t first, uint64_t n, void *out) {
  int32_t *o = static_cast<int32_t *>(out);
  for (uint64_t i = 0; i < n; i++) o[i] = (int32_t)(first + i);
}
void Triple(const void *, uint64_t first, uint64_t n, void *out) {
  double *o = static_cast<double *>(out);
  for (uint64_t i = 0; i < n; i++) {
    double k = double(first + i);
    o[3 * i] = k, o[3 * i + 1] = k / 2, o[3 * i + 2] = -k;
  }
}

// The value of attribute name in the DataArray tag whose Name is array.
std::string Attribute(const std::string &xml, const std::string &array, const std::string &name) {
  // The array name must be passed as it stands in the file, that is, escaped. Escaping also keeps
  // < and > out of the name, so the two searches below stop at the tag's own ends.
  size_t tag = xml.find("Name=\"" + array + "\"");
  if (tag == std::string::npos) return "";
  size_t start = xml.rfind('<', tag), end = xml.find('>', tag);
  std::string t = xml.substr(start, end - start);
  // The leading space keeps name from matching the tail of a longer attribute name.
  size_t at = t.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  // Skips the space, the name, the equals sign and the opening quote.
  at += name.size() + 3;
  return t.substr(at, t.find('"', at) - at);
}

// Decodes a block made of an 8-byte count followed by that many bytes of values; the count
// excludes itself. For 150000 Int32 values it is 600000.
template <class T>
std::vector<T> Block(const std::string &file, const std::string &array, uint64_t *bytes) {
  // 34 is the length of the searched text, so data is the byte after the underscore, where offset
  // 0 lies.
  size_t data = file.find("<AppendedData encoding=\"raw\">\n   _") + 34;
  // stoull throws on an empty string, so a missing array or offset fails the test here.
  uint64_t offset = std::stoull(Attribute(file, array, "offset"));
  const unsigned char *b = reinterpret_cast<const unsigned char *>(file.data() + data + offset);
  *bytes = 0;
  for (int k = 7; k >= 0; k--) *bytes = (*bytes << 8) | b[k];  // little-endian
  std::vector<T> values(*bytes / sizeof(T));
  for (size_t i = 0; i < values.size(); i++) {
    uint64_t raw = 0;
    for (int k = (int)sizeof(T) - 1; k >= 0; k--) raw = (raw << 8) | b[8 + i * sizeof(T) + k];
    // Copies the bit pattern, not the number, so doubles come through exactly. For types shorter
    // than 8 bytes this relies on a little-endian host, where the low bytes of raw come first.
    memcpy(&values[i], &raw, sizeof(T));
  }
  return values;
}

TEST(VtuWrite, BlocksOfAGridLargerThanOneChunk) {
  // Two fewer cells than points: the last cell, 149997, ends at point 149999, the last one.
  const uint64_t nPoints = 150000, nCells = nPoints - 2;
  const tVtuArray pointData[] = {{"index", VTU_INT32, 1, Index, nullptr}};
  const tVtuArray cellData[] = {{"a <&> \"b\"", VTU_FLOAT64, 3, Triple, nullptr}};
  tVtuGrid grid = {nPoints, nCells, VTU_TRIANGLE, 3, {"Points", VTU_FLOAT64, 3, Coordinates, nullptr},
                   {"connectivity", VTU_INT64, 3, Corners, nullptr}, pointData, 1, cellData, 1,
                   nullptr, nullptr, 0};
  int ok = 0;
  std::string file = Written([&](FILE *f) { ok = Vtu_Write(f, &grid); });
  ASSERT_EQ(ok, 1);
  const std::string head =
      "<?xml version=\"1.0\"?>\n<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" "
      "byte_order=\"LittleEndian\" header_type=\"UInt64\">\n  <UnstructuredGrid>\n";
  EXPECT_EQ(file.substr(0, head.size()), head);
  EXPECT_NE(file.find("<Piece NumberOfPoints=\"150000\" NumberOfCells=\"149998\">"), std::string::npos);
  EXPECT_NE(file.find("Name=\"a &lt;&amp;&gt; &quot;b&quot;\" NumberOfComponents=\"3\""),
            std::string::npos);
  // Attribute also returns an empty string for an unknown array; the Block call on connectivity
  // below shows that the array exists.
  EXPECT_EQ(Attribute(file, "connectivity", "NumberOfComponents"), "") << "one flat list";
  EXPECT_EQ(Attribute(file, "index", "offset"), "0");
  EXPECT_EQ(file.substr(file.size() - 30), "\n  </AppendedData>\n</VTKFile>\n");

  uint64_t bytes;
  std::vector<int32_t> index = Block<int32_t>(file, "index", &bytes);
  // The size checks are ASSERTs because the indexing after them would run past a short block.
  ASSERT_EQ(bytes, 4 * nPoints);
  for (uint64_t i = 0; i < nPoints; i += 9973) EXPECT_EQ(index[i], (int32_t)i);
  EXPECT_EQ(index.back(), (int32_t)(nPoints - 1));
  std::vector<double> triple = Block<double>(file, "a &lt;&amp;&gt; &quot;b&quot;", &bytes);
  ASSERT_EQ(bytes, 24 * nCells);
  // Component 1 of cell 70000 is k / 2.
  EXPECT_EQ(triple[3 * 70000 + 1], 35000.0);
  EXPECT_EQ(triple[3 * (nCells - 1) + 2], -double(nCells - 1));
  std::vector<double> xyz = Block<double>(file, "Points", &bytes);
  ASSERT_EQ(bytes, 24 * nPoints);
  EXPECT_EQ(xyz[3 * 131071 + 1], 2.0 * 131071);
  std::vector<int64_t> corners = Block<int64_t>(file, "connectivity", &bytes);
  ASSERT_EQ(bytes, 24 * nCells);
  EXPECT_EQ(corners[3 * 65536 + 2], 65538);
  std::vector<int64_t> offsets = Block<int64_t>(file, "offsets", &bytes);
  ASSERT_EQ(bytes, 8 * nCells);
  // An offset is the end of a cell's corners in the flat list, so the first is 3 and the last 3 *
  // 149998 = 449994.
  EXPECT_EQ(offsets[0], 3);
  EXPECT_EQ(offsets.back(), (int64_t)(3 * nCells));
  std::vector<uint8_t> types = Block<uint8_t>(file, "types", &bytes);
  ASSERT_EQ(bytes, nCells);
  EXPECT_EQ(std::count(types.begin(), types.end(), VTU_TRIANGLE), (long)nCells);
  // The blocks follow one another without a gap up to the closing line.
  size_t data = file.find("   _") + 4;
  // types is the last block: its 8-byte count and one byte per cell must reach the 30 closing
  // bytes checked above.
  uint64_t end = std::stoull(Attribute(file, "types", "offset")) + 8 + nCells;
  EXPECT_EQ(data + end, file.size() - 30);
}

TEST(VtuWrite, CollectionWithEscapedNames) {
  const char *names[] = {"run.0.vtu", "r&d <1>.vtu"};
  // Times are text and must appear unchanged, exponent included.
  const char *times[] = {"0", "1e-05"};
  std::string file = Written([&](FILE *f) { EXPECT_EQ(Vtu_WriteCollection(f, names, times, 2), 1); });
  EXPECT_EQ(file,
            "<?xml version=\"1.0\"?>\n"
            "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
            "  <Collection>\n"
            "    <DataSet timestep=\"0\" group=\"\" part=\"0\" file=\"run.0.vtu\"/>\n"
            "    <DataSet timestep=\"1e-05\" group=\"\" part=\"0\" file=\"r&amp;d &lt;1&gt;.vtu\"/>\n"
            "  </Collection>\n</VTKFile>\n");
  EXPECT_EQ(Written([](FILE *f) { Vtu_WriteEscaped(f, "'\"&<>x"); }), "&apos;&quot;&amp;&lt;&gt;x");
}

TEST(VtkSeries, TimesFromSnapshotNames) {
  // A time is the whole rest of the name after outPath's base name, with directories ignored on
  // both sides. Hex and nan are listed because strtod alone would accept them.
  const struct {
    const char *solution, *outPath, *time;
  } cases[] = {
      {"res.sol0.25", "res.sol", "0.25"},
      {"res.sol0", "res.sol", "0"},
      {"res.sol1e-05", "res.sol", "1e-05"},
      {"out/res.sol2", "res.sol", "2"},
      {"res.sol3", "runs/res.sol", "3"},
      {"res.sol", "res.sol", nullptr},
      {"res.sol0x10", "res.sol", nullptr},
      {"res.solnan", "res.sol", nullptr},
      {"res.sol1.5.bak", "res.sol", nullptr},
      {"res.sol1..5", "res.sol", nullptr},
      {"other0.5", "res.sol", nullptr},
      {"res.so0.5", "res.sol", nullptr},
  };
  for (const auto &c : cases) {
    const char *t = VtkSeries_TimeOf(c.solution, c.outPath);
    if (c.time) {
      ASSERT_NE(t, nullptr) << c.solution;
      EXPECT_STREQ(t, c.time) << c.solution;
    } else {
      // The message is built only on failure, when t is not null.
      EXPECT_EQ(t, nullptr) << c.solution << " gives " << t;
    }
  }
}

}  // namespace
