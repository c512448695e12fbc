// The run time in process: the program ends by throwing ProgramEnded to the harness that
// started it, past everything the program would have done after its end.
#include "process/arguments.h"
#include "process/run_time.h"
#include "tests/app/test_platform.h"

void startRunTime(int argc, char** argv) { keepArguments(argc, argv); }

void endRunTime(int status) { throw ProgramEnded{status}; }
