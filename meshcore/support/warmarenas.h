// Warm arenas: the memory pool's system allocation while a large run starts,
// with the pages faulted in ahead of use by helper threads.
//
// Building the meshes of 10^6 cells touches 2 GB of new memory, and the
// first touch of each 4 KiB page costs the building thread a page fault
// (about 3.5 us on the virtual machines we run on: 1.8 s of the start-up).
// While on, every arena the pool takes comes from one reserved address
// range, handed out upwards (so the pool's arena list, sorted by address,
// still grows at its top), and the helpers ask the kernel to fault in the
// next 6 MB beyond the last arena handed out (madvise MADV_POPULATE_WRITE,
// which leaves the contents alone, so it never races with the pool's own
// writes). The pool counts its arenas as always, so its peak, the reported
// memory, is the same with and without; an arena given back returns its
// pages to the system. WarmArenas_Stop ends the helpers, gives back what
// they faulted in beyond the last arena, and hands the pool back to malloc
// for later arenas. Where the range or the helpers cannot be had, nothing
// changes. Started and stopped from the pool's thread, once per process.
#ifndef MESHCORE_WARMARENAS_H
#define MESHCORE_WARMARENAS_H

// Installs the allocation with the given number of helper threads (1 to
// 4); 1 when it is on, 0 when it could not be (or helpers is below 1).
int WarmArenas_Start(int helpers);
// Stops the helpers and restores malloc for later arenas; nothing when off.
void WarmArenas_Stop(void);

#endif
