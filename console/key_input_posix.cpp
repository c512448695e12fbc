// Reading keys from standard input: the waits are the shared key reader's (key_reader.h); this
// file gives it standard input as its source, polled with the program's clock, and asks the
// terminal its questions. For a second after the terminal was asked where its cursor stands,
// its answers may still come among the keys: what could be the start of one is then waited for
// until that second is over, so an answer in pieces is one answer.
#include "console/key_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console/terminal_answers.h"
#include "console/terminal_modes.h"
#include "process/clock.h"
#include "process/write_all.h"
#include "terminal/key_reader.h"
#include "terminal/terminal_input.h"

namespace {

KeyReader reader;

// The one wait for input: until standard input is readable or `deadlineMs` has come, then one
// read. A signal ends the wait early.
int readStandardInput(std::uint8_t* into, int room, long long deadlineMs) {
  int timeoutMs = -1;
  if (deadlineMs != kNoDeadline) {
    const long long left = deadlineMs - monotonicMilliseconds();
    timeoutMs = left > 0 ? static_cast<int>(left) : 0;
  }
  pollfd readable = {STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&readable, 1, timeoutMs);
  if (ready == 0) return kReadTimedOut;
  if (ready < 0) return errno == EINTR ? kReadInterrupted : kReadEnded;
  const ssize_t got = read(STDIN_FILENO, into, static_cast<std::size_t>(room));
  if (got > 0) return static_cast<int>(got);
  if (got < 0 && errno == EINTR) return kReadInterrupted;
  if (got < 0 && errno == EAGAIN) return kReadTimedOut;
  return kReadEnded;  // 0: end of input; EIO: the terminal hung up; anything else: no input
}

constexpr KeySource kStandardInput = {readStandardInput, monotonicMilliseconds, noteAnswerOwed};

}  // namespace

void startKeyInput(bool terminal, int escDelayMs, CharacterSet typed) {
  startKeyReader(reader, terminal, escDelayMs, typed);
}

bool queryCursorPosition(int outputFd, int timeoutMs, int& row, int& column,
                         TerminalBackground* background) {
  const std::string_view query = startQuestion(background != nullptr);
  if (background != nullptr) *background = TerminalBackground::unknown;
  if (!reader.terminal) return false;
  // Owed from before the question goes out: a signal that ends the process right after it
  // still waits for the answer, which would otherwise reach the shell.
  const long long queriedMs = monotonicMilliseconds();
  noteAnswerOwed(true, queriedMs + kAnswerDeadlineMs);
  if (writeAll(outputFd, query.data(), query.size()) != 0) {
    noteAnswerOwed(false, 0);
    return false;
  }
  return waitForStartAnswers(reader, kStandardInput, queriedMs, timeoutMs,
                             queriedMs + kAnswerDeadlineMs, row, column, background);
}

bool takeLateBackground(TerminalBackground& background) {
  return takeKeptBackground(reader.buffer, background);
}

void discardLateAnswers() {
  // What came of an answer that did not come whole is not left for the shell either.
  if (dropLateAnswers(reader, kStandardInput)) tcflush(STDIN_FILENO, TCIFLUSH);
}

KeyWait waitForKey(std::uint8_t& key) { return nextKey(reader, kStandardInput, key); }

bool keyWaiting() {
  if (keysHeld(reader)) return true;
  pollfd readable = {STDIN_FILENO, POLLIN, 0};
  return poll(&readable, 1, 0) > 0;
}

bool breakKeyWaiting() { return breakKeyAmongWaiting(reader, kStandardInput); }

void discardTypeAhead() {
  if (reader.terminal) tcflush(STDIN_FILENO, TCIFLUSH);
  dropTypeAhead(reader);
}

bool keysFromKeyboard() { return ::isatty(STDIN_FILENO) != 0; }
