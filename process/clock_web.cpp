// The page's clock: the browser's monotonic time. The program runs on the page's one thread and
// is built with Asyncify, so a wait gives the page its event loop back meanwhile (the terminal
// keeps showing, keys queue) instead of spinning.
#include <emscripten.h>

#include <chrono>

#include "process/clock.h"

long long monotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void waitMilliseconds(int milliseconds) {
  if (milliseconds > 0) emscripten_sleep(static_cast<unsigned>(milliseconds));
}
