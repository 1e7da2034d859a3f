// What the two ways of starting flowrun under mpirun share (mpirun.h): the
// first process sends the parts of the run it read (mpirun.cpp), or every
// process reads its own part file (mpiparts.cpp). Both end in the same
// local run with the same links; only their saves and blow-up reports
// differ (gathered into the whole run, or written by every process).
#ifndef FLOWRUN_MPIPRIVATE_H
#define FLOWRUN_MPIPRIVATE_H

#include <mpi.h>

#include <string>
#include <vector>

#include "command.h"
#include "part.h"
#include "run.h"
#include "viscskip.h"

struct tMpiRun {
  int rank, size;
  tPart part;
  tRun *whole;                  // rank 0 sending parts: the whole run; none elsewhere
  tRun local;                   // this process's part as a run
  tRunSettings settings;        // where no whole run is held: the run's settings
  std::vector<uint32_t> ownCells, ownPoints;  // local indices
  std::vector<std::vector<uint32_t>> cellsOf, pointsOf;  // rank 0: own global numbers per rank
  std::vector<tDualPoint *> wholePoints;  // rank 0: the whole run's points in list order
  std::vector<tDualPoint *> localPoints;  // the part's points in its order
  std::vector<uint8_t> ownMask;           // per local cell: 1 for an own cell
  std::vector<uint32_t> historyMine;      // own cells next to the force faces (local)
  std::vector<std::vector<uint32_t>> historyOf;  // rank 0: those of every rank (global)
  std::vector<double> sendBuf, recvBuf, gather;
  std::vector<MPI_Request> requests;
  tRunLink runLink;
  tSolverLink solverLink;
  tViscousSkip skip;            // the whole run's skip verdict (rank 0 finds it or reads it)
  // A run from part files (mpiparts.cpp): what its writes need of the part.
  std::vector<uint32_t> pointNumber;      // per own point: its number in the Medit files
  std::vector<uint32_t> elemNumbers;      // 4 per element the part writes: its corners' numbers
  tRunOutput output;
  size_t peakMedit;                       // the pool peak after the first Medit set
};

// The links of the loop and the step: the largest value and the agreement
// over the processes, the halo exchange.
double MpiRun_Largest(void *context, double value);
int MpiRun_Agree(void *context, int value);
void MpiRun_Exchange(void *context);
// The settings' scalars from the first process to every other.
void MpiRun_ShareSettings(tMpiRun *m);
// The first process's m->skip to every other.
void MpiRun_ShareSkip(tMpiRun *m);
// The part as this process's run: local solver, dual mesh, physics and
// links (the whole run's save and blow-up report, which a run from part
// files replaces); 0 or FLOWRUN_SETUP.
int MpiRun_BuildLocal(tMpiRun *m);
// With -p: what the halo costs, on standard error.
void MpiRun_ReportHalo(const tMpiRun *m);

// The run from the part files in folder (mpiparts.cpp): every process reads
// its own part; its exit code.
int MpiParts_Run(tMpiRun *m, const tRunCommand *command, const std::string &folder);
// The links of such a run (mpisave.cpp): its saves' files written by every
// process, its blow-up reported by the process that holds the cell.
void MpiSave_Attach(tMpiRun *m);

#endif
