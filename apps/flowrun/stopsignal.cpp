// Stop requests. The handler does only async-signal-safe work: it stores the
// signal number, or on a second request restores the default action and
// raises the signal again, which ends the process once the handler returns.
#include "stopsignal.h"

#include <csignal>

static volatile sig_atomic_t received;

static void onSignal(int sig) {
  if (received) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  received = sig;
}

void StopSignal_Install(void) {
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // console and file writes go on undisturbed
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal_Received(void) { return received; }

const char *StopSignal_Name(int sig) {
  if (sig == SIGINT) return "SIGINT";
  if (sig == SIGTERM) return "SIGTERM";
  return "signal";
}
