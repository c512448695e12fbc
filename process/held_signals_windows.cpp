// The console's control events come on a thread of their own, to every handler from the last
// one set to the first. While held, a handler of this file comes first and keeps the event
// waiting until the release; it then hands it on to the program's own handler. Closing the
// window gives a handler some seconds before the system ends the process, which is far more
// than any held steps take.
#include "process/held_signals.h"

#include <windows.h>

namespace {

HANDLE released = nullptr;  // an event: set while nothing is held
bool held = false;

BOOL WINAPI waitForRelease(DWORD) {
  WaitForSingleObject(released, INFINITE);
  return FALSE;  // handed on to the next handler
}

}  // namespace

bool holdEndingSignals() {
  if (held) return false;
  if (released == nullptr) released = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (released == nullptr) return false;
  ResetEvent(released);
  if (SetConsoleCtrlHandler(waitForRelease, TRUE)) {
    held = true;
  } else {
    SetEvent(released);
  }
  return held;
}

void releaseEndingSignals() {
  if (!held) return;
  held = false;
  // The waiting event goes on first: the system runs the handlers under the same lock that
  // taking one away needs, so taking this one away while it keeps an event would wait forever.
  SetEvent(released);
  SetConsoleCtrlHandler(waitForRelease, FALSE);
}
