// List stretches: a newest-first list of n records (linked by next) cut
// into chunks of `chunk` records for a team of workers, by one walk. Chunk k
// runs from heads[k] up to heads[k + 1]; the last head is none. A team's
// part takes a run of whole chunks, so each record is one part's alone and
// the parts' results, taken in part order, are in list order.
#ifndef MESHCORE_LISTSTRETCH_H
#define MESHCORE_LISTSTRETCH_H

#include <cstdint>
#include <vector>

// The chunk heads of the list from first (std::bad_alloc when memory runs
// out); just the final none for an empty list.
template <class T>
std::vector<T *> ListStretch_Heads(T *first, uint32_t chunk) {
  std::vector<T *> heads;
  uint32_t n = 0;
  for (T *e = first; e; e = e->next, n++)
    if (n % chunk == 0) heads.push_back(e);
  heads.push_back(nullptr);
  return heads;
}

#endif
