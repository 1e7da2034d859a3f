// flowrun's command line, "flowrun inifile [-o]": parsed in one place into
// one record, which the configuration reading takes over.
#ifndef FLOWRUN_COMMAND_H
#define FLOWRUN_COMMAND_H

struct tRunCommand {
  const char *configPath;  // the configuration file; stem of the Medit files
  int meditOn;             // the second argument is exactly "-o"
};

// Fills *command from argv; FLOWRUN_OK, or FLOWRUN_ARGS after the syntax
// line when there are not one or two arguments (any other second argument
// is accepted and ignored).
int Command_Parse(int argc, char **argv, tRunCommand *command);

#endif
