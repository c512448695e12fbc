// Reading keys from the page's terminal. It sends what a terminal sends (UTF-8, escape
// sequences, CR for Enter), so the bytes go through the same key decoder as on a POSIX
// terminal, one at a time; after an Esc the wait for the rest of a sequence is the Esc delay,
// and a pause ends it (a lone Esc is 27). The page takes Ctrl-C out of the keys as the break.
// The terminal answers the cursor position and background colour questions among the keys, as
// any terminal does, and the answers are taken out of them here.
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/key_input.h"
#include "platform/terminal/background_report.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/line_ends.h"
#include "platform/terminal/position_report.h"
#include "platform/web_page.h"

namespace {

constexpr std::uint8_t kCtrlC = 3;
constexpr int kWaitWithoutEnd = -1;

struct KeyInput {
  int escDelayMs;
  LineEndFold lineEnds;
  std::uint8_t raw[256];  // taken from the page, not yet decoded
  int rawStart;
  int rawEnd;
  KeyBytes keys;  // decoded, not yet taken
  int keyStart;
  KeyDecoder decoder;
  long long queriedMs;  // when the cursor position was asked for
};

KeyInput input;

long long monotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void takeDecoded(const KeyBytes& out) {
  input.keys = out;
  input.keyStart = 0;
}

// Takes `length` bytes at `start` out of what was read; the keys around them stay in order.
void takeOutOfRaw(int start, int length) {
  for (int i = start + length; i < input.rawEnd; ++i) input.raw[i - length] = input.raw[i];
  input.rawEnd -= length;
}

}  // namespace

void startKeyInput(bool, int escDelayMs, CharacterSet typed) {
  input = {};
  input.escDelayMs = escDelayMs;
  input.decoder.characterSet = typed;
}

bool queryCursorPosition(int, int timeoutMs, int& row, int& column,
                         TerminalBackground* background) {
  // The colour first: the terminal answers in order, so the position report ends the wait
  // either way.
  const std::string_view query = background != nullptr ? "\x1b]11;?\x1b\\\x1b[6n" : "\x1b[6n";
  if (background != nullptr) *background = TerminalBackground::unknown;
  pageWrite(query.data(), query.size());
  input.queriedMs = monotonicMilliseconds();
  const long long deadline = input.queriedMs + timeoutMs;
  bool colorTaken = false;
  PositionReport report = {};
  // Everything taken meanwhile stays in the raw buffer: keys typed before the report came.
  while (input.rawEnd < static_cast<int>(sizeof input.raw)) {
    const long long left = deadline - monotonicMilliseconds();
    if (left <= 0) break;
    const int got =
        pageTakeKeys(input.raw + input.rawEnd, static_cast<int>(sizeof input.raw) - input.rawEnd,
                     static_cast<int>(left));
    if (got <= 0) break;  // the time is up, or a break came, which the first key read acts on
    input.rawEnd += got;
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
    const int got = pageTakeKeys(input.raw, sizeof input.raw, static_cast<int>(left));
    if (got <= 0) return;
    input.rawStart = 0;
    input.rawEnd = got;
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
      if (byte == kCtrlC) return KeyWait::breakKey;
      if (!foldLineEnd(input.lineEnds, byte)) continue;
      KeyBytes out = {};
      decodeKeyByte(input.decoder, byte, out);
      takeDecoded(out);
      continue;
    }
    const bool pending = keyDecoderPending(input.decoder);
    const int got =
        pageTakeKeys(input.raw, sizeof input.raw, pending ? input.escDelayMs : kWaitWithoutEnd);
    if (got < 0) return KeyWait::interrupted;
    if (got == 0) {
      KeyBytes out = {};
      decodeKeyPause(input.decoder, out);
      takeDecoded(out);
      continue;
    }
    input.rawStart = 0;
    input.rawEnd = got;
  }
}

void discardTypeAhead() {
  pageDiscardKeys();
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
