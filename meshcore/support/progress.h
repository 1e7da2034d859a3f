// Progress indicator: one console bar of 25 cells per long pass.
//
// "label [" + 25 blanks + "]" and 26 backspaces; cells fill with '*' as the
// pass advances; Progress_Finish rubs the whole line out again so the next
// message starts where the label began. One indicator per process; passes
// never nest. At most 25 cell writes per pass however often it is updated.
#ifndef MESHCORE_PROGRESS_H
#define MESHCORE_PROGRESS_H

#include <cstdint>

// Prints the label (none: empty) and an empty bar; remembers the total.
void Progress_Start(const char *label, uint32_t total);
// Fills the bar up to count/total of its 25 cells (never shrinks).
void Progress_Update(uint32_t count);
// Fills the bar, closes it and erases the line.
void Progress_Finish(void);

#endif
