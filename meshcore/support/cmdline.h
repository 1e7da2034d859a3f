// Command lines of the programs: the one rule they share for words that
// look like options. A word that starts with '-' (and is more than "-") is
// an option; one that the program does not know is refused with its usage,
// never taken for a file name or silently ignored ("flowrun ramp.ini
// -restart" would otherwise run from t = 0 and exit 0). A file whose name
// starts with '-' is named "./-name".
#ifndef MESHCORE_CMDLINE_H
#define MESHCORE_CMDLINE_H

// The first word of argv[first .. argc - 1] that starts with '-', is not
// "-" alone and is none of known (a list ended by none; none: no option is
// known), or none when there is no such word.
const char *CmdLine_UnknownOption(int argc, char *const *argv, int first,
                                  const char *const *known);
// "Error: Unknown option '<word>'\n" on a fresh line; returns 1 when word is
// one (then the caller prints its usage), 0 for none.
int CmdLine_Refuse(const char *word);

#endif
