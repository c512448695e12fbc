// Terminal modes in process: the terminal is the libvterm one of the test platform; raw mode
// and its restoration are noted for the test, and no signal ever comes.
#include "console/terminal_modes.h"
#include "tests/app/test_platform.h"

bool enterRawMode(int) {
  if (!testPlatform().console.terminal) return false;
  testPlatform().log.rawModeEntered = true;
  return true;
}

bool enterSequenceOutput(int) { return testPlatform().console.terminal; }

void restoreTerminal() {
  PlatformLog& log = testPlatform().log;
  if (log.rawModeEntered) log.terminalRestored = true;
}

void installSignalHandlers(int, bool) {}

void noteAnswerOwed(bool, long long) {}  // no signal ever comes

bool takeBreakMark() { return false; }
bool takeResizeMark() { return false; }
bool takeContinueMark() { return false; }

bool readWindowSize(int, int& rows, int& columns) {
  const ConsoleSetup& console = testPlatform().console;
  if (!console.terminal) return false;
  rows = console.rows;
  columns = console.columns;
  return true;
}

// A pseudo-terminal starts with ONLCR, and so does the libvterm one (see console_inprocess).
bool lineFeedBecomesCrLf(int) { return testPlatform().console.terminal; }

// No signal ends a run in process, so no handler needs to know where the cursor stands.
void noteTerminalCursor(bool, bool) {}
