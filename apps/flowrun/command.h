// flowrun's command line, "flowrun inifile [-o] [-t time]": parsed in one
// place into one record, which the configuration reading takes over. The
// options are rows of one table (word, number of values, reader), so a
// new option is a row and a field here.
#ifndef FLOWRUN_COMMAND_H
#define FLOWRUN_COMMAND_H

struct tRunCommand {
  const char *configPath;  // the configuration file; stem of the Medit files
  int meditOn;             // "-o" was given
  int restart;             // "-t" was given
  double startTime;        // the physical time the run starts at (0 without "-t")
};

// Fills *command from argv. FLOWRUN_OK; FLOWRUN_ARGS after the syntax line
// when the inifile is missing, an option lacks its value, an option comes
// twice, or a word is neither an option nor the one traditional second
// argument (a single second word that is no option is accepted and
// ignored); FLOWRUN_CONFIG after an error line naming the value when the
// restart time is not a finite number of 0 or more.
int Command_Parse(int argc, char **argv, tRunCommand *command);

#endif
