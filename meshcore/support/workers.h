// Workers: a fixed team of threads that run one task over all of its parts
// at a time, for the loops of a solver step that split into independent
// ranges (faces, cells, dual elements).
//
// A task has a number of parts chosen by its caller; Workers_Run hands the
// parts out one at a time to whichever thread of the team (the caller
// included) asks first, and returns when all have finished, so each call
// is a barrier: whatever one call writes, the next sees. Which thread runs
// a part never matters: a task whose parts write only their own data gives
// the same result for every team size and every schedule. Handing parts
// out on demand keeps a thread that starts late (a processor that the
// machine gave to someone else for a while) from holding up the others,
// who take its parts; Workers_Parts suggests two parts per thread for that.
// Idle threads wait a little for the next task (the calls of a step follow
// each other closely), then sleep.
//
// Built for 1 to WORKERS_MAX threads, up to WORKERS_MAX_PARTS parts and
// tasks of 10 microseconds or more. The team lives outside the memory
// pool: the pool serves one thread, and its peak is the run's reported
// memory, which must not depend on the number of threads. Tasks must not
// use the pool or the console.
#ifndef MESHCORE_WORKERS_H
#define MESHCORE_WORKERS_H

#include <cstdint>

#define WORKERS_MAX 256
#define WORKERS_MAX_PARTS (2 * WORKERS_MAX)

struct tWorkers;

// One part of a task: part in 0..parts-1.
typedef void (*tWorkers_Task)(void *context, int part, int parts);

// A team of n threads (1..WORKERS_MAX, the caller counted); none when n is
// out of range or a thread cannot be started (after the error line
// "Error (Workers_Create)").
tWorkers *Workers_Create(int n);
// Stops and joins the threads; none is ignored.
void Workers_Free(tWorkers *workers);
// The team's size, 1 for none.
int Workers_Count(const tWorkers *workers);
// Parts to cut a loop into for this team: two per thread, 1 for none.
int Workers_Parts(const tWorkers *workers);
// Runs task(context, part, parts) once for every part 0..parts-1 (1 to
// WORKERS_MAX_PARTS) and waits for all; with no team, in order on the
// calling thread.
void Workers_Run(tWorkers *workers, int parts, tWorkers_Task task, void *context);
// Part part's share [*lo, *hi) of n items cut into parts contiguous ranges
// of sizes that differ by at most one, in order.
void Workers_Share(uint32_t n, int part, int parts, uint32_t *lo, uint32_t *hi);
// The part t whose range [cut[t], cut[t + 1]) holds x, for parts ranges
// with cut ascending and cut[0] <= x (binary search; 0 for one part).
int Workers_PartOf(const uint32_t *cut, int parts, uint32_t x);
// The number of processors this process may run on (at least 1).
int Workers_Available(void);

#endif
