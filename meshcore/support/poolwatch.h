// Pool watch: a link-time seam through which the memory pool reports every
// block it hands out and every block it takes back.
//
// The library's own definitions (poolwatch.cpp) do nothing, so a program
// pays one empty call per Memory_Get and Memory_Free. A test build that
// must follow the blocks (the fuzz targets give back, after each input,
// what a reader keeps for the life of a program) compiles the library
// without poolwatch.cpp and links its own definitions instead.
#ifndef MESHCORE_POOLWATCH_H
#define MESHCORE_POOLWATCH_H

// Called by Memory_Get with each block it returns (never none).
void PoolWatch_Taken(void *block);
// Called by Memory_Free with each block given back (never none), before
// the pool reuses it.
void PoolWatch_Given(void *block);

#endif
