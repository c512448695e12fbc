#include "process/run_time.h"

#include <csignal>
#include <cstdlib>

#include "process/arguments.h"

void startRunTime(int argc, char** argv) {
  keepArguments(argc, argv);
  // A write past a file size limit then fails with EFBIG, which the record file reports as a
  // write error (and cuts the piece of a record off again), instead of killing the process
  // with a half-written record in the target and the terminal left raw.
  std::signal(SIGXFSZ, SIG_IGN);
}

void endRunTime(int status) { std::exit(status); }
