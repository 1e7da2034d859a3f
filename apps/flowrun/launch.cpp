// mpirun (Open MPI's, or a PMI launcher's) tells its processes the job's
// size in the environment; a process started without it has none of these.
#include "launch.h"

#include <cstdlib>

int Launch_ByMpirun(void) {
  return getenv("OMPI_COMM_WORLD_SIZE") || getenv("PMI_SIZE") || getenv("PMIX_RANK");
}
