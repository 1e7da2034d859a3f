// Checksums (see filehash.h).
#include "filehash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Hashes bytes and builds file hashes from them: FileHash_File has FileHash_Term read each block
// and hash it through FileHash_BlockTerm, adds up the terms and passes the sum to FileHash_Finish.
// Both constants are odd, so multiplying by one modulo 2^64 loses no information.
static const uint64_t kPrime1 = 0x9e3779b185ebca87ULL, kPrime2 = 0xc2b2ae3d27d4eb4fULL;

static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

static uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

static uint64_t word(const unsigned char *p) {
  uint64_t w;
  // memcpy allows any alignment; the value follows the machine's byte order, and so does the hash.
  memcpy(&w, p, 8);
  return w;
}

uint64_t FileHash_Bytes(const void *data, size_t n) {
  const unsigned char *p = (const unsigned char *)data;
  uint64_t lane[4] = {kPrime1, kPrime2, 0, ~kPrime1};
  size_t i = 0;
  for (; i + 32 <= n; i += 32)
    for (int l = 0; l < 4; l++) lane[l] = rotl(lane[l] + word(p + i + 8 * l) * kPrime2, 31) * kPrime1;
  uint64_t h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
  // The last 0 to 31 bytes, too few for a round of the lanes, go in singly.
  for (; i < n; i++) h = rotl(h ^ (p[i] * kPrime1), 11) * kPrime2;
  return mix(h ^ (uint64_t)n);
}

// Rounds up: 0 bytes give 0 blocks, 1 byte gives 1, and FILEHASH_BLOCK + 1 bytes give 2.
uint64_t FileHash_Blocks(uint64_t size) { return (size + FILEHASH_BLOCK - 1) / FILEHASH_BLOCK; }

int FileHash_Term(int fd, uint64_t size, uint64_t b, uint64_t *term) {
  const uint64_t whole = FILEHASH_BLOCK;
  // b must be below FileHash_Blocks(size), or size - at wraps around.
  uint64_t at = b * whole, n = size - at < whole ? size - at : whole;
  std::vector<unsigned char> block(n ? n : 1);
  for (uint64_t done = 0; done < n;) {
    ssize_t got = pread(fd, block.data() + done, n - done, (off_t)(at + done));
    if (got < 0 && errno == EINTR) continue;
    // A return of 0 means the file ends before size, which counts as a failure.
    if (got <= 0) return 0;
    done += (uint64_t)got;
  }
  *term = FileHash_BlockTerm(block.data(), n, b);
  return 1;
}

uint64_t FileHash_BlockTerm(const void *data, size_t n, uint64_t b) {
  // The block number makes swapped blocks change the sum; b + 1 is used because mix(0) is 0.
  return mix(FileHash_Bytes(data, n) + mix(b + 1) * kPrime1);
}

uint64_t FileHash_Finish(uint64_t sum, uint64_t size) { return mix(sum + mix(size ^ kPrime2)); }

int FileHash_File(const char *path, uint64_t *size, uint64_t *hash) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return 0;
  int ok = fstat(fd, &st) == 0;
  uint64_t sum = 0, n = ok ? (uint64_t)st.st_size : 0;
  for (uint64_t b = 0; ok && b < FileHash_Blocks(n); b++) {
    uint64_t term;
    ok = FileHash_Term(fd, n, b, &term);
    sum += term;
  }
  close(fd);
  *size = n;
  *hash = FileHash_Finish(sum, n);
  return ok;
}
