// Wall clock of the run: calendar time in whole seconds, so that the
// statistics' "Time" line and the 300-second checkpoint count whole seconds.
#include "run.h"

#include <ctime>

double Run_Clock(void) { return (double)time(nullptr); }
