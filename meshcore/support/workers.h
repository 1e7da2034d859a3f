// Workers: a fixed team of threads that run one task over all of its parts
// at a time, for the loops of a solver step that split into independent
// ranges (faces, cells, dual elements).
//
// A team of n has n parts; part 0 runs on the calling thread, parts 1..n-1
// on threads started once and kept for the team's life. Workers_Run hands
// every part the same task and returns when all have finished, so each
// call is a barrier: whatever one call writes, the next sees. Parts are
// fixed by their index, never by which thread is free first, so a task that
// writes only its own part's data gives the same result for every team size
// and every schedule. Idle threads wait a few microseconds for the next
// task (the calls of a step follow each other closely), then sleep.
//
// Built for 1 to WORKERS_MAX threads and tasks of 10 microseconds or more.
// The team lives outside the memory pool: the pool serves one thread, and
// its peak is the run's reported memory, which must not depend on the
// number of threads. Tasks must not use the pool or the console.
#ifndef MESHCORE_WORKERS_H
#define MESHCORE_WORKERS_H

#include <cstdint>

#define WORKERS_MAX 256

struct tWorkers;

// One part of a task: part in 0..parts-1.
typedef void (*tWorkers_Task)(void *context, int part, int parts);

// A team of n threads (1..WORKERS_MAX); none when n is out of range or a
// thread cannot be started (after the error line "Error (Workers_Create)").
tWorkers *Workers_Create(int n);
// Stops and joins the threads; none is ignored.
void Workers_Free(tWorkers *workers);
// The number of parts: the team's size, 1 for none.
int Workers_Count(const tWorkers *workers);
// Runs task(context, part, parts) for every part and waits for all; with
// no team, part 0 of 1 on the calling thread.
void Workers_Run(tWorkers *workers, tWorkers_Task task, void *context);
// Part part's share [*lo, *hi) of n items cut into parts contiguous ranges
// of sizes that differ by at most one, in order.
void Workers_Share(uint32_t n, int part, int parts, uint32_t *lo, uint32_t *hi);
// The number of processors this process may run on (at least 1).
int Workers_Available(void);

#endif
