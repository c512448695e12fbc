// The run time in process: the program ends by throwing ProgramEnded to the harness that
// started it, past everything the program would have done after its end.
#include "process/arguments.h"
#include "process/run_time.h"
#include "tests/app/test_platform.h"

void startRunTime(int argc, char** argv) { keepArguments(argc, argv); }

// A signal that waited for the release of the ending signals comes before the end; a power cut
// put past the run's last operation comes right after it.
void endRunTime(int status) {
  deliverPendingSignal();
  cutPowerAtTheEnd();
  throw ProgramEnded{status};
}
