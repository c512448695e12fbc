// GetTickCount64: milliseconds since the system started, never wrapping.
#include <windows.h>

#include "process/clock.h"

long long monotonicMilliseconds() { return static_cast<long long>(GetTickCount64()); }

void waitMilliseconds(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}
