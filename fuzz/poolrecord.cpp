// Pool blocks taken while a record runs (see poolrecord.h): the pool watch
// of the targets that link this file instead of the library's own.
#include "poolrecord.h"

#include <unordered_set>

#include "memory.h"
#include "poolwatch.h"

static bool recording;
static std::unordered_set<void *> held;

void PoolWatch_Taken(void *block) {
  if (recording) held.insert(block);
}

void PoolWatch_Given(void *block) {
  if (recording) held.erase(block);
}

void PoolRecord_Begin(void) {
  held.clear();
  recording = true;
}

size_t PoolRecord_End(void) {
  recording = false;
  size_t n = held.size();
  for (void *block : held) Memory_Free(block);
  held.clear();
  return n;
}
