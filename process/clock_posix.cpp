// CLOCK_MONOTONIC: async-signal-safe, so the handlers that wait for an owed answer read it too.
#include "process/clock.h"

#include <time.h>

#include <cerrno>

long long monotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void waitMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  // A signal (a new window size, say) cuts nanosleep short: the rest is waited for.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
