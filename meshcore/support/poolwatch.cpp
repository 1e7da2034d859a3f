// The pool watch of every program: nothing is watched (see poolwatch.h).
#include "poolwatch.h"

void PoolWatch_Taken(void *) {}

void PoolWatch_Given(void *) {}
