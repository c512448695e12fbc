// The steps that the devices of a text terminal (POSIX, the web page, the test platform's)
// share, over the console's state (console_device.h) and the terminal's answers
// (terminal_answers.h), which only a terminal gives: the start of the screen at the terminal's
// cursor, a background colour said late, the bell as the tone. The Windows console has none of
// them.
#pragma once

#include "console/console_device.h"
#include "console/terminal_answers.h"
#include "process/clock.h"
#include "terminal/background_report.h"
#include "terminal/screen_model.h"

// The screen starts where the terminal's cursor stands, asked for (with the background colour
// when `askBackground`) through `outputFd`: see placeStartCursor, also for no answer.
inline void startAtTerminalCursor(int outputFd, bool askBackground) {
  ScreenModel& screen = consoleState.screen;
  int row = 0;
  int column = 0;
  TerminalBackground background = TerminalBackground::unknown;
  const bool reported = queryCursorPosition(outputFd, kPositionTimeoutMs, row, column,
                                            askBackground ? &background : nullptr);
  placeStartCursor(screen, reported, row, column);
  setLightTerminalBackground(screen, background == TerminalBackground::light);
}

// A terminal has no speaker of its own: the tone is its bell, at the pitch and length where the
// Linux console takes them, and the length is waited for.
inline void ringTerminalBell(int frequency, int milliseconds) {
  ScreenModel& screen = consoleState.screen;
  setBellTone(screen, frequency, milliseconds);
  ringBell(screen);
  flushConsoleOutput();
  waitMilliseconds(milliseconds);
  resetBellTone(screen);
}

// The terminal said its background is light only after the start stopped waiting (a slow
// link): what was written on it so far goes out again, with the PC's black behind it.
inline void takeLateTerminalBackground() {
  TerminalBackground late = TerminalBackground::unknown;
  if (takeLateBackground(late) && late == TerminalBackground::light) {
    paintLightBackgroundLate(consoleState.screen);
  }
}
