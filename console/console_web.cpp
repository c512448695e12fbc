// The console in a web page: the screen goes to the page's terminal (xterm.js, 80 x 25, UTF-8),
// which takes the same sequences as a POSIX terminal, and so gets the same bytes; its keys come
// back through the same key decoder. There is no log and no redirection: standard output is
// that terminal too. The console asks the terminal where its cursor stands and for its
// background colour, as on a POSIX terminal, so the light-theme rule holds on a light page.
//
// The program runs on the browser's one thread: while it converts, the page gets its event
// loop back a thirtieth of a second at a time (and whenever a key is waited for), so the
// terminal shows the progress and a Ctrl-C typed during it is seen.
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/console_device.h"
#include "console/key_input.h"
#include "console/terminal_answers.h"
#include "console/terminal_device.h"
#include "console/terminal_modes.h"
#include "console/web_page.h"
#include "process/clock.h"
#include "process/program_end.h"
#include "terminal/background_report.h"
#include "terminal/character_set.h"
#include "terminal/screen_model.h"

namespace {

constexpr int kDefaultEscDelayMs = 50;
constexpr long long kYieldIntervalMs = 1000 / 30;

ScreenModel& screen = consoleState.screen;
long long lastYieldMs = 0;

}  // namespace

int writeConsoleDevice(const char* bytes, std::size_t length) {
  pageWrite(bytes, length);
  const long long now = monotonicMilliseconds();
  if (now - lastYieldMs >= kYieldIntervalMs) {
    pageYield();
    lastYieldMs = monotonicMilliseconds();
  }
  return 0;
}

// No log in a page: hasLog is never set.
int writeConsoleLog(const char*, std::size_t) { return 0; }

// The page's terminal stays when the program ends.
bool consoleWindowIsOnlyOurs() { return false; }

void awaitKeyToClose(std::string_view) {}

void writeStandardOutput(const char* text, std::size_t length) { pageWrite(text, length); }

// The page has one terminal: its faults are shown on it as the rest.
void chooseConsoleDeviceStream(ConsoleStream) {}

void takeConsoleDeviceChanges() { takeLateTerminalBackground(); }

void soundConsoleTone(int frequency, int milliseconds) {
  if (milliseconds > 0) pageTone(frequency, milliseconds);
}

// A conversion's output goes to the page's terminal. --list (and --help, --version) is plain
// text in UTF-8, which the page takes as it comes, the CSV of --list --csv as a file's bytes.
void startConsole(ConsoleUse use) {
  if (consoleState.started) return;
  consoleState.started = true;
  if (use == ConsoleUse::textOnly) {
    startTextOnlyConsole(CharacterSet::utf8);
    lastYieldMs = monotonicMilliseconds();
    return;
  }
  const char* noColor = std::getenv("NO_COLOR");
  const bool colors = noColor == nullptr || *noColor == '\0';
  consoleState.characterSet = CharacterSet::utf8;

  int rows = 0;
  int columns = 0;
  readWindowSize(0, rows, columns);
  startScreen(screen,
              {.output = ScreenOutput::terminal,
               .colors = colors,
               .linuxConsole = false,
               .rows = rows,
               .columns = columns,
               .lineFeedReturns = lineFeedBecomesCrLf(0),
               .characterSet = consoleState.characterSet},
              {bufferConsoleBytes, &consoleState.output});

  installSignalHandlers(0, colors);
  enterRawMode(0);
  startKeyInput(true, kDefaultEscDelayMs, consoleState.characterSet);
  std::atexit(stopConsole);
  setConsoleEnd({flushConsole, stopConsole, writeStandardOutput, holdOwnWindow});

  startAtTerminalCursor(0, colors);
  lastYieldMs = monotonicMilliseconds();
  markConsoleFlushed();
}
