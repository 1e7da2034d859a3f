// Helpers of the fuzz targets: the fuzz data as a read stream, split into
// two files, a console that discards what the readers print, and a check
// that aborts (so that libFuzzer keeps the input that broke it).
#ifndef FUZZ_FUZZINPUT_H
#define FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A read stream over size bytes of data (seekable, as a file is); none only
// when the C library refuses. The data must outlive the stream.
FILE *Fuzz_Open(const uint8_t *data, size_t size);
// The same bytes as a stream that cannot seek (as a pipe is): readers then
// cannot measure what follows a header.
FILE *Fuzz_OpenPipe(const uint8_t *data, size_t size);
// Splits data at the first "\n@@\n" into *first and *second (second empty
// when there is none); the separator belongs to neither.
void Fuzz_Split(const uint8_t *data, size_t size, std::string *first, std::string *second);
// Sends standard output (the console) into nothing, unless the environment
// sets FUZZ_CONSOLE=1 to see it while a crash is studied.
void Fuzz_QuietConsole(void);
// Aborts with what on standard error when ok is 0.
void Fuzz_Check(int ok, const char *what);
// Everything written to a memory stream by write(stream).
std::string Fuzz_Capture(void (*write)(FILE *, void *), void *arg);
// Everything run(arg) writes to the console, starting from a fresh line.
std::string Fuzz_Console(void (*run)(void *), void *arg);

#endif
