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
// Search. Best fit means: the smallest capacity >= s among the listed free
// blocks, and among equal capacities the one nearest its list head. Lists
// only gain blocks at the head, so that is the most recently filed one; and
// since classes are contiguous capacity ranges, the first class from the
// request's own that yields a block yields exactly this one. Walking a class
// list to find it is slow when the list is long and holds no exact fit (a
// pool of 1 GB has a tail in each of its 16000 arenas, often all of one
// capacity), so every listed block of capacity 16..65536 is also filed in
// the bucket of its exact capacity: a LIFO list linked through the first 16
// bytes of its payload, with a two-level bitmap of the non-empty buckets.
// The smallest non-empty bucket >= s gives the choice at its head. Blocks
// above 65536 exist only as whole oversized arenas, briefly free while an
// arena is added; the literal walk over their few classes serves them.
// Invariant: bucket c/16 - 1 holds exactly the listed blocks of capacity c,
// in the order of their class list; its bit is set exactly when non-empty.
//
// Built for the many small records of a large mesh: one system call per
// 64 KiB, constant-size headers, a search in constant time for every
// request up to 64 KiB. Single-threaded, process-wide.
#include "memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "poolwatch.h"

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

struct tBucketLink {  // first 16 bytes of the payload of a block in a bucket
  tBlock *prev;       // newer block of the same capacity, or none (head)
  tBlock *next;       // older block of the same capacity, or none
};

enum { BUCKETS = 4096, BUCKET_WORDS = BUCKETS / 64 };
static const size_t BUCKET_LIMIT = 16 * BUCKETS;  // largest capacity with a bucket
static_assert(BUCKET_WORDS == 64, "one summary word covers the bitmap");
static_assert(BUCKET_LIMIT == MIN_CAPACITY, "arena tails and their pieces have buckets");
static_assert(sizeof(tBucketLink) == 16, "bucket links fit the smallest capacity");

static tBlock *freeList[CLASSES];
static tBlock *bucket[BUCKETS];             // bucket i: capacity 16 * (i + 1)
static uint64_t bucketBits[BUCKET_WORDS];   // bit i % 64 of word i / 64: bucket i used
static uint64_t bucketWords;                // bit w: bucketBits[w] is not 0
static int checkSearch;                     // also run the literal search (tests)
static int searchMismatches;                // its differing choices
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
static const int LARGE_CLASS = classOf(BUCKET_LIMIT) + 1;  // first class without buckets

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

static tBucketLink *links(tBlock *b) { return (tBucketLink *)((char *)b + HEADER); }

static size_t bucketOf(size_t c) { return c / 16 - 1; }

static void markBucket(size_t i) {
  bucketBits[i / 64] |= (uint64_t)1 << (i % 64);
  bucketWords |= (uint64_t)1 << (i / 64);
}

static void clearBucket(size_t i) {
  bucketBits[i / 64] &= ~((uint64_t)1 << (i % 64));
  if (!bucketBits[i / 64]) bucketWords &= ~((uint64_t)1 << (i / 64));
}

// The first non-empty bucket from i on, or BUCKETS.
static size_t usedBucketFrom(size_t i) {
  size_t w = i / 64;
  uint64_t bits = bucketBits[w] & (~(uint64_t)0 << (i % 64));
  if (bits) return w * 64 + __builtin_ctzll(bits);
  uint64_t words = w + 1 < BUCKET_WORDS ? bucketWords & (~(uint64_t)0 << (w + 1)) : 0;
  if (!words) return BUCKETS;
  w = __builtin_ctzll(words);
  return w * 64 + __builtin_ctzll(bucketBits[w]);
}

static void bucketUnlink(tBlock *b, size_t c) {
  tBucketLink *l = links(b);
  if (l->prev) {
    links(l->prev)->next = l->next;
  } else {
    bucket[bucketOf(c)] = l->next;
    if (!l->next) clearBucket(bucketOf(c));
  }
  if (l->next) links(l->next)->prev = l->prev;
}

static void bucketPush(tBlock *b, size_t c) {
  size_t i = bucketOf(c);
  tBucketLink *l = links(b);
  l->prev = nullptr;
  l->next = bucket[i];
  if (bucket[i]) links(bucket[i])->prev = b; else markBucket(i);
  bucket[i] = b;
}

// Takes b, of capacity c, out of its class list and bucket.
static void unlink(tBlock *b, size_t c) {
  if (b->prevFree) {
    b->prevFree->nextFree = b->nextFree;
  } else {
    freeList[classOf(c)] = b->nextFree;
  }
  if (b->nextFree) b->nextFree->prevFree = b->prevFree;
  if (c <= BUCKET_LIMIT) bucketUnlink(b, c);
}

// Files b, of capacity c, at the head of its class list and bucket.
static void push(tBlock *b, size_t c) {
  int k = classOf(c);
  b->prevFree = nullptr;
  b->nextFree = freeList[k];
  if (freeList[k]) freeList[k]->prevFree = b;
  freeList[k] = b;
  if (c <= BUCKET_LIMIT) bucketPush(b, c);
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
    size_t c = capacity(next);
    if (c > 0) unlink(next, c);
    absorb(b, next);
  }
  tBlock *prev = b->prevPhys;
  if (prev && isFree(prev)) {
    size_t c = capacity(prev);
    if (c > 0) unlink(prev, c);
    absorb(prev, b);
    b = prev;
  }
  b->prevFree = nullptr;
  b->nextFree = nullptr;
  size_t cap = capacity(b);
  if (cap == 0) return;
  if (withArenaReturn && cap >= MIN_CAPACITY && returnArena(b)) return;
  push(b, cap);
}

// Best fit by walking the class lists: the first class from k that has a
// block of at least s bytes yields its smallest such block (the earliest of
// equals). The reference for the bucket search.
static tBlock *literalSearch(size_t s, int k) {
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

// The same choice as literalSearch: the head of the smallest non-empty
// bucket from s's own, else the literal walk of the classes above the buckets.
static tBlock *search(size_t s, int k) {
  if (s <= BUCKET_LIMIT) {
    size_t i = usedBucketFrom(bucketOf(s));
    if (i < BUCKETS) return bucket[i];
    k = LARGE_CLASS;
  }
  return literalSearch(s, k);
}

// The block for s bytes; with the check on, a differing literal choice is
// reported and taken.
static tBlock *choose(size_t s, int k) {
  tBlock *fast = search(s, k);
  if (!checkSearch) return fast;
  tBlock *literal = literalSearch(s, k);
  if (fast == literal) return fast;
  searchMismatches++;
  Console_Error("Memory_Get", "search for %zu bytes chose capacity %zu, the class lists %zu", s,
                fast ? capacity(fast) : 0, literal ? capacity(literal) : 0);
  return literal;
}

// Hands out b for s bytes; a remainder that can hold a header is split off.
// A remainder of 16 bytes cannot, so the block is handed out whole.
static void take(tBlock *b, size_t s) {
  size_t c = capacity(b);
  unlink(b, c);
  b->prevFree = IN_USE;
  b->nextFree = nullptr;
  if (c < s + HEADER) return;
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
  tBlock *b = choose(s, k);
  if (!b) {
    if (!addArena(s)) {
      Console_Error("Memory_Get", "Not enough memory");
      return nullptr;
    }
    b = choose(s, k);
  }
  take(b, s);
  void *block = (char *)b + HEADER;
  PoolWatch_Taken(block);
  return block;
}

void *Memory_GetZeroed(size_t count, size_t size) {
  if (count == 0) count = 1;
  if (size != 0 && count > SIZE_MAX / size) {
    Console_Error("Memory_Get", "Not enough memory");
    return nullptr;
  }
  void *block = Memory_Get(count * size);
  if (block) memset(block, 0, count * size);
  return block;
}

void Memory_Free(void *block) {
  if (!block) return;
  PoolWatch_Given(block);
  release((tBlock *)((char *)block - HEADER), 1);
}

size_t Memory_UsedBytes(void) { return usedBytes; }

size_t Memory_PeakBytes(void) { return peakBytes; }

void Memory_SetSystem(tMemory_SysAlloc alloc, tMemory_SysFree releaseArena) {
  sysAlloc = alloc ? alloc : malloc;
  sysFree = releaseArena ? releaseArena : free;
}

int Memory_SetCheckSearch(int on) {
  int seen = searchMismatches;
  checkSearch = on;
  searchMismatches = 0;
  return seen;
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

static int bucketFault(const char *what, size_t i, size_t capacity) {
  Console_Error("Memory_Check", "%s (bucket %zu, capacity %zu)", what, i, capacity);
  return 0;
}

// Checks each bucket's links, capacities and bit.
static int checkBuckets(void) {
  for (size_t i = 0; i < BUCKETS; i++) {
    tBlock *previous = nullptr;
    for (tBlock *b = bucket[i]; b; previous = b, b = links(b)->next) {
      if (!isFree(b)) return bucketFault("block in use in a bucket", i, capacity(b));
      if (links(b)->prev != previous) return bucketFault("broken bucket back link", i, capacity(b));
      if (capacity(b) != 16 * (i + 1))
        return bucketFault("block in the bucket of another capacity", i, capacity(b));
    }
    int bit = (int)(bucketBits[i / 64] >> (i % 64) & 1);
    if (bit != (bucket[i] != nullptr))
      return bucketFault("bucket bit differs from the bucket", i, 16 * (i + 1));
  }
  for (size_t w = 0; w < BUCKET_WORDS; w++) {
    if ((int)(bucketWords >> w & 1) != (bucketBits[w] != 0))
      return bucketFault("summary bit differs from its bitmap word", 64 * w, 16 * (64 * w + 1));
  }
  return 1;
}

// Each bucket must list its capacity's blocks in their class-list order.
static int checkBucketOrder(void) {
  static tBlock *cursor[BUCKETS];
  for (size_t i = 0; i < BUCKETS; i++) cursor[i] = bucket[i];
  for (int k = 0; k < LARGE_CLASS; k++) {
    for (tBlock *b = freeList[k]; b; b = b->nextFree) {
      size_t i = bucketOf(capacity(b));
      if (cursor[i] != b) return bucketFault("bucket out of its class-list order", i, capacity(b));
      cursor[i] = links(b)->next;
    }
  }
  for (size_t i = 0; i < BUCKETS; i++) {
    if (cursor[i]) return bucketFault("bucket holds a block its class list lacks", i, 16 * (i + 1));
  }
  return 1;
}

int Memory_Check(void) {
  size_t bytes = 0, inChain = 0, inLists = 0;
  if (!checkArenas(&bytes, &inChain) || !checkLists(&inLists)) return 0;
  if (!checkBuckets() || !checkBucketOrder()) return 0;
  if (inChain != inLists) return fault("free blocks missing from the lists", inChain, inLists);
  if (bytes != usedBytes) return fault("bytes used differs from the arenas held", bytes, usedBytes);
  if (peakBytes < usedBytes) return fault("peak below bytes used", peakBytes, usedBytes);
  return 1;
}
