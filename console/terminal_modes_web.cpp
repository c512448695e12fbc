// The terminal of a web page: an 80 x 25 terminal on the page, always in raw key input, with
// nothing to put back. The break is Ctrl-C typed into it, which the page notes as a mark (and
// drops with the keys typed before it, as a terminal driver does); there are no other signals.
#include "console/terminal_modes.h"

#include "console/web_page.h"

namespace {

constexpr int kPageRows = 25;
constexpr int kPageColumns = 80;

}  // namespace

bool enterRawMode(int) { return true; }

bool enterSequenceOutput(int) { return true; }

void restoreTerminal() {}

void installSignalHandlers(int, bool) {}

bool takeBreakMark() { return pageTakeBreak(); }

bool takeResizeMark() { return false; }

bool takeContinueMark() { return false; }

bool readWindowSize(int, int& rows, int& columns) {
  rows = kPageRows;
  columns = kPageColumns;
  return true;
}

// The page's terminal takes a line feed as a line feed alone, as a terminal without ONLCR.
bool lineFeedBecomesCrLf(int) { return false; }

// No signal ends or stops a page's program, so no handler needs to know where the cursor is.
void noteTerminalCursor(bool, bool) {}

// Nor does a signal end it while an answer is owed: the key input takes every answer itself.
void noteAnswerOwed(bool, long long) {}
