// flowrun's command line (see command.h).
#include "command.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cmdline.h"
#include "console.h"
#include "exitcodes.h"
#include "workers.h"

// Turns the command words into one tRunCommand, and later picks a thread count from it and the
// mesh size. Command_Parse walks the words once, looks each up in the options table and hands its
// value to that row's reader, which checks it and fills the fields. Readers return FLOWRUN_OK or
// an exit code that ends the parse at once, after printing their own message. A record is
// therefore complete only when Command_Parse returns FLOWRUN_OK.
static int syntax(void) {
  Console_Printf("Syntax: flowrun inifile [-o] [-j N] [-t time] [-p] [-w N|Ns] [-split N]\n");
  Console_Flush();
  return FLOWRUN_ARGS;
}

static int takeMedit(tRunCommand *command, const char *) {
  command->meditOn = 1;
  return FLOWRUN_OK;
}

static int takePhases(tRunCommand *command, const char *) {
  command->phasesOn = 1;
  return FLOWRUN_OK;
}

// A thread count of decimal digits only, 1 to WORKERS_MAX; 0 otherwise.
static int threadCount(const char *text) {
  // At most six characters keeps n below 1000000, so the sum cannot overflow; leading zeros count
  // towards the six.
  if (!*text || strlen(text) > 6) return 0;
  long n = 0;
  for (const char *c = text; *c; c++) {
    if (*c < '0' || *c > '9') return 0;
    n = 10 * n + (*c - '0');
  }
  return n >= 1 && n <= WORKERS_MAX ? (int)n : 0;
}

static int takeThreads(tRunCommand *command, const char *value) {
  // A null value means -j was the last word; zero stands for both that and a refused number, since
  // no valid count is 0.
  command->threads = value ? threadCount(value) : 0;
  if (command->threads) return FLOWRUN_OK;
  char shown[256];
  if (value)
    Console_Printf("Error: -j takes a number of threads from 1 to %d, not '%s'\n", WORKERS_MAX,
                   Console_Shown(value, shown, sizeof shown));
  else
    Console_Printf("Error: -j takes a number of threads from 1 to %d, and none follows\n",
                   WORKERS_MAX);
  return syntax();
}

// The restart time: a finite number of 0 or more, the whole word.
static int takeStart(tRunCommand *command, const char *value) {
  char *end = nullptr;
  double t = strtod(value, &end);
  // strtod also accepts "nan" and "inf", hence the isfinite test; end == value catches a word with
  // no number, and *end a tail such as "0.2x".
  if (end == value || *end != '\0' || !std::isfinite(t) || t < 0.0) {
    char shown[256];
    Console_Printf("Error: The restart time must be a finite number of 0 or more, not '%s'\n",
                   Console_Shown(value, shown, sizeof shown));
    Console_Flush();
    return FLOWRUN_CONFIG;
  }
  command->restart = 1;
  command->startTime = t;
  return FLOWRUN_OK;
}

// The progress console's rhythm: N steps, or "Ns" seconds (N a whole
// number from 1 to 10^6).
static int takeWatch(tRunCommand *command, const char *value) {
  std::string text = value ? value : "";
  // The size test leaves a lone "s" in place, so it fails the digit check below instead of
  // becoming an empty number.
  int seconds = text.size() > 1 && text.back() == 's';
  if (seconds) text.pop_back();
  long count = 0;
  // Seven digits are enough for 1000000 and keep atol in range; anything else leaves count at 0,
  // which is refused.
  if (!text.empty() && text.size() <= 7 && strspn(text.c_str(), "0123456789") == text.size())
    count = atol(text.c_str());
  if (count < 1 || count > 1000000) {
    Console_Printf("Error: -w takes a number of steps or of seconds ('10s') from 1 to 1000000, "
                   "not '%s'\n", value ? value : "");
    return syntax();
  }
  command->watch = 1;
  if (seconds) command->watchSeconds = (double)count;
  else command->watchSteps = (int)count;
  return FLOWRUN_OK;
}

// A process count of decimal digits only, 1 to COMMAND_SPLIT_MAX.
static int takeSplit(tRunCommand *command, const char *value) {
  long n = 0;
  const char *c = value;
  // Stopping once n passes the maximum bounds it at 1000009, however many digits follow.
  // Command_Parse has already refused a missing value, so c is not null.
  for (; *c >= '0' && *c <= '9' && n <= COMMAND_SPLIT_MAX; c++) n = 10 * n + (*c - '0');
  if (c != value && *c == '\0' && n >= 1 && n <= COMMAND_SPLIT_MAX) {
    command->split = (int)n;
    return FLOWRUN_OK;
  }
  Console_Printf("Error: -split takes a number of processes from 1 to %d, not '%s'\n",
                 COMMAND_SPLIT_MAX, value);
  return syntax();
}

struct tOption {
  const char *word;
  int values;    // words that follow it
  int glued;     // the value may also follow the word directly ("-j4")
  int (*take)(tRunCommand *command, const char *value);
};

static const tOption options[] = {
    {"-o", 0, 0, takeMedit},
    {"-j", 1, 1, takeThreads},
    {"-t", 1, 0, takeStart},
    {"-p", 0, 0, takePhases},
    {"-w", 1, 1, takeWatch},
    {"-split", 1, 0, takeSplit},
};
enum { OPTIONS = sizeof options / sizeof options[0] };

// The option a word starts, with *glued set to a value glued to it (or none).
static const tOption *findOption(const char *word, const char **glued) {
  *glued = nullptr;
  // The first matching row wins, so a new word that begins with a glued one, such as "-j" or "-w",
  // must stand before it or it is read as that option's value.
  for (int i = 0; i < OPTIONS; i++) {
    size_t n = strlen(options[i].word);
    if (strncmp(options[i].word, word, n) != 0) continue;
    if (word[n] == '\0') return &options[i];
    if (options[i].glued) {
      *glued = word + n;
      return &options[i];
    }
  }
  return nullptr;
}

// A word that starts with an option's word without being it ("-t0.2",
// "-ox"): refused, where the traditional ignored argument would have
// dropped it without a word.
static int misspelt(const char *word) {
  // findOption has already failed here, so a match is a word with extra characters after an option
  // that takes no glued value: "-t0.2" leads to the hint "-t 0.2".
  for (const tOption &o : options) {
    size_t n = strlen(o.word);
    if (strncmp(o.word, word, n) != 0) continue;
    if (o.values)
      Console_Printf("Error: Unknown option '%s': %s takes its value as the next word, "
                     "'%s %s'\n", word, o.word, o.word, word + n);
    else
      Console_Printf("Error: Unknown option '%s'\n", word);
    return syntax();
  }
  return FLOWRUN_OK;
}

int Command_Parse(int argc, char **argv, tRunCommand *command) {
  *command = {nullptr, 0, 0, 0.0, 0, 0, 0, 0, 0.0, 0};
  if (argc < 2) return syntax();
  command->configPath = argv[1];
  int seen[OPTIONS] = {0};
  for (int i = 2; i < argc; i++) {
    const char *glued;
    const tOption *o = findOption(argv[i], &glued);
    if (!o) {
      int code = misspelt(argv[i]);
      if (code) return code;
      // The count i + 1 and start i narrow the check to this one word.
      if (CmdLine_Refuse(CmdLine_UnknownOption(i + 1, argv, i, nullptr))) return syntax();
      if (argc == 3) continue;  // the traditional ignored second argument
      return syntax();
    }
    // Counted per table row, so "-j4 -j 8" is refused although the two are spelt differently.
    if (seen[o - options]++) return syntax();
    int follows = glued ? 0 : o->values;
    const char *value = glued ? glued : follows && i + 1 < argc ? argv[i + 1] : nullptr;
    // The readers of -j and -w accept null and print their own error; the others rely on this
    // test.
    if (o->values && !value && o->take != takeThreads && o->take != takeWatch) return syntax();
    int code = o->take(command, value);
    if (code) return code;
    // Steps over a value taken from the next word; a glued value adds nothing.
    i += follows;
  }
  // Tested after the loop so that the order of the options does not matter.
  if (command->split && (command->meditOn || command->restart)) {
    Console_Printf("Error: -split writes the part files and runs nothing: -o and -t are options "
                   "of the run\n");
    return syntax();
  }
  return FLOWRUN_OK;
}

int Command_Threads(const tRunCommand *command, uint32_t nElems) {
  if (command->threads) return command->threads;
  // Whole division: 10000 tetrahedra allow 2 threads even on 8 processors, and 4000 give 0, which
  // the last line raises to 1. An explicit -j skips this limit.
  uint32_t most = nElems / COMMAND_CELLS_PER_THREAD;
  int n = Workers_Available();
  if (n > WORKERS_MAX) n = WORKERS_MAX;
  if ((uint32_t)n > most) n = (int)most;
  return n < 1 ? 1 : n;
}
