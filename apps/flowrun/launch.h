// How flowrun was started: by mpirun or on its own.
#ifndef FLOWRUN_LAUNCH_H
#define FLOWRUN_LAUNCH_H

// 1 when mpirun started the process (its environment names the job's size).
int Launch_ByMpirun(void);

#endif
