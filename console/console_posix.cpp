// The console on a terminal, or the plain text of its rows when standard output is a file, a
// pipe or a dumb terminal (TERM unset or "dumb"). The screen is not cleared: the console starts
// where the terminal's cursor stands, which it asks the terminal for. With SIGPIPE ignored a
// closed pipe is a failed write, never a signal. The break (Ctrl-C, SIGINT with ISIG kept on)
// and the window size (SIGWINCH) come as marks that the signal handlers set. Glyphs go out in
// the character set of the locale (LC_ALL, LC_CTYPE, LANG), and typed bytes are read in it.
//
// With standard output redirected and the keys from a terminal, the operator would answer
// questions they cannot see: the screen then goes to the controlling terminal (/dev/tty, as a
// password prompt does) and standard output still gets the plain text of the rows.
#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/console_device.h"
#include "console/key_input.h"
#include "console/terminal_answers.h"
#include "console/terminal_device.h"
#include "console/terminal_modes.h"
#include "process/clock.h"
#include "process/program_end.h"
#include "process/write_all.h"
#include "terminal/background_report.h"
#include "terminal/character_set.h"
#include "terminal/screen_model.h"

namespace {

constexpr int kInputFd = STDIN_FILENO;
constexpr int kDefaultEscDelayMs = 50;
constexpr int kLongestEscDelayMs = 10'000;

ScreenModel& screen = consoleState.screen;
bool outputIsTerminal = false;
bool inputIsTerminal = false;
// The screen's bytes go to standard output, or to the controlling terminal while standard
// output takes the log; logFd -1: no log.
int screenFd = STDOUT_FILENO;
int logFd = -1;
// Where the run-time stop's report goes: standard output, or standard error in a run whose
// standard output carries data.
int reportFd = STDOUT_FILENO;

bool descriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// A record file must never get the number of a standard descriptor, so a closed one is taken
// by /dev/null. Descriptors are handed out lowest first: checking 0, 1, 2 in order makes each
// open land on the one that was closed.
void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (descriptorOpen(fd)) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
    // Nothing written to a closed standard output can be seen: the first write fails.
    if (fd == STDOUT_FILENO) failConsoleOutput(EBADF);
  }
}

int escDelayMs() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscDelayMs;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0) return kDefaultEscDelayMs;
  return value > kLongestEscDelayMs ? kLongestEscDelayMs : static_cast<int>(value);
}

// The set of the locale for character types, as the environment names it.
CharacterSet localeCharacterSet() {
  // Only LC_CTYPE: numbers and messages stay as the C locale has them.
  if (std::setlocale(LC_CTYPE, "") != nullptr) return characterSetNamed(nl_langinfo(CODESET));
  return characterSetOfLocaleNamed(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                   std::getenv("LANG"));
}

// Standard output is redirected and the keys come from a terminal: the screen goes to that
// terminal, the controlling one, and standard output (as it is, a failure noted included) takes
// the log. Without a controlling terminal, or one other than the keys', nothing changes.
void showScreenOnControllingTerminal() {
  if (tcgetsid(kInputFd) != getsid(0)) return;
  const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return;
  consoleState.log = consoleState.output;
  consoleState.output = {};
  consoleState.hasLog = true;
  logFd = STDOUT_FILENO;
  screenFd = terminal;
}

}  // namespace

int writeConsoleDevice(const char* bytes, std::size_t length) {
  return writeAll(screenFd, bytes, length);
}

int writeConsoleLog(const char* bytes, std::size_t length) {
  return writeAll(logFd, bytes, length);
}

void chooseConsoleDeviceStream(ConsoleStream stream) {
  screenFd = stream == ConsoleStream::errors ? STDERR_FILENO : STDOUT_FILENO;
  if (stream == ConsoleStream::errors) reportFd = STDERR_FILENO;
}

// A terminal's window belongs to its shell, which stays when the program ends.
bool consoleWindowIsOnlyOurs() { return false; }

void awaitKeyToClose(std::string_view) {}

void writeStandardOutput(const char* text, std::size_t length) {
  const int ignored = writeAll(reportFd, text, length);
  (void)ignored;
  // The operator at the terminal sees the report too, when standard output took the log.
  if (logFd >= 0) {
    const int alsoIgnored = writeAll(screenFd, text, length);
    (void)alsoIgnored;
  }
}

void takeConsoleDeviceChanges() {
  takeLateTerminalBackground();
  const bool resized = takeResizeMark();
  // The SIGTSTP handler reset the colours and showed the cursor, and the terminal served others
  // meanwhile (the shell's messages, the command that continued the program).
  const bool continued = takeContinueMark();
  if (!outputIsTerminal || (!resized && !continued)) return;
  int rows = 0;
  int columns = 0;
  readWindowSize(screenFd, rows, columns);
  // What is on its way still goes out; then the terminal says where its cursor stands now (a
  // shorter window pushes the rows above it into the scrollback, a narrower one may re-wrap
  // them). Asked only in the foreground: a background job that reads the terminal is stopped.
  flushConsoleOutput();
  int row = 0;
  int column = 0;
  if (inputIsTerminal && !consoleState.output.broken && tcgetpgrp(kInputFd) == getpgrp() &&
      !queryCursorPosition(screenFd, kPositionTimeoutMs, row, column)) {
    row = 0;
  }
  retakeTerminal(screen, continued ? TerminalChange::continued : TerminalChange::resized, rows,
                 columns, row, column);
}

void soundConsoleTone(int frequency, int milliseconds) {
  ringTerminalBell(frequency, milliseconds);
}

void startConsole(ConsoleUse use) {
  if (consoleState.started) return;
  consoleState.started = true;
  openClosedStandardDescriptors();
  if (use == ConsoleUse::textOnly) {
    // Plain text on standard output, in the locale's character set; a closed pipe ends the
    // program as it ends any filter.
    startTextOnlyConsole(localeCharacterSet());
    return;
  }

  const char* term = std::getenv("TERM");
  const bool knownTerminal = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  inputIsTerminal = isatty(kInputFd);
  if (inputIsTerminal && !isatty(STDOUT_FILENO)) showScreenOnControllingTerminal();
  outputIsTerminal = knownTerminal && enterSequenceOutput(screenFd);
  const char* noColor = std::getenv("NO_COLOR");
  const bool colors = noColor == nullptr || *noColor == '\0';
  const bool linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0;
  consoleState.characterSet = localeCharacterSet();

  int rows = 0;
  int columns = 0;
  if (isatty(screenFd)) readWindowSize(screenFd, rows, columns);
  startScreen(screen,
              {.output = outputIsTerminal ? ScreenOutput::terminal : ScreenOutput::plain,
               .colors = colors,
               .linuxConsole = linuxConsole,
               .rows = rows,
               .columns = columns,
               .lineFeedReturns = outputIsTerminal && lineFeedBecomesCrLf(screenFd),
               .characterSet = consoleState.characterSet},
              {bufferConsoleBytes, &consoleState.output},
              consoleState.hasLog ? ByteSink{bufferConsoleBytes, &consoleState.log} : ByteSink{});

  installSignalHandlers(screenFd, outputIsTerminal && colors);
  if (inputIsTerminal) enterRawMode(kInputFd);
  startKeyInput(inputIsTerminal, escDelayMs(), consoleState.characterSet);
  std::atexit(stopConsole);
  setConsoleEnd({flushConsole, stopConsole, writeStandardOutput, holdOwnWindow});

  if (outputIsTerminal && inputIsTerminal && !consoleState.output.broken) {
    // The background colour only matters with colours; the Linux console, black by
    // construction, would not answer the question.
    startAtTerminalCursor(screenFd, colors && !linuxConsole);
  } else if (outputIsTerminal) {
    // No one to answer: the row is a guess, but the column can be made true.
    putScreenByte(screen, '\r');
  }
  markConsoleFlushed();
}
