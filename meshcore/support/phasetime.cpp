// Phase timers (see phasetime.h): a fixed table of 32 phases, found by
// name. A 33rd phase name is not timed. Times come from the monotonic clock.
#include "phasetime.h"

#include <chrono>
#include <cstring>

#include "memory.h"

enum { MAX_PHASES = 32 };

namespace {

struct tPhase {
  const char *name;
  double seconds;   // total of the finished intervals
  double started;   // clock at the open interval's begin
  long calls;
  size_t peakBytes; // pool peak when the last interval ended
};

}  // namespace

static bool enabled;
static tPhase phases[MAX_PHASES];
static int nPhases;

static double clockSeconds(void) {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

static tPhase *find(const char *name, bool add) {
  for (int i = 0; i < nPhases; i++)
    if (phases[i].name == name || strcmp(phases[i].name, name) == 0) return &phases[i];
  if (!add || nPhases == MAX_PHASES) return nullptr;
  tPhase *p = &phases[nPhases++];
  *p = {name, 0.0, 0.0, 0, 0};
  return p;
}

void PhaseTime_Enable(void) { enabled = true; }

int PhaseTime_Enabled(void) { return enabled ? 1 : 0; }

void PhaseTime_Begin(const char *phase) {
  if (!enabled || !phase) return;
  tPhase *p = find(phase, true);
  if (p) p->started = clockSeconds();
}

void PhaseTime_End(const char *phase) {
  if (!enabled || !phase) return;
  tPhase *p = find(phase, false);
  if (!p) return;
  p->seconds += clockSeconds() - p->started;
  p->calls++;
  p->peakBytes = Memory_PeakBytes();
}

void PhaseTime_Report(FILE *out) {
  if (!enabled || !out) return;
  fprintf(out, "%-34s %8s %10s %12s %10s\n", "phase", "calls", "total s", "ms per call",
          "peak MB");
  for (int i = 0; i < nPhases; i++) {
    const tPhase *p = &phases[i];
    double perCall = p->calls ? 1e3 * p->seconds / (double)p->calls : 0.0;
    fprintf(out, "%-34s %8ld %10.3f %12.3f %10.1f\n", p->name, p->calls, p->seconds, perCall,
            (double)p->peakBytes / 1048576.0);
  }
  fflush(out);
}
