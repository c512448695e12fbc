// The console on a terminal, or the plain text of its rows when standard output is a file, a
// pipe or a dumb terminal (TERM unset or "dumb"). The screen is not cleared: the console starts
// where the terminal's cursor stands, which it asks the terminal for. With SIGPIPE ignored a
// closed pipe is a failed write, never a signal. The break (Ctrl-C, SIGINT with ISIG kept on)
// and the window size (SIGWINCH) come as marks that the signal handlers set.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/console_device.h"
#include "platform/key_input.h"
#include "platform/program_end.h"
#include "platform/screen_model.h"
#include "platform/terminal_modes.h"

namespace {

constexpr int kOutputFd = STDOUT_FILENO;
constexpr int kInputFd = STDIN_FILENO;
constexpr int kPositionTimeoutMs = 250;
// A position report later than this after the question (a very slow link, or a terminal that
// never answers) is given up at the end; until then the end waits for it, so that it never
// lands in the shell.
constexpr int kLatePositionReportMs = 1000;
constexpr int kDefaultEscDelayMs = 50;
constexpr int kLongestEscDelayMs = 10'000;

ScreenModel& screen = consoleState.screen;
bool outputIsTerminal = false;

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
    if (fd == kOutputFd) failConsoleOutput(EBADF);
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

}  // namespace

int writeConsoleDevice(const char* bytes, std::size_t length) { return writeAll(bytes, length); }

void writeStandardOutput(const char* text, std::size_t length) {
  const int ignored = writeAll(text, length);
  (void)ignored;
}

void takeConsoleDeviceChanges() {
  if (takeResizeMark() && outputIsTerminal) {
    int rows = 0;
    int columns = 0;
    if (readWindowSize(kOutputFd, rows, columns)) setScreenSize(screen, rows, columns);
  }
  // The SIGTSTP handler reset the colours, and the terminal served others meanwhile.
  if (takeContinueMark()) forgetSentAttribute(screen);
}

void soundConsoleTone(int frequency, int milliseconds) {
  // A terminal has no speaker of its own: its bell, at the pitch and length where the Linux
  // console takes them.
  setBellTone(screen, frequency, milliseconds);
  ringBell(screen);
  flushConsoleOutput();
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  resetBellTone(screen);
}

void startConsole() {
  if (consoleState.started) return;
  consoleState.started = true;
  openClosedStandardDescriptors();

  const char* term = std::getenv("TERM");
  const bool knownTerminal = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  outputIsTerminal = knownTerminal && enterSequenceOutput(kOutputFd);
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
              {bufferConsoleBytes, nullptr});

  installSignalHandlers(kOutputFd, outputIsTerminal && colors);
  if (inputIsTerminal) enterRawMode(kInputFd);
  startKeyInput(inputIsTerminal, escDelayMs());
  std::atexit(stopConsole);
  setConsoleEnd({flushConsole, stopConsole, writeStandardOutput});

  if (outputIsTerminal && inputIsTerminal && !consoleState.output.broken) {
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
  markConsoleFlushed();
}

void stopConsole() {
  if (!consoleState.started || consoleState.stopped) return;
  consoleState.stopped = true;
  showRowInProgress(screen);
  resetScreenColors(screen);
  flushConsoleOutput();                              // once: a failure here has nowhere to go
  discardLatePositionReport(kLatePositionReportMs);  // still in raw mode: nothing is echoed
  restoreTerminal();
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
