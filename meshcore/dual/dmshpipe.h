// .dmsh record pipe: the numbers of a .dmsh's records converted on a second
// thread while the reading thread builds the dual mesh from them.
//
// The second thread reads what the reader itself would read, in the same
// order and through the same block token reader: 3n reals (the points), then
// 4m point numbers, stopping after the first number outside 1..n and before
// the first value that is absent. So every value, every early end and,
// after a read to the end of the records or to a value that is absent or
// out of range, the stream's position are those of reading directly (where
// the reader refuses a value on its own account, the stream stands after
// what the second thread had read by then). It keeps its own
// copy of the coordinates and gives every complete element its shape: the
// corner numbers in ascending order (the reader numbers its points in
// creation order, so that is their rank order) with the volume and the
// gradients of DualElem_Geometry over those very coordinates, so the
// reading thread has only to make the element. The numbers go through four
// buffers of 16384 values (2.5 MiB with their shapes and the block reader,
// plus 24 bytes a point for the coordinates, all outside the memory pool,
// whose peak is the run's reported memory); a buffer holds reals or
// numbers, never both, and whole elements. Only the reading thread calls
// these functions, one pipe per stream at a time.
#ifndef MESHCORE_DMSHPIPE_H
#define MESHCORE_DMSHPIPE_H

#include <cstdint>
#include <cstdio>

struct tDmshPipe;

struct tDmshShape {
  int32_t sorted[4];  // the corner numbers, ascending
  double volume;
  double grad[4][3];
};

// The shape of the element of point numbers k (all in 1..n) over coords
// (x, y, z of point number i at 3 (i - 1)): its numbers sorted, the volume
// (not held: DualElem_HeldVolumeAt) and gradients of DualElem_Geometry.
void DmshShape_Measure(const int32_t *k, const double *coords, tDmshShape *s);

// Starts the second thread on the records that follow at the stream's
// position, for n points (n >= 1) and m elements; none when no thread or
// memory can be had (then read directly).
tDmshPipe *DmshPipe_Start(FILE *stream, int32_t n, int32_t m);
// The next real or point number, as TokenBlock_GetDouble and
// TokenBlock_GetInt would give it; 0 when the stream ended before it.
int DmshPipe_NextReal(tDmshPipe *pipe, double *value);
int DmshPipe_NextInt(tDmshPipe *pipe, int32_t *value);
// The point numbers already converted after the next one, which the reader
// may look at (to prefetch what they name): *count of them, or none.
const int32_t *DmshPipe_Ahead(const tDmshPipe *pipe, uint32_t *count);
// The shape of the element whose fourth number was the last one taken (all
// four in 1..n), or none when the second thread had no memory for it.
const tDmshShape *DmshPipe_Shape(const tDmshPipe *pipe);
// Stops the second thread (also before every value was taken), leaves the
// stream after the last value that thread read, and frees the pipe.
void DmshPipe_Finish(tDmshPipe *pipe);

#endif
