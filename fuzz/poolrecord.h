// Records the pool blocks that a reader takes, for the targets whose reader
// keeps what it allocated for the life of the program (flowrun's paths and
// settings, also on an error exit). poolrecord.cpp defines the pool watch
// (poolwatch.h) of these targets: while a record runs, every block handed
// out and not given back is listed, and PoolRecord_End gives the rest back
// so that each input starts from an empty pool.
#ifndef FUZZ_POOLRECORD_H
#define FUZZ_POOLRECORD_H

#include <cstddef>

void PoolRecord_Begin(void);
// Releases every block of the record still held; returns how many.
size_t PoolRecord_End(void);

#endif
