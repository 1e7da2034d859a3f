// Memory pool: arenas from the system, carved into blocks by best fit over 29
// segregated free lists.
//
// Layout. A block header is four pointers (32 bytes on 64-bit machines):
// previous and next physical block, previous and next free block. The
// previous-free word holds IN_USE while the block is handed out (and always
// in a sentinel); a block is free exactly when it does not. An arena is one
// system allocation of C = max(s, 65536) + 96 bytes: arena header (previous
// and next arena, sentinel, the release function it came with), the first
// block's header, its payload, and a sentinel header that is never free.
//
// Invariants:
// - every size handed out and every capacity is a multiple of 16, and
//   payloads are 16-byte aligned (arenas come 16-byte aligned from malloc);
// - capacity(b) = b->nextPhys - b - HEADER;
// - all blocks of all arenas form one physical chain ordered by address;
//   the arena list is sorted by address too; merging never crosses a
//   sentinel, so never crosses an arena boundary;
// - a free block with capacity above 0 is in exactly the list of its class
//   (smallest i with 16 * 2^i >= capacity); a free bare header of capacity 0
//   lies in no list and is absorbed when a neighbour is released;
// - bytes used is the sum of C over the arenas held; peak never decreases.
//
// A found block is split only when the rest can hold a header: with 32-byte
// headers a rest of 16 bytes cannot, and stays with the block handed out.
// The arena list is searched from its high end (new arenas usually lie above
// the others); being sorted, it gives the same place as a walk from the low
// end.
//
// Built for the many small records of a large mesh: one system call per
// 64 KiB, constant-size headers, a search that starts at the request's own
// class and stops at an exact fit. Single-threaded, process-wide.
#include "memory.h"

#include <cstdint>
#include <cstdlib>

#include "console.h"

struct tBlock {
  tBlock *prevPhys;  // header just below in the physical chain, or none
  tBlock *nextPhys;  // header just above in the physical chain, or none
  tBlock *prevFree;  // IN_USE, or previous block of the free list (none: head)
  tBlock *nextFree;  // next block of the free list, or none
};

struct tArena {
  tArena *prev;             // arena list, sorted by address
  tArena *next;
  tBlock *sentinel;         // last header of the arena, always in use
  tMemory_SysFree release;  // gives the arena back to where it came from
};

enum { CLASSES = 29 };
static const size_t MIN_CAPACITY = 65536;  // payload of a standard arena
static const size_t HEADER = sizeof(tBlock);
static const size_t ARENA_HEADER = sizeof(tArena);
static const size_t ARENA_OVERHEAD = ARENA_HEADER + 2 * sizeof(tBlock);
static const uint64_t MAX_REQUEST = (uint64_t)16 << (CLASSES - 1);
static_assert(sizeof(tBlock) % 16 == 0, "block headers keep payloads 16-aligned");
static_assert(sizeof(tArena) % 16 == 0, "arena headers keep payloads 16-aligned");

static tBlock *const IN_USE = (tBlock *)~(uintptr_t)0;

static tBlock *freeList[CLASSES];
static tArena *firstArena;
static tArena *lastArena;  // lets new arenas, usually above the others, go in fast
static size_t usedBytes;
static size_t peakBytes;
static tMemory_SysAlloc sysAlloc = malloc;
static tMemory_SysFree sysFree = free;

static uintptr_t address(const void *p) { return (uintptr_t)p; }

static size_t capacity(const tBlock *b) {
  return address(b->nextPhys) - address(b) - HEADER;
}

// Smallest i with 16 * 2^i >= c: the bit length of c - 1, less 4.
static constexpr int classOf(uint64_t c) {
  return c <= 16 ? 0 : 64 - __builtin_clzll(c - 1) - 4;
}
static_assert(classOf(0) == 0 && classOf(16) == 0 && classOf(32) == 1 && classOf(48) == 2 &&
                  classOf(64) == 2 && classOf(80) == 3 && classOf(32768) == 11 &&
                  classOf(32784) == 12 && classOf(65536) == 12 && classOf(65552) == 13 &&
                  classOf(MAX_REQUEST) == CLASSES - 1,
              "class boundaries");

static int isFree(const tBlock *b) { return b->prevFree != IN_USE; }

static tBlock *firstBlock(tArena *a) { return (tBlock *)((char *)a + ARENA_HEADER); }

static size_t arenaSize(const tArena *a) {
  return address(a->sentinel) + HEADER - address(a);
}

static void unlink(tBlock *b) {
  if (b->prevFree) {
    b->prevFree->nextFree = b->nextFree;
  } else {
    freeList[classOf(capacity(b))] = b->nextFree;
  }
  if (b->nextFree) b->nextFree->prevFree = b->prevFree;
}

static void push(tBlock *b) {
  int k = classOf(capacity(b));
  b->prevFree = nullptr;
  b->nextFree = freeList[k];
  if (freeList[k]) freeList[k]->prevFree = b;
  freeList[k] = b;
}

// lower takes over upper's space; upper's header is gone afterwards.
static void absorb(tBlock *lower, tBlock *upper) {
  lower->nextPhys = upper->nextPhys;
  if (upper->nextPhys) upper->nextPhys->prevPhys = lower;
}

// Gives b's arena back when b is all of it; 1 if it did.
static int returnArena(tBlock *b) {
  tArena *a = lastArena;
  while (a && address(a) >= address(b)) a = a->prev;
  if (!a || firstBlock(a) != b || b->nextPhys != a->sentinel) return 0;
  tBlock *below = b->prevPhys;
  tBlock *above = a->sentinel->nextPhys;
  if (below) below->nextPhys = above;
  if (above) above->prevPhys = below;
  if (a->prev) a->prev->next = a->next; else firstArena = a->next;
  if (a->next) a->next->prev = a->prev; else lastArena = a->prev;
  usedBytes -= arenaSize(a);
  a->release(a);
  return 1;
}

// Merges b with free physical neighbours and files the result.
static void release(tBlock *b, int withArenaReturn) {
  tBlock *next = b->nextPhys;
  if (next && isFree(next)) {
    if (capacity(next) > 0) unlink(next);
    absorb(b, next);
  }
  tBlock *prev = b->prevPhys;
  if (prev && isFree(prev)) {
    if (capacity(prev) > 0) unlink(prev);
    absorb(prev, b);
    b = prev;
  }
  b->prevFree = nullptr;
  b->nextFree = nullptr;
  size_t cap = capacity(b);
  if (cap == 0) return;
  if (withArenaReturn && cap >= MIN_CAPACITY && returnArena(b)) return;
  push(b);
}

// Best fit: the first class from k that has a block of at least s bytes
// yields its smallest such block (the earliest of equals).
static tBlock *search(size_t s, int k) {
  for (int i = k; i < CLASSES; i++) {
    tBlock *best = nullptr;
    size_t bestCapacity = 0;
    for (tBlock *b = freeList[i]; b; b = b->nextFree) {
      size_t c = capacity(b);
      if (c < s || (best && c >= bestCapacity)) continue;
      best = b;
      bestCapacity = c;
      if (c == s) break;
    }
    if (best) return best;
  }
  return nullptr;
}

// Hands out b for s bytes; a remainder that can hold a header is split off.
// A remainder of 16 bytes cannot, so the block is handed out whole.
static void take(tBlock *b, size_t s) {
  unlink(b);
  b->prevFree = IN_USE;
  b->nextFree = nullptr;
  if (capacity(b) < s + HEADER) return;
  tBlock *rest = (tBlock *)((char *)b + HEADER + s);
  rest->prevPhys = b;
  rest->nextPhys = b->nextPhys;
  rest->prevFree = IN_USE;
  rest->nextFree = nullptr;
  b->nextPhys->prevPhys = rest;
  b->nextPhys = rest;
  release(rest, 0);
}

// Links arena a into the arena list and the physical chain by address.
static void insertArena(tArena *a) {
  tArena *below = lastArena;
  while (below && address(below) > address(a)) below = below->prev;
  tArena *above = below ? below->next : firstArena;
  a->prev = below;
  a->next = above;
  if (below) below->next = a; else firstArena = a;
  if (above) above->prev = a; else lastArena = a;
  tBlock *first = firstBlock(a);
  first->prevPhys = below ? below->sentinel : nullptr;
  if (below) below->sentinel->nextPhys = first;
  a->sentinel->nextPhys = above ? firstBlock(above) : nullptr;
  if (above) firstBlock(above)->prevPhys = a->sentinel;
}

// Takes a new arena whose first block holds at least s bytes; 0 if refused.
static int addArena(size_t s) {
  size_t cap = s > MIN_CAPACITY ? s : MIN_CAPACITY;
  size_t total = cap + ARENA_OVERHEAD;
  tArena *a = (tArena *)sysAlloc(total);
  if (!a) return 0;
  usedBytes += total;
  if (usedBytes > peakBytes) peakBytes = usedBytes;
  tBlock *first = firstBlock(a);
  tBlock *sentinel = (tBlock *)((char *)first + HEADER + cap);
  a->sentinel = sentinel;
  a->release = sysFree;
  first->nextPhys = sentinel;
  first->prevFree = IN_USE;
  first->nextFree = nullptr;
  sentinel->prevPhys = first;
  sentinel->prevFree = IN_USE;
  sentinel->nextFree = nullptr;
  insertArena(a);
  release(first, 0);
  return 1;
}

void *Memory_Get(size_t size) {
  if (size == 0) return nullptr;
  // Larger requests fit no class (and near SIZE_MAX would overflow the sums).
  if ((uint64_t)size > MAX_REQUEST || size > SIZE_MAX - ARENA_OVERHEAD - 15) {
    Console_Error("Memory_Get", "Not enough memory");
    return nullptr;
  }
  size_t s = (size + 15) & ~(size_t)15;
  int k = classOf(s);
  tBlock *b = search(s, k);
  if (!b) {
    if (!addArena(s)) {
      Console_Error("Memory_Get", "Not enough memory");
      return nullptr;
    }
    b = search(s, k);
  }
  take(b, s);
  return (char *)b + HEADER;
}

void Memory_Free(void *block) {
  if (!block) return;
  release((tBlock *)((char *)block - HEADER), 1);
}

size_t Memory_UsedBytes(void) { return usedBytes; }

size_t Memory_PeakBytes(void) { return peakBytes; }

void Memory_SetSystem(tMemory_SysAlloc alloc, tMemory_SysFree releaseArena) {
  sysAlloc = alloc ? alloc : malloc;
  sysFree = releaseArena ? releaseArena : free;
}

// --- consistency walk (tests) ---

static int fault(const char *what, size_t arena, size_t offset) {
  Console_Error("Memory_Check", "%s (arena %zu, offset %zu)", what, arena, offset);
  return 0;
}

// Checks the blocks of arena a (number n); counts its listed free blocks.
static int checkArena(tArena *a, size_t n, size_t *listed) {
  tBlock *b = firstBlock(a);
  int previousFree = 0;
  for (; b != a->sentinel; b = b->nextPhys) {
    size_t offset = address(b) - address(a);
    if (address(b->nextPhys) <= address(b) || address(b->nextPhys) > address(a->sentinel))
      return fault("next physical block outside the arena", n, offset);
    if (b->nextPhys->prevPhys != b) return fault("broken physical back link", n, offset);
    if (capacity(b) % 16 != 0) return fault("capacity not a multiple of 16", n, offset);
    if (isFree(b) && previousFree) return fault("two adjacent free blocks", n, offset);
    if (isFree(b) && capacity(b) > 0) (*listed)++;
    if (isFree(b) && capacity(b) == 0 && (b->prevFree || b->nextFree))
      return fault("bare header linked into a list", n, offset);
    previousFree = isFree(b);
  }
  if (isFree(a->sentinel)) return fault("sentinel marked free", n, address(b) - address(a));
  tBlock *first = firstBlock(a);
  if (isFree(first) && first->nextPhys == a->sentinel)
    return fault("entirely free arena kept", n, ARENA_HEADER);
  return 1;
}

// Checks order and links of the arena list and the physical chain between
// arenas; sums the arena sizes and the listed free blocks.
static int checkArenas(size_t *bytes, size_t *listed) {
  tArena *previous = nullptr;
  size_t n = 0;
  for (tArena *a = firstArena; a; previous = a, a = a->next, n++) {
    if (a->prev != previous) return fault("broken arena back link", n, 0);
    if (previous && address(previous) >= address(a)) return fault("arena list out of order", n, 0);
    tBlock *below = previous ? previous->sentinel : nullptr;
    if (firstBlock(a)->prevPhys != below) return fault("first block not after the previous sentinel", n, 0);
    tBlock *above = a->next ? firstBlock(a->next) : nullptr;
    if (a->sentinel->nextPhys != above) return fault("sentinel not before the next arena", n, 0);
    if (!checkArena(a, n, listed)) return 0;
    *bytes += arenaSize(a);
  }
  if (lastArena != previous) return fault("last arena reference stale", n, 0);
  return 1;
}

static int checkLists(size_t *listed) {
  for (int i = 0; i < CLASSES; i++) {
    tBlock *previous = nullptr;
    for (tBlock *b = freeList[i]; b; previous = b, b = b->nextFree) {
      if (!isFree(b)) return fault("block in use on a free list", (size_t)i, 0);
      if (b->prevFree != previous) return fault("broken free-list back link", (size_t)i, 0);
      if (capacity(b) == 0 || classOf(capacity(b)) != i)
        return fault("block on the list of another class", (size_t)i, capacity(b));
      (*listed)++;
    }
  }
  return 1;
}

int Memory_Check(void) {
  size_t bytes = 0, inChain = 0, inLists = 0;
  if (!checkArenas(&bytes, &inChain) || !checkLists(&inLists)) return 0;
  if (inChain != inLists) return fault("free blocks missing from the lists", inChain, inLists);
  if (bytes != usedBytes) return fault("bytes used differs from the arenas held", bytes, usedBytes);
  if (peakBytes < usedBytes) return fault("peak below bytes used", peakBytes, usedBytes);
  return 1;
}
