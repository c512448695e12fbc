// Reading keys. Bytes are read as they come (a read may hold several keys or half of one) and
// fed to the decoder one at a time, so the decoded keys never outgrow their small queue. After
// an Esc the decoder may be holding the start of a sequence: then the wait for more is only the
// Esc delay, and a pause ends it (a lone Esc is 27).
#include "platform/key_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/key_decoder.h"

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCtrlC = 3;

struct KeyInput {
  bool terminal;
  int escDelayMs;
  bool ended;                // read gave 0, or EIO after a hang-up
  bool afterCarriageReturn;  // the last byte taken was CR: an LF right after it is the same Enter
  std::uint8_t raw[256];     // read, not yet decoded
  int rawStart;
  int rawEnd;
  KeyBytes keys;  // decoded, not yet taken
  int keyStart;
  KeyDecoder decoder;
};

KeyInput input;

void takeDecoded(const KeyBytes& out) {
  input.keys = out;
  input.keyStart = 0;
}

void decodeOne(std::uint8_t byte) {
  KeyBytes out = {};
  decodeKeyByte(input.decoder, byte, out);
  takeDecoded(out);
}

// LF alone and CR LF are each one Enter. False: the byte is the LF of a CR LF, dropped.
bool foldLineEnd(std::uint8_t& byte) {
  const bool afterCarriageReturn = input.afterCarriageReturn;
  input.afterCarriageReturn = byte == kEnter;
  if (byte != kLineFeed) return true;
  byte = kEnter;
  return !afterCarriageReturn;
}

void decodePause() {
  KeyBytes out = {};
  decodeKeyPause(input.decoder, out);
  takeDecoded(out);
}

}  // namespace

void startKeyInput(bool terminal, int escDelayMs) {
  input = {};
  input.terminal = terminal;
  input.escDelayMs = escDelayMs;
}

void keepTypedBytes(const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count && input.rawEnd < static_cast<int>(sizeof input.raw); ++i) {
    input.raw[input.rawEnd++] = bytes[i];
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
      if (!foldLineEnd(byte)) continue;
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
  input.decoder = {};
  input.afterCarriageReturn = false;
}
