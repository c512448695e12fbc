// The clock in process: the test platform's driven clock. A wait moves it on at once.
#include "process/clock.h"
#include "tests/app/test_platform.h"

long long monotonicMilliseconds() {
  DrivenClock& clock = testPlatform().clock;
  clock.nowMs += clock.stepPerReadingMs;
  return clock.nowMs;
}

void waitMilliseconds(int milliseconds) {
  if (milliseconds > 0) testPlatform().clock.nowMs += milliseconds;
}
