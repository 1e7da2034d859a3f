// Variants of a valid mesh text (see oddtext.h), made line by line.
#include "oddtext.h"

#include <functional>

namespace {

// A final line end adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The lines joined with eol; line i is first given to edit(i, line).
std::string rebuilt(const std::vector<std::string> &lines, const std::string &eol,
                    const std::function<std::string(size_t, const std::string &)> &edit) {
  std::string out;
  // The last line gets eol as well, even if the source text had no final line end.
  for (size_t i = 0; i < lines.size(); i++) out += edit(i, lines[i]) + eol;
  return out;
}

// Line with its first token replaced by token.
std::string firstTokenAs(const std::string &line, const std::string &token) {
  size_t end = line.find(' ');
  return end == std::string::npos ? token : token + line.substr(end);
}

std::string keep(size_t, const std::string &line) { return line; }

}  // namespace

std::vector<tOddText> Test_OddTexts(const std::string &valid) {
  std::vector<std::string> lines = linesOf(valid);
  std::vector<tOddText> out = {{"as written", valid}};
  out.push_back({"crlf", rebuilt(lines, "\r\n", keep)});
  out.push_back({"bare cr", rebuilt(lines, "\r", keep)});
  out.push_back({"comments", rebuilt(lines, "\n", [](size_t i, const std::string &l) {
                   if (i % 7 == 3) return firstTokenAs(l, l.substr(0, l.find(' ')) + "*glued");
                   return i % 5 == 2 ? l + " * after a blank" : l;
                 })});
  out.push_back({"comment lines", rebuilt(lines, "\n", [](size_t i, const std::string &l) {
                   // The added line carries its own '\n', since rebuilt() appends just one per
                   // edited line.
                   return i % 9 == 4 ? "* a line of its own\n" + l : l;
                 })});
  out.push_back({"plus signs", rebuilt(lines, "\n", [](size_t i, const std::string &l) {
                   return i % 4 == 1 ? "+" + l : l;
                 })});
  out.push_back({"blanks and tabs", rebuilt(lines, "\n", [](size_t i, const std::string &l) {
                   size_t gap = l.find(' ');
                   if (gap == std::string::npos) return l;
                   if (i % 6 == 0) return l.substr(0, gap) + "   " + l.substr(gap + 1);
                   return i % 11 == 5 ? l.substr(0, gap) + " \t" + l.substr(gap + 1) : l;
                 })});
  const char *odd[] = {"0x1p-2", "inf", "-nan", "1e400", "1e-400", "4.9e-324", "1e-310",
                       "123456789012345678901234567890", "1e", "1.5e+", "12abc", "-.5", "5."};
  out.push_back({"odd numbers", rebuilt(lines, "\n", [&](size_t i, const std::string &l) {
                   return i > 2 && i % 13 == 0 ? firstTokenAs(l, odd[(i / 13) % 13]) : l;
                 })});
  std::string zero = valid;
  // The count-and-char form is needed, as a "\0" literal would insert nothing.
  zero.insert(zero.size() / 3, 1, '\0');
  out.push_back({"zero byte", zero});
  for (int k = 1; k <= 9; k++) {
    // For 1000 bytes the cuts fall at 101, 202 and so on to 909. In a short text the added k can
    // pass the end (50 bytes, k = 9: 54), and that cut is skipped.
    size_t cut = valid.size() * k / 10 + k;  // lands inside tokens as well
    if (cut >= valid.size()) continue;
    out.push_back({"cut at " + std::to_string(cut), valid.substr(0, cut)});
    // The padding is one long comment line that makes the text longer than the valid one, though
    // its data still stops at the cut.
    out.push_back({"cut at " + std::to_string(cut) + ", padded",
                   valid.substr(0, cut) + "\n*" + std::string(valid.size(), 'p')});
  }
  std::string noEnd = valid;
  while (!noEnd.empty() && noEnd.back() == '\n') noEnd.pop_back();
  out.push_back({"no final line end", noEnd});
  out.push_back({"trailing bytes", valid + "1 2 3 garbage\n"});
  return out;
}
