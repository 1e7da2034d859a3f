// Rank sort: puts a table of records (points, tetrahedra, dual points) into
// ascending storage rank, the order every writer numbers them in.
//
// A median-of-three quicksort whose every comparison advances the progress
// bar to the table position of its first operand, so the bar shows how far
// the scanning has reached. Ranks are distinct, so stability does not
// matter. It recurses into the smaller part only: the depth stays
// logarithmic also on the descending tables the newest-first lists give.
// Those tables, the common case, are simply reversed: the ranks being
// distinct, that is the one order the sort would give, and the bar, which
// only ever grows, is filled by the caller's Progress_Finish all the same.
// The caller starts the progress indicator before and finishes it after.
#ifndef MESHCORE_RANKSORT_H
#define MESHCORE_RANKSORT_H

#include <cstdint>

#include "memory.h"
#include "progress.h"

namespace ranksort {

template <class T>
inline bool below(T **t, int64_t i, uint32_t rank) {
  Progress_Update(static_cast<uint32_t>(i));
  return t[i]->rank < rank;
}

template <class T>
inline bool above(T **t, int64_t i, uint32_t rank) {
  Progress_Update(static_cast<uint32_t>(i));
  return t[i]->rank > rank;
}

template <class T>
inline void swapAt(T **t, int64_t i, int64_t j) {
  T *r = t[i];
  t[i] = t[j];
  t[j] = r;
}

template <class T>
inline void insertion(T **t, int64_t lo, int64_t hi) {
  for (int64_t i = lo + 1; i <= hi; i++) {
    for (int64_t j = i; j > lo && below(t, j, t[j - 1]->rank); j--) swapAt(t, j, j - 1);
  }
}

// Hoare partition of t[lo..hi]; returns j with t[lo..j] below t[j+1..hi].
template <class T>
inline int64_t partition(T **t, int64_t lo, int64_t hi) {
  int64_t mid = lo + (hi - lo) / 2;
  if (below(t, mid, t[lo]->rank)) swapAt(t, mid, lo);
  if (below(t, hi, t[lo]->rank)) swapAt(t, hi, lo);
  if (below(t, hi, t[mid]->rank)) swapAt(t, hi, mid);
  uint32_t pivot = t[mid]->rank;
  int64_t i = lo - 1, j = hi + 1;
  for (;;) {
    do i++; while (below(t, i, pivot));
    do j--; while (above(t, j, pivot));
    if (i >= j) return j;
    swapAt(t, i, j);
  }
}

template <class T>
inline void range(T **t, int64_t lo, int64_t hi) {
  while (hi - lo > 16) {
    int64_t j = partition(t, lo, hi);
    if (j - lo < hi - j) {
      range(t, lo, j);
      lo = j + 1;
    } else {
      range(t, j + 1, hi);
      hi = j;
    }
  }
  insertion(t, lo, hi);
}

template <class T>
inline bool descending(T **t, uint32_t n) {
  for (uint32_t i = 1; i < n; i++)
    if (t[i - 1]->rank <= t[i]->rank) return false;
  return true;
}

}  // namespace ranksort

// Sorts table[0..n) into ascending rank (T has a uint32_t rank field).
template <class T>
inline void RankSort_Sort(T **table, uint32_t n) {
  if (n < 2) return;
  if (ranksort::descending(table, n)) {
    for (uint32_t i = 0, j = n - 1; i < j; i++, j--) ranksort::swapAt(table, i, j);
    return;
  }
  ranksort::range(table, 0, static_cast<int64_t>(n) - 1);
}

// The n records of a newest-first list (linked by next) as a new pool table
// in ascending rank, sorted under a progress bar with the given label; none
// when the table cannot be had (also for n = 0) or the list is shorter
// than n.
template <class T>
inline T **RankSort_Collect(T *first, uint32_t n, const char *label) {
  T **table = static_cast<T **>(Memory_Get(static_cast<size_t>(n) * sizeof(T *)));
  if (!table) return nullptr;
  uint32_t i = n;  // ranks fall along the list: filled from the back
  for (T *p = first; p && i > 0; p = p->next) table[--i] = p;
  if (i > 0) {
    Memory_Free(table);
    return nullptr;
  }
  Progress_Start(label, n);
  RankSort_Sort(table, n);
  Progress_Finish();
  return table;
}

#endif
