// The console on standard input and output. A terminal gets cursor moves, colours and code
// page 437 glyphs; a file, a pipe or a dumb terminal (TERM unset or "dumb") gets the plain
// text of the rows. The screen is not cleared: the console starts where the terminal's cursor
// stands.
//
// Output is buffered and goes out before every key read, every tone, at the end, when the
// buffer is full, and when more than 30 ms have passed since the last time, so a long
// conversion still shows its progress. A failed write stops the program through the run-time
// stop with the location of the console call that met it. With SIGPIPE ignored a closed pipe
// is such a failure too, never a signal.
//
// The break (Ctrl-C, SIGINT with ISIG kept on) can come at any moment; its handler only sets a
// mark, which is acted on at the next key read or right after the next console call.
#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/error_codes.h"
#include "platform/key_input.h"
#include "platform/program_end.h"
#include "platform/screen_model.h"
#include "platform/terminal_modes.h"

namespace {

constexpr int kOutputFd = STDOUT_FILENO;
constexpr int kInputFd = STDIN_FILENO;
constexpr long long kFlushIntervalNs = 30'000'000;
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
  char bytes[4096];
  std::size_t length;
  int error;    // errno of the failed write, 0 while output works
  bool broken;  // a write failed: later output is dropped
  long long lastFlushNs;
};

ScreenModel screen;
Output output;
bool started = false;
bool stopped = false;
bool outputIsTerminal = false;
bool handlingBreak = false;

long long monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// 0, or the errno of the write that failed.
int writeAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(kOutputFd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Standard output shared with a program that made it non-blocking: wait for room.
        pollfd writable = {kOutputFd, POLLOUT, 0};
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

void failOutput(int error) {
  output.error = error;
  output.broken = true;
  output.length = 0;
}

void flushOutput() {
  output.lastFlushNs = monotonicNs();
  if (output.broken || output.length == 0) {
    output.length = 0;
    return;
  }
  const int error = writeAll(output.bytes, output.length);
  output.length = 0;
  if (error != 0) failOutput(error);
}

void writeToOutput(void*, const char* bytes, std::size_t length) {
  if (output.broken) return;
  if (output.length + length > sizeof output.bytes) flushOutput();
  if (output.broken) return;
  if (length > sizeof output.bytes) {
    const int error = writeAll(bytes, length);
    if (error != 0) failOutput(error);
    return;
  }
  std::memcpy(output.bytes + output.length, bytes, length);
  output.length += length;
}

void stopOnOutputFailure(const std::source_location& where) {
  if (output.error != 0) runTimeStop(errorCodeFor(output.error), where);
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
    if (readWindowSize(kOutputFd, rows, columns)) setScreenSize(screen, rows, columns);
  }
  // The SIGTSTP handler reset the colours, and the terminal served others meanwhile.
  if (takeContinueMark()) forgetSentAttribute(screen);
}

// After a cursor move or a write: a failed write stops the program, and output pending for
// too long goes out, so a long conversion still shows its progress.
void afterScreenChange(const std::source_location& where) {
  stopOnOutputFailure(where);
  if (output.length > 0 && monotonicNs() - output.lastFlushNs > kFlushIntervalNs) {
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
    if (fd == kOutputFd) failOutput(EBADF);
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

void sleepMilliseconds(int milliseconds) {
  timespec left = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

void startConsole() {
  if (started) return;
  started = true;
  openClosedStandardDescriptors();

  const char* term = std::getenv("TERM");
  const bool knownTerminal = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  outputIsTerminal = knownTerminal && isatty(kOutputFd);
  const bool inputIsTerminal = isatty(kInputFd);
  const char* noColor = std::getenv("NO_COLOR");
  const bool colors = noColor == nullptr || *noColor == '\0';

  int rows = 0;
  int columns = 0;
  if (isatty(kOutputFd)) readWindowSize(kOutputFd, rows, columns);
  startScreen(screen,
              {.output = outputIsTerminal ? ScreenOutput::terminal : ScreenOutput::plain,
               .colors = colors,
               .linuxConsole = term != nullptr && std::strcmp(term, "linux") == 0,
               .rows = rows,
               .columns = columns},
              {writeToOutput, nullptr});

  installSignalHandlers(kOutputFd, outputIsTerminal && colors);
  if (inputIsTerminal) enterRawMode(kInputFd);
  startKeyInput(inputIsTerminal, escDelayMs());
  std::atexit(stopConsole);

  if (outputIsTerminal && inputIsTerminal && !output.broken) {
    int row = 0;
    int column = 0;
    if (queryCursorPosition(kOutputFd, kPositionTimeoutMs, row, column)) {
      setScreenCursor(screen, row, column);
    } else {
      // No answer: the bottom row is as good a guess as any, but the column can be made true.
      putScreenByte(screen, '\r');
    }
  } else if (outputIsTerminal) {
    putScreenByte(screen, '\r');
  }
  output.lastFlushNs = monotonicNs();
}

int flushConsole() {
  if (!started || stopped) return 0;
  showRowInProgress(screen);
  flushOutput();
  return output.error;
}

void stopConsole() {
  if (!started || stopped) return;
  stopped = true;
  showRowInProgress(screen);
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
  showRowInProgress(screen);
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
  showRowInProgress(screen);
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
  flushOutput();
  stopOnOutputFailure(where);
  if (milliseconds > 0) sleepMilliseconds(milliseconds);
  if (audible) resetBellTone(screen);
  afterOutput(where);
}
