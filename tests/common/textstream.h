// Streams over text for the readers' tests: a seekable temporary file
// holding the text, and what a stream still holds from where it stands.
#ifndef TESTS_TEXTSTREAM_H
#define TESTS_TEXTSTREAM_H

#include <cstdio>
#include <string>

inline FILE *Test_StreamOf(const std::string &text) {
  FILE *f = tmpfile();
  if (!f) return nullptr;
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

inline std::string Test_RestOf(FILE *f) {
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  return out;
}

#endif
