// The programs' rule for option words (see cmdline.h).
#include "cmdline.h"

#include <cstring>

#include "console.h"

// Finds the first option-like word missing from the caller's list, and reports a given word with a
// return value the caller can test.
static int isKnown(const char *word, const char *const *known) {
  for (; known && *known; known++)
    if (strcmp(word, *known) == 0) return 1;
  return 0;
}

const char *CmdLine_UnknownOption(int argc, char *const *argv, int first,
                                  const char *const *known) {
  for (int i = first; i < argc; i++) {
    const char *w = argv[i];
    // An empty word fails the first test, so w[1] is never read past its terminator.
    if (w[0] == '-' && w[1] != '\0' && !isKnown(w, known)) return w;
  }
  return nullptr;
}

int CmdLine_Refuse(const char *word) {
  if (!word) return 0;
  Console_FreshLine();
  Console_Printf("Error: Unknown option '%s'\n", word);
  return 1;
}
