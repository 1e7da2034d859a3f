// Progress indicator: one bar of 25 cells per long pass, drawn through the
// console so that its column count stays right.
//
// State: the label length, the total and the cells drawn (0..25). The bar
// only grows; at most 25 cell writes per pass however often it is updated.
// Finish always completes the bar before rubbing it out, so the erase covers
// the label, the space, both brackets and all 25 cells and leaves the cursor
// where the label began (also for a total of 0, whose bar has no share to
// draw). Finish outside a pass does nothing; Update outside one finds no
// total or a full bar and draws nothing either.
#include "progress.h"

#include <cstring>

#include "console.h"

enum { CELLS = 25 };

static size_t labelLength;
static uint32_t total;
static uint32_t drawn;
static int running;

void Progress_Start(const char *label, uint32_t count) {
  if (!label) label = "";
  Console_Printf("%s [                         ]"
                 "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b",
                 label);
  Console_Flush();
  labelLength = strlen(label);
  total = count;
  drawn = 0;
  running = 1;
}

static void drawUpTo(uint32_t target) {
  while (drawn < target) {
    Console_Write("*", 1);
    drawn++;
    Console_Flush();
  }
}

void Progress_Update(uint32_t count) {
  if (total == 0) return;
  if (count > total) count = total;
  drawUpTo((uint32_t)((double)count * CELLS / total));
}

void Progress_Finish(void) {
  if (!running) return;
  drawUpTo(CELLS);
  Console_Write("]", 1);
  for (size_t i = 0; i < drawn + labelLength + 3; i++) Console_Write("\b \b", 3);
  Console_Flush();
  running = 0;
}
