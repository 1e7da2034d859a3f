// Memory pool: every record of the system comes from here.
//
// Arenas of at least 64 KiB are taken from the system; blocks are handed out
// in multiples of 16 bytes by best fit over 29 segregated free lists, split on
// demand, merged with free neighbours on release, and an arena that becomes
// entirely free goes back to the system. Bytes held and their peak are
// counted. Every block handed out and given back is reported to the pool
// watch (poolwatch.h), a link-time seam for tests. Process-wide,
// single-threaded.
#ifndef MESHCORE_MEMORY_H
#define MESHCORE_MEMORY_H

#include <cstddef>

// A block of at least size bytes (rounded up to 16), not cleared; none for
// size 0 or when the system refuses memory (after the error line
// "Error (Memory_Get): Not enough memory").
void *Memory_Get(size_t size);
// count records of size bytes (at least one), cleared to zero bytes; none
// when count * size overflows or the pool refuses (after its error line).
void *Memory_GetZeroed(size_t count, size_t size);
// Gives a block back; none is ignored.
void Memory_Free(void *block);
// Bytes currently held from the system, and their peak.
size_t Memory_UsedBytes(void);
size_t Memory_PeakBytes(void);

// The system allocation behind the arenas, replaceable in tests (a none
// argument restores malloc or free). An allocator that returns none refuses
// the arena; one that succeeds must return 16-byte aligned memory as malloc
// does. Each arena goes back through the release function that was set when
// it was taken.
typedef void *(*tMemory_SysAlloc)(size_t size);
typedef void (*tMemory_SysFree)(void *arena);
void Memory_SetSystem(tMemory_SysAlloc alloc, tMemory_SysFree release);

// Test hook: when on, every Memory_Get also makes the choice by walking the
// class lists and, where it differs from the fast one, prints an error line
// and takes it. Returns the number of differing choices since the last call.
int Memory_SetCheckSearch(int on);

// Walks every arena, block, free list and capacity bucket; 1 when the
// pool's invariants hold, else 0 after an error line naming the first fault
// (for tests).
int Memory_Check(void);

#endif
