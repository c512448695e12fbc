// The PC console over its screen model, the same on every platform; the device half
// (console_posix.cpp, console_windows.cpp, console_web.cpp: console_device.h) shows it. Output is
// held back and goes out before every key read, every tone, at the end, when the buffer is full,
// and when a thirtieth of a second has passed since the last time. A terminal then gets only the
// cells that changed, so a long conversion shows its progress at a pace that a slow link keeps up
// with. A failed write stops the program through the run-time stop with the location of the console
// call that met it. Beside the screen the device may keep a log, the plain text of the rows, in a
// batch of its own.
//
// The break (Ctrl-C, Ctrl-Break) can come at any moment; the platform only sets a mark, which
// is acted on at the next key read or right after the next console call.
#include "console/console.h"

#include <cstring>
#include <string>

#include "console/console_device.h"
#include "console/key_input.h"
#include "console/terminal_modes.h"
#include "process/clock.h"
#include "process/error_codes.h"
#include "process/program_end.h"
#include "terminal/character_set.h"

ConsoleState consoleState;

namespace {

constexpr long long kFlushIntervalMs = 1000 / 30;
// Reading the clock costs as much as putting a user's name on the screen: a conversion or a
// list reads it at every 64th change of the screen (and at the first after a batch went out
// because it was full, which may have waited for a slow reader), tens of times a millisecond
// at their pace, so the screen still goes out a thirtieth of a second at a time and the input
// is still looked at for a Ctrl-C every few milliseconds.
constexpr int kChangesPerClockReading = 64;
// With ISIG off Ctrl-C is a byte among the keys: while no key is read (a conversion), the input
// is looked at this often for it, which costs a run without keys one poll per interval.
constexpr long long kBreakLookIntervalMs = 5;
// A tone is not played within this time after the last one ended: refused keys pasted in a
// row cost no wait each.
constexpr long long kToneGapMs = 50;
// At 18 Hz and below the PC timer's divisor no longer fits its 16 bits: no sound.
constexpr int kLowestAudibleHertz = 19;

ScreenModel& screen = consoleState.screen;
ConsoleOutput& output = consoleState.output;
// Not `log`: that is the C library's, which some standard libraries declare in the global
// namespace too.
ConsoleOutput& logOutput = consoleState.log;
int& flushesWithoutKey = consoleState.flushesWithoutKey;
long long& lastBreakLookMs = consoleState.lastBreakLookMs;
bool& breakKeySeen = consoleState.breakKeySeen;
long long& toneQuietUntilMs = consoleState.toneQuietUntilMs;

// The system's error number of the first failed write of the screen or the log, 0 while both
// work.
int outputError() { return output.error != 0 ? output.error : logOutput.error; }

void stopOnOutputFailure(const CallSite& where) {
  if (outputError() != 0) runTimeStop(errorCodeFor(outputError()), where);
}

void failBatch(ConsoleOutput& batch, int error) {
  batch.error = error;
  batch.broken = true;
  batch.length = 0;
}

int writeBatchBytes(const ConsoleOutput& batch, const char* bytes, std::size_t length) {
  return &batch == &logOutput ? writeConsoleLog(bytes, length) : writeConsoleDevice(bytes, length);
}

void flushBatch(ConsoleOutput& batch) {
  if (batch.broken || batch.length == 0) {
    batch.length = 0;
    return;
  }
  const int error = writeBatchBytes(batch, batch.bytes, batch.length);
  batch.length = 0;
  if (error != 0) failBatch(batch, error);
}

void actOnBreak() {
  consoleState.handlingBreak = true;
  discardTypeAhead();
  putScreenText(screen, "^C\r\n");
  endProgram(kBreak);
}

void checkBreak() {
  if (consoleState.handlingBreak) return;
  if (takeBreakMark() || breakKeySeen) actOnBreak();
}

// What the platform noted since the last call.
void beforeOutput() { takeConsoleDeviceChanges(); }

// After a cursor move or a write: a failed write stops the program, and output pending for
// too long goes out, so a long conversion still shows its progress.
void afterScreenChange(const CallSite& where) {
  stopOnOutputFailure(where);
  if (--consoleState.changesBeforeClock > 0) return;
  consoleState.changesBeforeClock = kChangesPerClockReading;
  const long long now = monotonicMilliseconds();
  if (now - output.lastFlushMs > kFlushIntervalMs) {
    if (++flushesWithoutKey >= 2) showTerminalCursor(screen, false);
    updateTerminal(screen);
    flushConsoleOutput();
    stopOnOutputFailure(where);
  }
  // Taken at the next check, so that "^C" follows the text written.
  if (now - lastBreakLookMs >= kBreakLookIntervalMs) {
    lastBreakLookMs = now;
    if (breakKeyWaiting()) breakKeySeen = true;
  }
}

// A signal came while a key is awaited: a new window size or a continue after a stop shows the
// question again at once, not at the next write.
void showTerminalChanges(const CallSite& where) {
  beforeOutput();
  showPendingScreen(screen);
  showTerminalCursor(screen, true);
  flushConsoleOutput();
  stopOnOutputFailure(where);
}

// A break is taken right after a write of text, so "^C" follows what was written last.
void afterOutput(const CallSite& where) {
  afterScreenChange(where);
  checkBreak();
}

}  // namespace

bool consoleWindowIsOwn() { return consoleWindowIsOnlyOurs(); }

void allowWindowHold(bool allowed) { consoleState.windowHoldRefused = !allowed; }

void holdOwnWindow() {
  if (consoleState.windowHoldRefused || !consoleWindowIsOnlyOurs()) return;
  awaitKeyToClose("Press a key to close this window");
}

void failConsoleOutput(int error) { failBatch(output, error); }

void markConsoleFlushed() { output.lastFlushMs = monotonicMilliseconds(); }

void startTextOnlyConsole(CharacterSet characterSet) {
  consoleState.characterSet = characterSet;
  startScreen(screen,
              {.output = ScreenOutput::plain,
               .colors = false,
               .linuxConsole = false,
               .rows = 0,
               .columns = 0,
               .lineFeedReturns = false,
               .characterSet = characterSet},
              {bufferConsoleBytes, &consoleState.output}, ByteSink{});
  setConsoleEnd({flushConsole, stopConsole, writeStandardOutput, holdOwnWindow});
  markConsoleFlushed();
}

void flushConsoleOutput() {
  markConsoleFlushed();
  flushBatch(output);
  noteTerminalCursor(terminalCursorMidRow(screen), screen.shown.cursorHidden);
  if (consoleState.hasLog) flushBatch(logOutput);
}

void bufferConsoleBytes(void* context, const char* bytes, std::size_t length) {
  ConsoleOutput& batch = context == &logOutput ? logOutput : output;
  if (batch.broken) return;
  if (batch.length + length > sizeof batch.bytes) {
    flushBatch(batch);
    consoleState.changesBeforeClock = 0;
  }
  if (batch.broken) return;
  if (length > sizeof batch.bytes) {
    const int error = writeBatchBytes(batch, bytes, length);
    if (error != 0) failBatch(batch, error);
    return;
  }
  std::memcpy(batch.bytes + batch.length, bytes, length);
  batch.length += length;
}

void stopConsole() {
  if (!consoleState.started || consoleState.stopped) return;
  consoleState.stopped = true;
  showPendingScreen(screen);
  showTerminalCursor(screen, true);
  resetScreenColors(screen);
  flushConsoleOutput();  // once: a failure here has nowhere to go
  discardLateAnswers();  // still in raw mode: nothing is echoed
  restoreTerminal();
}

int flushConsole() {
  if (!consoleState.started || consoleState.stopped) return 0;
  showPendingScreen(screen);
  flushConsoleOutput();
  return outputError();
}

void setTextColor(int color) {
  beforeOutput();
  setScreenColor(screen, color);  // sends nothing yet: the colour goes out with the next glyph
}

void writeText(std::string_view text, CallSite where) {
  beforeOutput();
  putScreenText(screen, text);
  afterOutput(where);
}

void writeGlyphs(std::string_view text, CallSite where) {
  beforeOutput();
  putScreenGlyphs(screen, text);
  afterOutput(where);
}

void setPlainLines(PlainLines form) {
  if (screen.output != ScreenOutput::plain) return;
  setScreenSize(screen, kDefaultRows, kMaxColumns);
  if (form != PlainLines::text) screen.plain.characterSet = CharacterSet::utf8;
  if (form == PlainLines::table) screen.plain.crLf = true;
}

void sendConsoleTextTo(ConsoleStream stream) {
  showPendingScreen(screen);
  flushConsoleOutput();
  chooseConsoleDeviceStream(stream);
}

void writeLine(CallSite where) {
  beforeOutput();
  putScreenText(screen, "\r\n");
  afterOutput(where);
}

void showPendingOutput(CallSite where) {
  beforeOutput();
  showPendingScreen(screen);
  flushConsoleOutput();
  stopOnOutputFailure(where);
  checkBreak();
}

void writeNumber(std::int32_t value, int width, CallSite where) {
  beforeOutput();
  putScreenNumber(screen, value, width);
  afterOutput(where);
}

std::uint8_t readKey(CallSite where) {
  beforeOutput();
  checkBreak();
  showPendingScreen(screen);
  showTerminalCursor(screen, true);  // where the answer goes
  flushesWithoutKey = 0;
  flushConsoleOutput();
  stopOnOutputFailure(where);
  for (;;) {
    checkBreak();
    std::uint8_t key = 0;
    const KeyWait wait = waitForKey(key);
    if (wait == KeyWait::breakKey) actOnBreak();
    if (wait == KeyWait::interrupted) showTerminalChanges(where);
    if (wait != KeyWait::key) continue;
    // A break typed before this key was signalled before the key could be read: the break
    // comes first, and the key is dropped with the rest of what was typed after it.
    checkBreak();
    return key;
  }
}

int cursorRow() {
  // A new window size or a continue since the last call moves the row first: the row asked for
  // is the one the program goes on writing on (the progress line's next name, say).
  beforeOutput();
  return screen.window.row;
}

CharacterSet typedCharacterSet() { return consoleState.characterSet; }

void moveCursor(int column, int row, CallSite where) {
  // No beforeOutput: a new window size taken here would renumber the rows between the caller's
  // cursorRow() and this move, and the row given would name another row, or none. The move
  // counts in the window as it was; the next write takes the change and carries the cursor's
  // row, the cursor on it, to where the terminal now has it.
  moveScreenCursor(screen, column, row);
  afterScreenChange(where);
}

std::string shownText(std::string_view text) {
  return cp437FromTextIn(consoleState.characterSet, text);
}

void playTone(int frequency, int milliseconds, CallSite where) {
  beforeOutput();
  updateTerminal(screen);
  flushConsoleOutput();
  stopOnOutputFailure(where);
  // A tone never queues: with more keys already waiting (a paste), or right after the last
  // tone, it is left out, and so is its wait, so the keys behind it are taken at once.
  if (!keyWaiting() && monotonicMilliseconds() >= toneQuietUntilMs) {
    if (frequency >= kLowestAudibleHertz) {
      soundConsoleTone(frequency, milliseconds);
    } else if (milliseconds > 0) {
      waitMilliseconds(milliseconds);
    }
    toneQuietUntilMs = monotonicMilliseconds() + kToneGapMs;
  }
  afterOutput(where);
}
