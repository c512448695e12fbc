// The test platform's signals come where the run's stop says (file_system_inprocess.cpp): one
// that comes while they are held waits until they are released, as sigprocmask has it.
#include "process/held_signals.h"
#include "tests/app/test_platform.h"

void holdEndingSignals() { signalState().held = 1; }

void releaseEndingSignals() {
  signalState().held = 0;
  deliverPendingSignal();
}
