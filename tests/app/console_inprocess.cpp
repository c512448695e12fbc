// The console's device half in process: the screen's bytes go to the test platform's libvterm
// terminal (or, as plain text, only into the log of what was sent), started where the test
// put the cursor, with the tones noted and their lengths waited for on the driven clock.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/console_device.h"
#include "console/key_input.h"
#include "console/terminal_answers.h"
#include "console/terminal_device.h"
#include "console/terminal_modes.h"
#include "process/clock.h"
#include "process/program_end.h"
#include "terminal/screen_model.h"
#include "tests/app/test_platform.h"

namespace {

constexpr int kOutputFd = 1;
ScreenModel& screen = consoleState.screen;
// Text alone sent to standard error, and the run-time stop's report with it once chosen.
bool textToErrors = false;
bool reportToErrors = false;

int sendToErrors(const char* bytes, std::size_t length) {
  testPlatform().log.errors.append(bytes, length);
  return 0;
}

int send(const char* bytes, std::size_t length) {
  TestPlatform& platform = testPlatform();
  const ConsoleSetup& console = platform.console;
  std::string& sent = platform.log.sent;
  std::size_t room = length;
  if (console.outputLimit >= 0) {
    const auto limit = static_cast<std::size_t>(console.outputLimit);
    room = sent.size() >= limit ? 0 : std::min(length, limit - sent.size());
  }
  sent.append(bytes, room);
  platform.log.sentAtMs.push_back(platform.clock.nowMs);
  if (platform.terminal) platform.terminal->write(std::string_view(bytes, room));
  return room == length ? 0 : console.outputError;
}

}  // namespace

int writeConsoleDevice(const char* bytes, std::size_t length) {
  return textToErrors ? sendToErrors(bytes, length) : send(bytes, length);
}

int writeConsoleLog(const char* bytes, std::size_t length) { return send(bytes, length); }

void chooseConsoleDeviceStream(ConsoleStream stream) {
  textToErrors = stream == ConsoleStream::errors;
  if (textToErrors) reportToErrors = true;
}

void writeStandardOutput(const char* text, std::size_t length) {
  const int ignored = reportToErrors ? sendToErrors(text, length) : send(text, length);
  (void)ignored;
}

bool consoleWindowIsOnlyOurs() { return testPlatform().console.ownWindow; }

void awaitKeyToClose(std::string_view prompt) {
  // Shown as the device shows it, past the screen; the key that closes the window is the
  // system's, not the program's, and is not counted among the keys read.
  writeStandardOutput(prompt.data(), prompt.size());
  writeStandardOutput("\r\n", 2);
}

void takeConsoleDeviceChanges() {
  takeLateTerminalBackground();  // as on POSIX
}

void soundConsoleTone(int frequency, int milliseconds) {
  // As on a terminal: its bell at the pitch and length, and the length waited for on the
  // driven clock.
  TestPlatform& platform = testPlatform();
  platform.log.tones.emplace_back(frequency, milliseconds);
  platform.log.tonesAtMs.push_back(platform.clock.nowMs);
  ringTerminalBell(frequency, milliseconds);
}

void startConsole(ConsoleUse use) {
  if (consoleState.started) return;
  consoleState.started = true;
  textToErrors = false;
  reportToErrors = false;
  TestPlatform& platform = testPlatform();
  const ConsoleSetup& console = platform.console;
  if (use == ConsoleUse::textOnly) {
    // Plain text, as the real console writes --help and --version: no mode, no question.
    startTextOnlyConsole(console.characterSet);
    return;
  }
  if (console.terminal) {
    // A pseudo-terminal turns each line feed into CR LF, and its cursor stands where the
    // shell left it.
    VtermOptions terminal;
    terminal.rows = console.rows;
    terminal.columns = console.columns;
    terminal.lineFeedReturns = true;
    platform.terminal = std::make_unique<VtermTerminal>(terminal);
    for (int row = 1; row < console.startRow; ++row) platform.terminal->write("\n");
  }
  consoleState.characterSet = console.characterSet;
  const bool terminal = enterSequenceOutput(kOutputFd);
  int rows = 0;
  int columns = 0;
  readWindowSize(kOutputFd, rows, columns);
  startScreen(screen,
              {.output = terminal ? ScreenOutput::terminal : ScreenOutput::plain,
               .colors = console.colors,
               .linuxConsole = console.linuxConsole,
               .rows = rows,
               .columns = columns,
               .lineFeedReturns = terminal && lineFeedBecomesCrLf(kOutputFd),
               .characterSet = consoleState.characterSet},
              {bufferConsoleBytes, &consoleState.output});
  installSignalHandlers(kOutputFd, terminal && console.colors);
  if (terminal) enterRawMode(0);
  startKeyInput(terminal, 50, consoleState.characterSet);
  setConsoleEnd({flushConsole, stopConsole, writeStandardOutput, holdOwnWindow});
  // Keys sent as bytes come with the terminal's answers, the colour asked for as on POSIX.
  if (terminal) {
    startAtTerminalCursor(kOutputFd, platform.keys.sent && console.colors && !console.linuxConsole);
  }
  markConsoleFlushed();
}
