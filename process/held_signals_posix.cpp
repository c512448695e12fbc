// Every signal that can be held is, but for the crash signals: those come from the program's
// own fault, and held they would be undefined. SIGKILL and SIGSTOP cannot be held at all.
#include "process/held_signals.h"

#include <signal.h>

#include <initializer_list>

namespace {

sigset_t before;
bool held = false;

}  // namespace

bool holdEndingSignals() {
  if (held) return false;
  sigset_t all;
  sigfillset(&all);
  for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, crash);
  if (sigprocmask(SIG_BLOCK, &all, &before) == 0) held = true;
  return held;
}

void releaseEndingSignals() {
  if (!held) return;
  held = false;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
