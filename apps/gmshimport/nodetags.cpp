/*
 * Builds a lookup from node tag to node index and answers queries on it. NodeTags_Build scans for
 * tags below 1 and for the largest tag, then picks one of two tables by how sparse the tags are;
 * NodeTags_Find follows whichever was built. Repeated tags are found while the table is made.
 */
#include "nodetags.h"

#include <algorithm>
#include <cstring>

#include "memory.h"

// Direct tables up to this many entries per node (plus a small floor) stay
// within a few bytes per node.
static const int64_t kDirectPerNode = 4;
// Lets a small mesh with high tags use the direct table: for 10 nodes it serves tags up to 4 * 10
// + 65536 = 65576.
static const int64_t kDirectFloor = 1 << 16;

static tTagsResult buildDirect(tNodeTags *map, const int64_t *tag, uint32_t n, int64_t *bad) {
  size_t size = static_cast<size_t>(map->maxTag) + 1;
  map->direct = static_cast<int32_t *>(Memory_Get(size * sizeof(int32_t)));
  if (!map->direct) return TAGS_NO_MEMORY;
  // Bytes of 0xff make every int32_t -1, the mark of an unused tag, which the test for a repeated
  // tag below relies on.
  memset(map->direct, 0xff, size * sizeof(int32_t));
  for (uint32_t i = 0; i < n; i++) {
    if (map->direct[tag[i]] >= 0) {
      *bad = tag[i];
      return TAGS_TWICE;
    }
    map->direct[tag[i]] = static_cast<int32_t>(i);
  }
  return TAGS_OK;
}

static tTagsResult buildSorted(tNodeTags *map, const int64_t *tag, uint32_t n, int64_t *bad) {
  map->sorted = static_cast<tTagPair *>(Memory_Get((n ? n : 1) * sizeof(tTagPair)));
  if (!map->sorted) return TAGS_NO_MEMORY;
  for (uint32_t i = 0; i < n; i++) map->sorted[i] = tTagPair{tag[i], i};
  std::sort(map->sorted, map->sorted + n,
            [](const tTagPair &a, const tTagPair &b) { return a.tag < b.tag; });
  for (uint32_t i = 1; i < n; i++) {
    if (map->sorted[i].tag == map->sorted[i - 1].tag) {
      *bad = map->sorted[i].tag;
      return TAGS_TWICE;
    }
  }
  return TAGS_OK;
}

tTagsResult NodeTags_Build(tNodeTags *map, const int64_t *tag, uint32_t n, int64_t *bad) {
  // Clears both table pointers, so the map can be freed after an early return.
  memset(map, 0, sizeof *map);
  map->n = n;
  *bad = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (tag[i] < 1) {
      *bad = tag[i];
      return TAGS_BELOW_ONE;
    }
    map->maxTag = std::max(map->maxTag, tag[i]);
  }
  if (map->maxTag <= kDirectPerNode * static_cast<int64_t>(n) + kDirectFloor) {
    return buildDirect(map, tag, n, bad);
  }
  return buildSorted(map, tag, n, bad);
}

int64_t NodeTags_Find(const tNodeTags *map, int64_t tag) {
  // Guards the index into direct. A map of no nodes has maxTag 0, so each search in it ends here.
  if (tag < 1 || tag > map->maxTag) return -1;
  if (map->direct) return map->direct[tag];
  // Finds the first pair not below tag. With tags 3, 900000, 5000000 and 900000 sought, mid 1 sets
  // high to 1, mid 0 sets low to 1, and the search ends at pair 1.
  uint32_t low = 0, high = map->n;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (map->sorted[mid].tag < tag) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (low < map->n && map->sorted[low].tag == tag) return map->sorted[low].index;
  return -1;
}

// Must be the last use before a new build: the tables go, but n and maxTag keep their values.
void NodeTags_Free(tNodeTags *map) {
  if (!map) return;
  Memory_Free(map->direct);
  Memory_Free(map->sorted);
  map->direct = nullptr;
  map->sorted = nullptr;
}
