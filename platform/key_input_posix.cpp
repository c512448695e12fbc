// Reading keys. Bytes are read as they come (a read may hold several keys or half of one) and
// fed to the decoder one at a time, so the decoded keys never outgrow their small queue. After
// an Esc the decoder may be holding the start of a sequence: then the wait for more is only the
// Esc delay, and a pause ends it (a lone Esc is 27). For a second after the terminal was asked
// where its cursor stands, its answers may still come among the keys: what could be the start
// of one is then waited for until that second is over, so an answer in pieces is one answer.
#include "platform/key_input.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/terminal/key_codes.h"
#include "platform/terminal/line_ends.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal_answers.h"
#include "platform/terminal_modes.h"

namespace {

struct KeyInput {
  bool terminal;
  int escDelayMs;
  bool ended;  // read gave 0, or EIO after a hang-up
  LineEndFold lineEnds;
  bool scanCodeNext;  // from a file or a pipe: a NUL came, the next byte is its scan code
  TerminalInput buffer;
};

KeyInput input;
TerminalInput& buffer = input.buffer;

// The one clock of the key input.
long long monotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

enum class Readable { yes, timedOut, interrupted, failed };

// The one wait for input: until standard input is readable or `deadlineMs` has come (-1: no
// deadline). A signal ends the wait early.
Readable waitReadable(long long deadlineMs) {
  int timeoutMs = -1;
  if (deadlineMs >= 0) {
    const long long left = deadlineMs - monotonicMilliseconds();
    if (left <= 0) return Readable::timedOut;
    timeoutMs = static_cast<int>(left);
  }
  pollfd readable = {STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&readable, 1, timeoutMs);
  if (ready > 0) return Readable::yes;
  if (ready == 0) return Readable::timedOut;
  return errno == EINTR ? Readable::interrupted : Readable::failed;
}

// Reads what is there into the free room after the bytes not yet decoded (moved to the front
// first); the number of bytes read, 0 when none came (no room, a non-blocking input with
// nothing after all, the end), -1 when a signal came. The end of input and a hang-up mark the
// input ended.
int readMore() {
  const int room = makeRoom(buffer);
  if (room == 0) return 0;
  const ssize_t got =
      read(STDIN_FILENO, buffer.raw + buffer.rawEnd, static_cast<std::size_t>(room));
  if (got > 0) {
    buffer.rawEnd += static_cast<int>(got);
    return static_cast<int>(got);
  }
  if (got < 0 && errno == EINTR) return -1;
  if (got < 0 && errno == EAGAIN) return 0;
  input.ended = true;  // 0: end of input; EIO: the terminal hung up; anything else: no input
  return 0;
}

bool writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Past the answers' deadline nothing more is expected: what has the form of a report is a key
// again, and the end of the program waits for nothing.
void closeAnswerWindowWhenDue() {
  if (closeAnswerWindowWhenDue(buffer, monotonicMilliseconds())) noteAnswerOwed(false, 0);
}

void decodeOne(std::uint8_t byte) {
  closeAnswerWindowWhenDue();
  if (decodeOne(buffer, byte, monotonicMilliseconds())) noteAnswerOwed(false, 0);
}

}  // namespace

void startKeyInput(bool terminal, int escDelayMs, CharacterSet typed) {
  input = {};
  input.terminal = terminal;
  input.escDelayMs = escDelayMs;
  buffer.decoder.characterSet = typed;
}

bool queryCursorPosition(int outputFd, int timeoutMs, int& row, int& column,
                         TerminalBackground* background) {
  const std::string_view query = startQuestion(background != nullptr);
  if (background != nullptr) *background = TerminalBackground::unknown;
  if (!input.terminal) return false;
  // Owed from before the question goes out: a signal that comes the moment it is written still
  // finds the answer owed, and drops it rather than leave it for the shell.
  const long long queriedMs = monotonicMilliseconds();
  noteAnswerOwed(true, queriedMs + kAnswerDeadlineMs);
  if (!writeAll(outputFd, query.data(), query.size())) {
    noteAnswerOwed(false, 0);
    return false;
  }
  expectAnswers(buffer, queriedMs + kAnswerDeadlineMs);
  const long long deadline = queriedMs + timeoutMs;
  bool colorTaken = false;
  PositionReport report = {};
  // Everything read meanwhile stays in the raw buffer: keys typed before the report came.
  while (!input.ended && buffer.rawEnd < static_cast<int>(sizeof buffer.raw)) {
    const Readable readable = waitReadable(deadline);
    if (readable == Readable::interrupted) continue;
    if (readable != Readable::yes) break;
    if (readMore() <= 0) continue;
    if (takeStartAnswers(buffer, background, colorTaken, report)) break;
  }
  if (!endStartWait(buffer, background != nullptr, colorTaken, report, row, column)) return false;
  noteAnswerOwed(false, 0);
  return true;
}

bool takeLateBackground(TerminalBackground& background) {
  return takeKeptBackground(buffer, background);
}

void discardLateAnswers() {
  if (!input.terminal) return;
  const bool owed = buffer.decoder.positionReportOwed;
  while (buffer.decoder.positionReportOwed || keyDecoderAwaitsAnswer(buffer.decoder)) {
    if (buffer.rawStart < buffer.rawEnd) {
      decodeOne(buffer.raw[buffer.rawStart++]);
      continue;
    }
    closeAnswerWindowWhenDue();
    if (input.ended || !buffer.decoder.answersExpected) break;
    const Readable readable = waitReadable(buffer.answersDeadlineMs);
    if (readable == Readable::interrupted) continue;
    if (readable != Readable::yes) break;
    readMore();
  }
  // What came of an answer that did not come whole is not left for the shell either.
  if (owed) tcflush(STDIN_FILENO, TCIFLUSH);
  buffer.decoder.answersExpected = false;
  buffer.decoder.positionReportOwed = false;
  noteAnswerOwed(false, 0);
}

KeyWait waitForKey(std::uint8_t& key) {
  for (;;) {
    if (buffer.keyStart < buffer.keys.count) {
      key = buffer.keys.bytes[buffer.keyStart++];
      return KeyWait::key;
    }
    if (buffer.rawStart < buffer.rawEnd) {
      std::uint8_t byte = buffer.raw[buffer.rawStart++];
      if (!input.terminal) {
        if (input.scanCodeNext) {
          input.scanCodeNext = false;  // as it stands: a scan code is no line end
          key = byte;
          return KeyWait::key;
        }
        if (byte == kExtendedKey) {
          input.scanCodeNext = true;
          input.lineEnds = {};
          key = byte;
          return KeyWait::key;
        }
        if (!foldLineEnd(input.lineEnds, byte)) continue;
        key = byte;
        return KeyWait::key;
      }
      if (byte == kCtrlC) return KeyWait::breakKey;
      if (!foldLineEnd(input.lineEnds, byte)) continue;
      decodeOne(byte);
      continue;
    }
    const bool pending = input.terminal && keyDecoderPending(buffer.decoder);
    if (input.ended) {
      if (pending) {
        decodePause(buffer);
        continue;
      }
      input.scanCodeNext = false;
      key = kEsc;
      return KeyWait::key;
    }
    long long deadline = -1;
    if (pending) {
      closeAnswerWindowWhenDue();
      // The rest of an answer may come until its deadline; the rest of a key within the Esc
      // delay.
      deadline = keyDecoderAwaitsAnswer(buffer.decoder)
                     ? buffer.answersDeadlineMs
                     : monotonicMilliseconds() + input.escDelayMs;
    }
    const Readable readable = waitReadable(deadline);
    if (readable == Readable::interrupted) return KeyWait::interrupted;
    if (readable == Readable::failed) {
      input.ended = true;
      continue;
    }
    if (readable == Readable::timedOut) {
      closeAnswerWindowWhenDue();
      if (!keyDecoderAwaitsAnswer(buffer.decoder)) decodePause(buffer);
      continue;
    }
    const int before = buffer.rawEnd - buffer.rawStart;  // where the new bytes start once moved
    const int got = readMore();
    // As the terminal driver does with ISIG on, a break drops the keys that came with it,
    // those before it in the same read included: what was typed ahead is discarded.
    if (got > 0 && input.terminal &&
        std::memchr(buffer.raw + before, kCtrlC, static_cast<std::size_t>(got)) != nullptr) {
      return KeyWait::breakKey;
    }
    // The background colour, later than the start waited for: out of the keys, for the console
    // (which paints the PC's black behind the text when it says light).
    if (got > 0 && takeLateBackgroundAnswer(buffer)) return KeyWait::interrupted;
    if (got < 0) return KeyWait::interrupted;
  }
}

bool keyWaiting() {
  if (buffer.keyStart < buffer.keys.count || buffer.rawStart < buffer.rawEnd || input.ended) {
    return true;
  }
  pollfd readable = {STDIN_FILENO, POLLIN, 0};
  return poll(&readable, 1, 0) > 0;
}

bool breakKeyWaiting() {
  if (!input.terminal || input.ended) return false;
  pollfd readable = {STDIN_FILENO, POLLIN, 0};
  if (poll(&readable, 1, 0) <= 0) return false;
  const int before = buffer.rawEnd - buffer.rawStart;  // where the new bytes start once moved
  const int got = readMore();
  // A late colour answer among it is taken for the console here too: during a conversion no
  // key read comes to take it.
  if (got > 0) takeLateBackgroundAnswer(buffer);
  return got > 0 &&
         std::memchr(buffer.raw + before, kCtrlC, static_cast<std::size_t>(got)) != nullptr;
}

void discardTypeAhead() {
  if (input.terminal) tcflush(STDIN_FILENO, TCIFLUSH);
  dropTypedKeys(buffer);
  input.scanCodeNext = false;
  input.lineEnds = {};
}
