// Node tags to node indices. Gmsh numbers nodes with arbitrary positive
// tags, possibly sparse and in any order; elements refer to them by tag.
// Tags up to a few times the node count go into a direct table (one 32-bit
// index per tag value); sparser tags into a table of (tag, index) pairs
// sorted by tag and searched by halving. Either way a lookup costs at most
// one binary search; every tag appears once.
#ifndef GMSHIMPORT_NODETAGS_H
#define GMSHIMPORT_NODETAGS_H

#include <cstdint>

struct tTagPair {
  int64_t tag;
  uint32_t index;
};

struct tNodeTags {
  int32_t *direct;  // index per tag value 0..maxTag (-1: none), or none
  int64_t maxTag;
  tTagPair *sorted;  // n pairs sorted by tag, when direct is none
  uint32_t n;
};

enum tTagsResult { TAGS_OK, TAGS_BELOW_ONE, TAGS_TWICE, TAGS_NO_MEMORY };

// Builds the map of n tags (tag[i] belongs to index i); on TAGS_BELOW_ONE
// and TAGS_TWICE *bad is the offending tag (the pool has printed its error
// line on TAGS_NO_MEMORY). The map may be freed whatever the result.
tTagsResult NodeTags_Build(tNodeTags *map, const int64_t *tag, uint32_t n, int64_t *bad);
// Index of the node with tag, or -1 when there is none.
int64_t NodeTags_Find(const tNodeTags *map, int64_t tag);
void NodeTags_Free(tNodeTags *map);

#endif
