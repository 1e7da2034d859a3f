// Pool blocks taken while a record runs (see poolrecord.h). The wrapped
// symbols are the C++ names of Memory_Get(size_t) and Memory_Free(void *).
#include "poolrecord.h"

#include <unordered_set>

extern "C" void *__real__Z10Memory_Getm(size_t size);
extern "C" void __real__Z11Memory_FreePv(void *block);

static bool recording;
static std::unordered_set<void *> held;

extern "C" void *__wrap__Z10Memory_Getm(size_t size) {
  void *block = __real__Z10Memory_Getm(size);
  if (recording && block) held.insert(block);
  return block;
}

extern "C" void __wrap__Z11Memory_FreePv(void *block) {
  if (recording) held.erase(block);
  __real__Z11Memory_FreePv(block);
}

void PoolRecord_Begin(void) {
  held.clear();
  recording = true;
}

size_t PoolRecord_End(void) {
  recording = false;
  size_t n = held.size();
  for (void *block : held) __real__Z11Memory_FreePv(block);
  held.clear();
  return n;
}
