// The test platform's signals come where the run's stop says (file_system_inprocess.cpp): one
// that comes while they are held waits until they are released, as sigprocmask has it. It comes
// at the first plain operation after the release, or at the program's end, rather than inside
// the release itself: a release may run in a destructor, which the run's end cannot leave by
// the harness's exception.
#include "process/held_signals.h"
#include "tests/app/test_platform.h"

bool holdEndingSignals() {
  if (signalState().held > 0) return false;
  signalState().held = 1;
  return true;
}

void releaseEndingSignals() { signalState().held = 0; }
