// The console on standard input and output. A terminal gets cursor moves, colours and code
// page 437 glyphs; a file, a pipe or a dumb terminal (TERM unset or "dumb") gets the plain
// text of the rows. The screen is not cleared: the console starts where the terminal's cursor
// stands. Glyphs go out in the character set of the locale (LC_ALL, LC_CTYPE, LANG), and typed
// bytes are read in it.
//
// With standard output redirected and the keys from a terminal, the operator would answer
// questions they cannot see: the screen then goes to the controlling terminal (/dev/tty, as a
// password prompt does) and standard output still gets the plain text of the rows.
//
// Output is buffered and goes out before every key read, every tone, at the end, when the
// buffer is full, and when a thirtieth of a second has passed since the last time. A terminal
// then gets only the cells that changed, so a long conversion shows its progress at a pace
// that a slow link keeps up with. A failed write stops the program through the run-time
// stop with the location of the console call that met it. With SIGPIPE ignored a closed pipe
// is such a failure too, never a signal.
//
// The break (Ctrl-C, SIGINT with ISIG kept on) can come at any moment; its handler only sets a
// mark, which is acted on at the next key read or right after the next console call.
#include "platform/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/background_report.h"
#include "platform/character_set.h"
#include "platform/error_codes.h"
#include "platform/key_input.h"
#include "platform/program_end.h"
#include "platform/screen_model.h"
#include "platform/terminal_modes.h"

namespace {

constexpr int kInputFd = STDIN_FILENO;
constexpr long long kFlushIntervalNs = 1'000'000'000 / 30;
constexpr int kPositionTimeoutMs = 250;
// A position report later than this after the question (a very slow link, or a terminal that
// never answers) is given up at the end; until then the end waits for it, so that it never
// lands in the shell.
constexpr int kLatePositionReportMs = 1000;
constexpr int kDefaultEscDelayMs = 50;
constexpr int kLongestEscDelayMs = 10'000;
// At 18 Hz and below the PC timer's divisor no longer fits its 16 bits: no sound.
constexpr int kLowestAudibleHertz = 19;

struct Output {
  int fd;
  char bytes[4096];
  std::size_t length;
  int error;    // errno of the failed write, 0 while output works
  bool broken;  // a write failed: later output is dropped
  long long lastFlushNs;
};

ScreenModel screen;
// The screen's bytes: to standard output, or to the controlling terminal while standard output
// takes the log.
Output output;
// The plain text of the rows on standard output beside the screen on the controlling terminal;
// fd -1: none.
Output logOutput;
bool started = false;
bool stopped = false;
bool outputIsTerminal = false;
bool handlingBreak = false;
CharacterSet characterSet = CharacterSet::utf8;  // of the locale, once the console started

long long monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// 0, or the errno of the write that failed.
int writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Standard output shared with a program that made it non-blocking: wait for room.
        pollfd writable = {fd, POLLOUT, 0};
        poll(&writable, 1, -1);
        continue;
      }
      return errno;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

void failOutput(Output& out, int error) {
  out.error = error;
  out.broken = true;
  out.length = 0;
}

void flushBuffer(Output& out) {
  if (out.broken || out.length == 0) {
    out.length = 0;
    return;
  }
  const int error = writeAll(out.fd, out.bytes, out.length);
  out.length = 0;
  if (error != 0) failOutput(out, error);
}

void flushOutput() {
  output.lastFlushNs = monotonicNs();
  flushBuffer(output);
  if (logOutput.fd >= 0) flushBuffer(logOutput);
}

void writeToOutput(void* context, const char* bytes, std::size_t length) {
  Output& out = *static_cast<Output*>(context);
  if (out.broken) return;
  if (out.length + length > sizeof out.bytes) flushBuffer(out);
  if (out.broken) return;
  if (length > sizeof out.bytes) {
    const int error = writeAll(out.fd, bytes, length);
    if (error != 0) failOutput(out, error);
    return;
  }
  std::memcpy(out.bytes + out.length, bytes, length);
  out.length += length;
}

// The errno of the first failed write of the screen or the log, 0 while both work.
int outputError() { return output.error != 0 ? output.error : logOutput.error; }

void stopOnOutputFailure(const std::source_location& where) {
  if (outputError() != 0) runTimeStop(errorCodeFor(outputError()), where);
}

void actOnBreak() {
  handlingBreak = true;
  discardTypeAhead();
  putScreenText(screen, "^C\r\n");
  endProgram(kBreak);
}

void checkBreak() {
  if (!handlingBreak && takeBreakMark()) actOnBreak();
}

void ensureStarted() {
  if (!started) startConsole();
}

// What the signals noted since the last call.
void beforeOutput() {
  ensureStarted();
  if (takeResizeMark() && outputIsTerminal) {
    int rows = 0;
    int columns = 0;
    if (readWindowSize(output.fd, rows, columns)) setScreenSize(screen, rows, columns);
  }
  // The SIGTSTP handler reset the colours, and the terminal served others meanwhile.
  if (takeContinueMark()) forgetSentAttribute(screen);
}

// After a cursor move or a write: a failed write stops the program, and output pending for
// too long goes out, so a long conversion still shows its progress.
void afterScreenChange(const std::source_location& where) {
  stopOnOutputFailure(where);
  if (monotonicNs() - output.lastFlushNs > kFlushIntervalNs) {
    updateTerminal(screen);
    flushOutput();
    stopOnOutputFailure(where);
  }
}

// A break is taken right after a write of text, so "^C" follows what was written last.
void afterOutput(const std::source_location& where) {
  afterScreenChange(where);
  checkBreak();
}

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
    if (fd == STDOUT_FILENO) failOutput(output, EBADF);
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
  logOutput = output;
  output = {};
  output.fd = terminal;
}

void sleepMilliseconds(int milliseconds) {
  timespec left = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

void startConsole() {
  if (started) return;
  started = true;
  output.fd = STDOUT_FILENO;
  logOutput.fd = -1;
  openClosedStandardDescriptors();

  const char* term = std::getenv("TERM");
  const bool knownTerminal = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  const bool inputIsTerminal = isatty(kInputFd);
  if (inputIsTerminal && !isatty(STDOUT_FILENO)) showScreenOnControllingTerminal();
  outputIsTerminal = knownTerminal && isatty(output.fd);
  const char* noColor = std::getenv("NO_COLOR");
  const bool colors = noColor == nullptr || *noColor == '\0';
  const bool linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0;
  characterSet = localeCharacterSet();

  int rows = 0;
  int columns = 0;
  if (isatty(output.fd)) readWindowSize(output.fd, rows, columns);
  startScreen(screen,
              {.output = outputIsTerminal ? ScreenOutput::terminal : ScreenOutput::plain,
               .colors = colors,
               .linuxConsole = linuxConsole,
               .rows = rows,
               .columns = columns,
               .lineFeedReturns = outputIsTerminal && lineFeedBecomesCrLf(output.fd),
               .characterSet = characterSet},
              {writeToOutput, &output},
              logOutput.fd >= 0 ? ByteSink{writeToOutput, &logOutput} : ByteSink{});

  installSignalHandlers(output.fd, outputIsTerminal && colors);
  if (inputIsTerminal) enterRawMode(kInputFd);
  startKeyInput(inputIsTerminal, escDelayMs(), characterSet);
  std::atexit(stopConsole);

  if (outputIsTerminal && inputIsTerminal && !output.broken) {
    int row = 0;
    int column = 0;
    // The background colour only matters with colours; the Linux console, black by
    // construction, would not answer the question.
    TerminalBackground background = TerminalBackground::unknown;
    TerminalBackground* asked = colors && !linuxConsole ? &background : nullptr;
    if (queryCursorPosition(output.fd, kPositionTimeoutMs, row, column, asked)) {
      setScreenCursor(screen, row, column);
    } else {
      // No answer: the bottom row is as good a guess as any, but the column can be made true.
      putScreenByte(screen, '\r');
    }
    setLightTerminalBackground(screen, background == TerminalBackground::light);
  } else if (outputIsTerminal) {
    putScreenByte(screen, '\r');
  }
  output.lastFlushNs = monotonicNs();
}

int flushConsole() {
  if (!started || stopped) return 0;
  showPendingScreen(screen);
  flushOutput();
  return outputError();
}

void stopConsole() {
  if (!started || stopped) return;
  stopped = true;
  showPendingScreen(screen);
  resetScreenColors(screen);
  flushOutput();                                     // once: a failure here has nowhere to go
  discardLatePositionReport(kLatePositionReportMs);  // still in raw mode: nothing is echoed
  restoreTerminal();
}

void setTextColor(int color, std::source_location) {
  beforeOutput();
  setScreenColor(screen, color);  // sends nothing yet: the colour goes out with the next glyph
}

void writeText(std::string_view text, std::source_location where) {
  beforeOutput();
  putScreenText(screen, text);
  afterOutput(where);
}

void writeLine(std::source_location where) {
  beforeOutput();
  putScreenText(screen, "\r\n");
  afterOutput(where);
}

void showPendingOutput(std::source_location where) {
  beforeOutput();
  showPendingScreen(screen);
  flushOutput();
  stopOnOutputFailure(where);
  checkBreak();
}

void writeNumber(std::int32_t value, int width, std::source_location where) {
  beforeOutput();
  putScreenNumber(screen, value, width);
  afterOutput(where);
}

std::uint8_t readKey(std::source_location where) {
  beforeOutput();
  checkBreak();
  showPendingScreen(screen);
  flushOutput();
  stopOnOutputFailure(where);
  for (;;) {
    checkBreak();
    std::uint8_t key = 0;
    const KeyWait wait = waitForKey(key);
    if (wait == KeyWait::breakKey) actOnBreak();
    if (wait != KeyWait::key) continue;
    // A break typed before this key was signalled before the key could be read: the break
    // comes first, and the key is dropped with the rest of what was typed after it.
    checkBreak();
    return key;
  }
}

std::string shownText(std::string_view text) { return cp437FromTextIn(characterSet, text); }

bool namesConsoleFile(std::string_view path) {
  struct stat named {};
  if (stat(std::string(path).c_str(), &named) != 0) return false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && stream.st_dev == named.st_dev && stream.st_ino == named.st_ino) {
      return true;
    }
  }
  return false;
}

int cursorRow() {
  ensureStarted();
  return screen.row;
}

int cursorColumn() {
  ensureStarted();
  return screen.column;
}

void moveCursor(int column, int row, std::source_location where) {
  beforeOutput();
  moveScreenCursor(screen, column, row);
  afterScreenChange(where);
}

void playTone(int frequency, int milliseconds, std::source_location where) {
  beforeOutput();
  const bool audible = frequency >= kLowestAudibleHertz;
  if (audible) {
    setBellTone(screen, frequency, milliseconds);
    ringBell(screen);
  }
  updateTerminal(screen);
  flushOutput();
  stopOnOutputFailure(where);
  if (milliseconds > 0) sleepMilliseconds(milliseconds);
  if (audible) resetBellTone(screen);
  afterOutput(where);
}

void showOnConsoleTerminal(std::string_view text) {
  if (started && logOutput.fd >= 0) writeAll(output.fd, text.data(), text.size());
}
