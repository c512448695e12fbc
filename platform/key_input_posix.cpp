// Reading keys. Bytes are read as they come (a read may hold several keys or half of one) and
// fed to the decoder one at a time, so the decoded keys never outgrow their small queue. After
// an Esc the decoder may be holding the start of a sequence: then the wait for more is only the
// Esc delay, and a pause ends it (a lone Esc is 27).
#include "platform/key_input.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/terminal/background_report.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/line_ends.h"
#include "platform/terminal/position_report.h"

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kCtrlC = 3;

struct KeyInput {
  bool terminal;
  int escDelayMs;
  bool ended;  // read gave 0, or EIO after a hang-up
  LineEndFold lineEnds;
  std::uint8_t raw[256];  // read, not yet decoded
  int rawStart;
  int rawEnd;
  KeyBytes keys;  // decoded, not yet taken
  int keyStart;
  KeyDecoder decoder;
  long long queriedMs;  // when the cursor position was asked for
};

KeyInput input;

long long monotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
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

void takeDecoded(const KeyBytes& out) {
  input.keys = out;
  input.keyStart = 0;
}

void decodeOne(std::uint8_t byte) {
  KeyBytes out = {};
  decodeKeyByte(input.decoder, byte, out);
  takeDecoded(out);
}

void decodePause() {
  KeyBytes out = {};
  decodeKeyPause(input.decoder, out);
  takeDecoded(out);
}

// Takes `length` bytes at `start` out of what was read; the keys around them stay in order.
void takeOutOfRaw(int start, int length) {
  for (int i = start + length; i < input.rawEnd; ++i) input.raw[i - length] = input.raw[i];
  input.rawEnd -= length;
}

}  // namespace

void startKeyInput(bool terminal, int escDelayMs, CharacterSet typed) {
  input = {};
  input.terminal = terminal;
  input.escDelayMs = escDelayMs;
  input.decoder.characterSet = typed;
}

bool queryCursorPosition(int outputFd, int timeoutMs, int& row, int& column,
                         TerminalBackground* background) {
  // The colour first: a terminal answers in order, so the position report ends the wait either
  // way, and a terminal that does not know the question answers only the position.
  const std::string_view query = background != nullptr ? "\x1b]11;?\x1b\\\x1b[6n" : "\x1b[6n";
  if (background != nullptr) *background = TerminalBackground::unknown;
  if (!input.terminal || !writeAll(outputFd, query.data(), query.size())) return false;
  input.queriedMs = monotonicMilliseconds();
  const long long deadline = input.queriedMs + timeoutMs;
  bool colorTaken = false;
  PositionReport report = {};
  // Everything read meanwhile stays in the raw buffer: keys typed before the report came.
  while (input.rawEnd < static_cast<int>(sizeof input.raw)) {
    const long long left = deadline - monotonicMilliseconds();
    if (left <= 0) break;
    pollfd readable = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t got = read(STDIN_FILENO, input.raw + input.rawEnd,
                             sizeof input.raw - static_cast<std::size_t>(input.rawEnd));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;  // end of input or a hang-up: the key reads meet it again
    input.rawEnd += static_cast<int>(got);
    if (background != nullptr && !colorTaken) {
      const BackgroundReport color = findBackgroundReport(input.raw, input.rawEnd);
      if (color.found) {
        *background = color.background;
        colorTaken = true;
        takeOutOfRaw(color.start, color.length);
      }
    }
    report = findPositionReport(input.raw, input.rawEnd);
    if (report.found) break;
  }
  if (!report.found) {
    input.decoder.positionReportOwed = true;
    input.decoder.backgroundReportOwed = background != nullptr && !colorTaken;
    return false;
  }
  takeOutOfRaw(report.start, report.length);
  row = report.row;
  column = report.column;
  return true;
}

void discardLatePositionReport(int untilMs) {
  if (!input.terminal || input.ended) return;
  const long long deadline = input.queriedMs + untilMs;
  KeyBytes dropped = {};
  while (input.decoder.positionReportOwed) {
    if (input.rawStart < input.rawEnd) {
      dropped.count = 0;
      decodeKeyByte(input.decoder, input.raw[input.rawStart++], dropped);
      continue;
    }
    const long long left = deadline - monotonicMilliseconds();
    if (left <= 0) return;
    pollfd readable = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    const ssize_t got = read(STDIN_FILENO, input.raw, sizeof input.raw);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;
    input.rawStart = 0;
    input.rawEnd = static_cast<int>(got);
  }
}

KeyWait waitForKey(std::uint8_t& key) {
  for (;;) {
    if (input.keyStart < input.keys.count) {
      key = input.keys.bytes[input.keyStart++];
      return KeyWait::key;
    }
    if (input.rawStart < input.rawEnd) {
      std::uint8_t byte = input.raw[input.rawStart++];
      if (input.terminal && byte == kCtrlC) return KeyWait::breakKey;
      if (!foldLineEnd(input.lineEnds, byte)) continue;
      if (!input.terminal) {
        key = byte;
        return KeyWait::key;
      }
      decodeOne(byte);
      continue;
    }
    const bool pending = input.terminal && keyDecoderPending(input.decoder);
    if (input.ended) {
      if (pending) {
        decodePause();
        continue;
      }
      key = kEsc;
      return KeyWait::key;
    }
    pollfd readable = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&readable, 1, pending ? input.escDelayMs : -1);
    if (ready < 0) {
      if (errno == EINTR) return KeyWait::interrupted;
      input.ended = true;
      continue;
    }
    if (ready == 0) {
      decodePause();
      continue;
    }
    const ssize_t got = read(STDIN_FILENO, input.raw, sizeof input.raw);
    if (got > 0) {
      input.rawStart = 0;
      input.rawEnd = static_cast<int>(got);
      // As the terminal driver does with ISIG on, a break drops the keys that came with it,
      // those before it in the same read included: what was typed ahead is discarded.
      if (input.terminal && std::memchr(input.raw, kCtrlC, static_cast<std::size_t>(got))) {
        return KeyWait::breakKey;
      }
    } else if (got < 0 && errno == EINTR) {
      return KeyWait::interrupted;
    } else if (got < 0 && errno == EAGAIN) {
      // A non-blocking input with nothing after all: poll again.
    } else {
      input.ended = true;  // 0: end of input; EIO: the terminal hung up; anything else: no input
    }
  }
}

void discardTypeAhead() {
  if (input.terminal) tcflush(STDIN_FILENO, TCIFLUSH);
  input.rawStart = input.rawEnd = 0;
  input.keys = {};
  input.keyStart = 0;
  // Answers still owed stay owed: they may yet come, and must not be taken as keys.
  const KeyDecoder before = input.decoder;
  input.decoder = {};
  input.decoder.positionReportOwed = before.positionReportOwed;
  input.decoder.backgroundReportOwed = before.backgroundReportOwed;
  input.decoder.characterSet = before.characterSet;
  input.lineEnds = {};
}
