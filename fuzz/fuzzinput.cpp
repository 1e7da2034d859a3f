// Fuzz helpers: memory streams and a silent console.
#include "fuzzinput.h"

#include <cstdlib>
#include <cstring>

#include "console.h"

// Wraps byte arrays as stdio read streams and swaps stdout for a stream that drops or collects
// text. Both kinds of input stream read the caller's bytes in place. The capturing functions lean
// on Fuzz_Check to abort if their memory stream cannot be opened, so they go on without an error
// path.
FILE *Fuzz_Open(const uint8_t *data, size_t size) {
  // fmemopen only reads in "r" mode; an empty buffer still needs an address.
  static char empty[1];
  void *buffer = size ? const_cast<uint8_t *>(data) : static_cast<void *>(empty);
  return fmemopen(buffer, size, "rb");
}

namespace {
struct tPipe {
  const uint8_t *data;
  size_t size, pos;
};
}  // namespace

static ssize_t pipeRead(void *cookie, char *buffer, size_t n) {
  tPipe *p = static_cast<tPipe *>(cookie);
  size_t left = p->size - p->pos;
  // With size 10 and pos 8, a request for 4 bytes is cut to 2; the next gets 0, which stdio takes
  // as end of file.
  if (n > left) n = left;
  memcpy(buffer, p->data + p->pos, n);
  p->pos += n;
  return static_cast<ssize_t>(n);
}

static int pipeClose(void *cookie) {
  delete static_cast<tPipe *>(cookie);
  return 0;
}

FILE *Fuzz_OpenPipe(const uint8_t *data, size_t size) {
  cookie_io_functions_t io = {pipeRead, nullptr, nullptr, pipeClose};
  tPipe *p = new tPipe{data, size, 0};
  FILE *f = fopencookie(p, "rb", io);
  // No stream means no fclose to call pipeClose, so the cookie is freed here.
  if (!f) delete p;
  return f;
}

void Fuzz_Split(const uint8_t *data, size_t size, std::string *first, std::string *second) {
  std::string all(reinterpret_cast<const char *>(data), size);
  // For "ab\n@@\ncd" at is 2 and the second text starts at 6; a leading "@@\n" does not split, as
  // it lacks the newline before it.
  size_t at = all.find("\n@@\n");
  if (at == std::string::npos) {
    *first = all;
    second->clear();
    return;
  }
  *first = all.substr(0, at);
  *second = all.substr(at + 4);
}

// Claiming all n bytes as written keeps stdio from flagging a write error.
static ssize_t discard(void *, const char *, size_t n) { return static_cast<ssize_t>(n); }

void Fuzz_QuietConsole(void) {
  const char *keep = getenv("FUZZ_CONSOLE");
  if (keep && strcmp(keep, "1") == 0) return;
  cookie_io_functions_t io = {nullptr, discard, nullptr, nullptr};
  FILE *sink = fopencookie(nullptr, "w", io);
  if (sink) stdout = sink;
}

void Fuzz_Check(int ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "fuzz check failed: %s\n", what);
  abort();
}

std::string Fuzz_Console(void (*run)(void *), void *arg) {
  if (!Console_AtLineStart()) Console_Write("\n", 1);
  Console_Flush();
  char *text = nullptr;
  size_t length = 0;
  FILE *capture = open_memstream(&text, &length);
  Fuzz_Check(capture != nullptr, "open_memstream");
  FILE *saved = stdout;
  stdout = capture;
  run(arg);
  // Flushed while stdout is still the capture, so text the console holds back is not lost to the
  // saved stream.
  Console_Flush();
  stdout = saved;
  // Closing brings text and length up to date, so it comes before they are read.
  fclose(capture);
  std::string result(text ? text : "", length);
  free(text);
  return result;
}

std::string Fuzz_Capture(void (*write)(FILE *, void *), void *arg) {
  char *text = nullptr;
  size_t length = 0;
  FILE *stream = open_memstream(&text, &length);
  Fuzz_Check(stream != nullptr, "open_memstream");
  write(stream, arg);
  fclose(stream);
  std::string result(text ? text : "", length);
  free(text);
  return result;
}
