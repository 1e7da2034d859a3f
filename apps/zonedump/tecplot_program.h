// The Tecplot exporters' one job, shared by zonedump (smoothed) and
// zonedumpraw (as transferred): check the command line, create the Tecplot
// file, rebuild the run's state, optionally smooth, write.
#ifndef EXPORT_TECPLOT_PROGRAM_H
#define EXPORT_TECPLOT_PROGRAM_H

// Runs the program; its exit status. syntax is the usage line.
int Tecplot_Program(int argc, char **argv, const char *syntax, bool smooth);

#endif
