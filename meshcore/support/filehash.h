// Checksums of files and of what they were made from (the part files and
// their inputs, a dual mesh's binary companion and its text): a 64-bit hash
// that tells a changed or cut file from the one it was made from (not a
// defence against a forger).
//
// A file's hash is the sum (modulo 2^64) of one term per block of
// FILEHASH_BLOCK bytes, each the block's own hash mixed with its number,
// plus a term of the file's size. The terms can be summed in any order, so
// the processes of a run each hash a share of the blocks of an input of
// many gigabytes and one sum gives the hash the split found alone. Bytes
// are hashed 32 at a time in four lanes (a few GB/s on one core).
#ifndef MESHCORE_FILEHASH_H
#define MESHCORE_FILEHASH_H

#include <cstddef>
#include <cstdint>

enum { FILEHASH_BLOCK = 1 << 24 };

// The hash of n bytes (also as a part file's checksum).
uint64_t FileHash_Bytes(const void *data, size_t n);
// The blocks of a file of size bytes.
uint64_t FileHash_Blocks(uint64_t size);
// The term of block b of a file, its n bytes at data (n is FILEHASH_BLOCK
// but for the last block): for bytes that are in memory already.
uint64_t FileHash_BlockTerm(const void *data, size_t n, uint64_t b);
// The term of block b of the file open at fd (size bytes) into *term; 0
// when it cannot be read whole.
int FileHash_Term(int fd, uint64_t size, uint64_t b, uint64_t *term);
// The hash of a file of size bytes from the sum of its blocks' terms.
uint64_t FileHash_Finish(uint64_t sum, uint64_t size);
// The size and hash of the file at path in this process; 0 when it cannot
// be opened or read (errno says why).
int FileHash_File(const char *path, uint64_t *size, uint64_t *hash);

#endif
