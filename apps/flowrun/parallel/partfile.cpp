// Part files (see partfile.h).
#include "partfile.h"

#include "filehash.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

// Writes and reads the two kinds of file in a parts folder, and compares a manifest's inputs with
// those of the present run. PartFile_ManifestText and PartFile_ParseManifest must agree line by
// line, as must PartFile_Bytes and PartFile_Part on the format line before the packed part.
// PartFile_Read needs the size and checksum of a parsed manifest, and checks both before it
// unpacks anything.
static const char kManifestHead[] = "flowrun part files";
static const char kPartHead[] = "flowrun part file 1\n";

std::string PartFile_Folder(const char *configPath) { return std::string(configPath) + ".parts"; }

std::string PartFile_PartPath(const std::string &folder, int rank) {
  return folder + "/part." + std::to_string(rank);
}

std::string PartFile_ManifestPath(const std::string &folder) { return folder + "/manifest"; }

static std::string hex(uint64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// 17 significant digits: read back with strtod, the same bits.
static std::string real(double value) {
  char text[40];
  snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Takes a whole word and requires strtod to use all of it, so 1.5x is refused instead of being
// read as 1.5.
static bool readReal(std::istringstream &in, double *value) {
  std::string word;
  if (!(in >> word)) return false;
  char *end;
  *value = strtod(word.c_str(), &end);
  return *end == '\0';
}

std::string PartFile_ManifestText(const tPartManifest &m) {
  std::ostringstream out;
  const tPartTotals &t = m.totals;
  out << kManifestHead << " " << PARTFILE_VERSION << "\n";
  out << "case " << m.caseName << "\n";
  out << "processes " << m.processes << "\n";
  out << "cells " << t.cells << "\npoints " << t.points << "\nelements " << t.elems
      << "\ntriangles " << t.kept << "\n";
  out << "memory " << m.peak << " " << m.peakMedit << "\n";
  out << "skip " << m.skip.possible << " " << real(m.skip.minDualV) << "\n";
  for (const tPartInput &i : m.inputs) {
    out << "input " << i.key << " " << i.value << "\n";
    // The path line directly follows its input line, because the parser attaches a path only to
    // the last input read.
    if (!i.path.empty()) out << "path " << i.key << " " << i.path << "\n";
  }
  for (size_t r = 0; r < m.partSize.size(); r++)
    out << "part " << r << " " << m.partSize[r] << " " << hex(m.partHash[r]) << "\n";
  out << "end\n";
  return out.str();
}

// The rest of line after its first word and one blank.
static std::string restOf(const std::string &line, size_t word) {
  return line.size() > word + 1 ? line.substr(word + 1) : std::string();
}

static bool parseLine(const std::string &line, tPartManifest *m, bool *ended, bool *skipped) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  // Sets the flag that stops the caller's loop and accepts the line in one go.
  if (word == "end") return *ended = true;
  if (word == "case") return !(m->caseName = restOf(line, 4)).empty();
  if (word == "processes") return (bool)(in >> m->processes) && m->processes > 0;
  if (word == "cells") return (bool)(in >> m->totals.cells);
  if (word == "points") return (bool)(in >> m->totals.points);
  if (word == "elements") return (bool)(in >> m->totals.elems);
  if (word == "triangles") return (bool)(in >> m->totals.kept);
  if (word == "memory") return (bool)(in >> m->peak >> m->peakMedit);
  // The verdict must be 0 or 1 and be followed by a readable real; the flag lets the caller tell a
  // missing line from a bad one.
  if (word == "skip") {
    *skipped = (bool)(in >> m->skip.possible) && (m->skip.possible == 0 || m->skip.possible == 1) &&
               readReal(in, &m->skip.minDualV);
    return *skipped;
  }
  if (word == "input" || word == "path") {
    std::string key;
    if (!(in >> key)) return false;
    // For 'input grid 12 00ab' the offset is 5 + 1 + 4 = 10, and restOf skips one more blank,
    // which leaves '12 00ab'.
    std::string value = restOf(line, word.size() + 1 + key.size());
    if (word == "input") m->inputs.push_back(tPartInput{key, value, ""});
    else if (!m->inputs.empty() && m->inputs.back().key == key) m->inputs.back().path = value;
    else return false;
    return true;
  }
  if (word == "part") {
    size_t r;
    uint64_t size;
    std::string hash;
    // The rank must equal the number of parts read so far, so the lines run 0, 1, 2 and so on, and
    // a gap or a duplicate is refused. That keeps the index into partSize and partHash equal to
    // the rank.
    if (!(in >> r >> size >> hash) || r != m->partSize.size() || hash.size() != 16) return false;
    m->partSize.push_back(size);
    m->partHash.push_back(strtoull(hash.c_str(), nullptr, 16));
    return true;
  }
  return false;
}

// Why a first line is not this format's: another version of it, or none.
static std::string firstLineFault(const std::string &line) {
  std::string prefix = std::string(kManifestHead) + " ";
  // Only digits after the prefix count as a version; anything else is quoted back as an unknown
  // first line.
  if (line.compare(0, prefix.size(), prefix) == 0 && line.size() > prefix.size() &&
      line.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
    return "it is of version " + line.substr(prefix.size()) + " of the part files, and this "
           "flowrun reads version " + std::to_string(PARTFILE_VERSION) + " (with the viscous "
           "skip's verdict)";
  return "it is no manifest of this flowrun (its first line is '" + line + "')";
}

bool PartFile_ParseManifest(const std::string &text, tPartManifest *m, std::string *why) {
  *m = tPartManifest();
  // A process count of zero marks the line as not yet seen, which the last check refuses.
  m->processes = 0;
  m->peak = m->peakMedit = 0;
  m->skip = tViscousSkip{0, 0.0};
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool ended = false, skipped = false;
  std::string head = std::string(kManifestHead) + " " + std::to_string(PARTFILE_VERSION);
  // Reading stops at the end line, so text after it is not looked at.
  while (!ended && std::getline(in, line)) {
    number++;
    bool ok = number == 1 ? line == head : parseLine(line, m, &ended, &skipped);
    if (ok) continue;
    *why = number == 1 ? firstLineFault(line)
                       : "its line " + std::to_string(number) + " ('" + line + "') is not one of a manifest";
    return false;
  }
  // Tested before the counts, so a manifest that reaches its end line without a verdict gets this
  // reason and not the one for a cut file.
  if (ended && !skipped) {
    *why = "it has no line 'skip' (the viscous skip's verdict)";
    return false;
  }
  // Without an end line the text is incomplete even if every line so far was good.
  if (!ended || m->processes < 1 || m->partSize.size() != (size_t)m->processes) {
    *why = "it is cut short or lists " + std::to_string(m->partSize.size()) + " part files for " +
           std::to_string(m->processes) + " processes";
    return false;
  }
  return true;
}

int PartFile_FirstChange(const tPartManifest &m, const std::vector<tPartInput> &now,
                         const tPartInput **was) {
  for (size_t k = 0; k < now.size(); k++) {
    *was = k < m.inputs.size() ? &m.inputs[k] : nullptr;
    // The path is not compared: a file moved elsewhere with the same size and checksum is no
    // change.
    if (!*was || (*was)->key != now[k].key || (*was)->value != now[k].value) return (int)k;
  }
  *was = now.size() < m.inputs.size() ? &m.inputs[now.size()] : nullptr;
  // With 4 inputs now and 5 in the manifest, all agreeing so far, this returns 4 and *was is the
  // fifth line. The index is then one past the end of now, so check it before using it there.
  return *was ? (int)now.size() : -1;
}

std::vector<char> PartFile_Bytes(const tPart &part) {
  // The length comes from strlen, so the string's closing zero byte stays out of the file.
  std::vector<char> bytes(kPartHead, kPartHead + strlen(kPartHead));
  Part_PackAppend(part, &bytes);
  return bytes;
}

bool PartFile_Part(const std::vector<char> &bytes, tPart *part, std::string *why) {
  size_t n = strlen(kPartHead);
  // The length is tested first, which keeps memcmp within the bytes.
  if (bytes.size() < n || memcmp(bytes.data(), kPartHead, n) != 0) {
    *why = "it is no part file of this flowrun";
    return false;
  }
  // Part_Unpack succeeds only when the records use up the bytes exactly, so trailing bytes are
  // refused too.
  if (Part_Unpack(bytes.data() + n, bytes.size() - n, part)) return true;
  *why = "its records do not fill it";
  return false;
}

std::string PartFile_Read(const std::string &path, uint64_t size, uint64_t hash, tPart *part) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return "'" + path + "' cannot be opened (" + strerror(errno) + ")";
  // One byte more than listed is asked for, so a longer file shows itself without being read
  // whole: with 100 listed and 250 on disk, got is 101 and the message says 'or more'.
  std::vector<char> bytes(size + 1);
  size_t got = fread(bytes.data(), 1, size + 1, f);
  fclose(f);
  if (got != size)
    return "'" + path + "' holds " + std::to_string(got) + (got > size ? " bytes or more" : " bytes") +
           " where the manifest lists " + std::to_string(size) + " (cut or replaced since the split)";
  // Drops the spare byte, which would otherwise be passed on to the unpacking as a leftover.
  bytes.resize(size);
  if (FileHash_Bytes(bytes.data(), size) != hash)
    return "'" + path + "' is not the part file the manifest lists (its checksum differs)";
  std::string why;
  if (!PartFile_Part(bytes, part, &why)) return "'" + path + "': " + why;
  return "";
}
