// Reading keys from the page's terminal. It sends what a terminal sends (UTF-8, escape
// sequences, CR for Enter), so the bytes go through the same key decoder as on a POSIX
// terminal, one at a time; after an Esc the wait for the rest of a sequence is the Esc delay,
// and a pause ends it (a lone Esc is 27). The page takes Ctrl-C out of the keys as the break.
// The terminal answers the cursor position and background colour questions among the keys, as
// any terminal does, and the answers are taken out of them here: for a second after the
// question, what could be the start of one is waited for until that second is over, so an
// answer in pieces is one answer.
#include <chrono>
#include <cstring>
#include <string_view>

#include "platform/key_input.h"
#include "platform/terminal/background_report.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/line_ends.h"
#include "platform/terminal/position_report.h"
#include "platform/web_page.h"

namespace {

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
  long long answersDeadlineMs;  // until then the terminal's answers may come
  bool backgroundOwed;          // the background was asked for and its answer has not come yet
  bool lateBackgroundTaken;     // a background answer came among the keys and was not asked for yet
  TerminalBackground lateBackground;
};

KeyInput input;

// The one clock of the key input.
long long monotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes `length` bytes at `start` out of what was read; the keys around them stay in order.
void takeOutOfRaw(int start, int length) {
  for (int i = start + length; i < input.rawEnd; ++i) input.raw[i - length] = input.raw[i];
  input.rawEnd -= length;
}

// Takes what the page has typed into the free room after the bytes not yet decoded (moved to
// the front first), waiting up to `timeoutMs` (-1: without end) for the first; the number of
// bytes taken, 0 when none came in time (or there is no room), -1 when a break is waiting.
// A background answer owed since the start is taken out of them for the console, when it came
// whole in what is there; one in pieces the decoder drops as it drops every OSC string.
int takeFromPage(int timeoutMs) {
  if (input.rawStart > 0) {
    const int kept = input.rawEnd - input.rawStart;
    std::memmove(input.raw, input.raw + input.rawStart, static_cast<std::size_t>(kept));
    input.rawStart = 0;
    input.rawEnd = kept;
  }
  const int room = static_cast<int>(sizeof input.raw) - input.rawEnd;
  if (room == 0) return 0;
  const int got = pageTakeKeys(input.raw + input.rawEnd, room, timeoutMs);
  if (got <= 0) return got;
  input.rawEnd += got;
  if (input.backgroundOwed) {
    const BackgroundReport color = findBackgroundReport(input.raw, input.rawEnd);
    if (color.found) {
      takeOutOfRaw(color.start, color.length);
      input.backgroundOwed = false;
      input.lateBackground = color.background;
      input.lateBackgroundTaken = true;
    }
  }
  return got;
}

// Past the answers' deadline nothing more is expected: what has the form of a report is a key
// again, and the end of the program waits for nothing.
void closeAnswerWindowWhenDue() {
  if (!input.decoder.answersExpected || monotonicMilliseconds() < input.answersDeadlineMs) return;
  input.decoder.answersExpected = false;
  input.decoder.positionReportOwed = false;
}

void takeDecoded(const KeyBytes& out) {
  input.keys = out;
  input.keyStart = 0;
}

void decodeOne(std::uint8_t byte) {
  closeAnswerWindowWhenDue();
  KeyBytes out = {};
  decodeKeyByte(input.decoder, byte, out);
  takeDecoded(out);
}

void decodePause() {
  KeyBytes out = {};
  decodeKeyPause(input.decoder, out);
  takeDecoded(out);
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
  const long long queriedMs = monotonicMilliseconds();
  input.answersDeadlineMs = queriedMs + kAnswerDeadlineMs;
  input.decoder.answersExpected = true;
  input.decoder.positionReportOwed = true;
  const long long deadline = queriedMs + timeoutMs;
  bool colorTaken = false;
  PositionReport report = {};
  // Everything taken meanwhile stays in the raw buffer: keys typed before the report came.
  while (input.rawEnd < static_cast<int>(sizeof input.raw)) {
    const long long left = deadline - monotonicMilliseconds();
    if (left <= 0) break;
    // The time is up, or a break came, which the first key read acts on.
    if (takeFromPage(static_cast<int>(left)) <= 0) break;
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
  input.backgroundOwed = background != nullptr && !colorTaken;
  // Not yet come: the decoder takes it out of the keys when it comes, and so it does with
  // every copy of it and with a colour still to come, until the deadline.
  if (!report.found) return false;
  takeOutOfRaw(report.start, report.length);
  input.decoder.positionReportOwed = false;
  row = report.row;
  column = report.column;
  return true;
}

bool takeLateBackground(TerminalBackground& background) {
  if (!input.lateBackgroundTaken) return false;
  input.lateBackgroundTaken = false;
  background = input.lateBackground;
  return true;
}

void discardLateAnswers() {
  const bool owed = input.decoder.positionReportOwed;
  while (input.decoder.positionReportOwed || keyDecoderAwaitsAnswer(input.decoder)) {
    if (input.rawStart < input.rawEnd) {
      decodeOne(input.raw[input.rawStart++]);
      continue;
    }
    closeAnswerWindowWhenDue();
    if (!input.decoder.answersExpected) break;
    const long long left = input.answersDeadlineMs - monotonicMilliseconds();
    if (left <= 0 || takeFromPage(static_cast<int>(left)) <= 0) break;
  }
  // What came of an answer that did not come whole goes with the run.
  if (owed) pageDiscardKeys();
  input.decoder.answersExpected = false;
  input.decoder.positionReportOwed = false;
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
      decodeOne(byte);
      continue;
    }
    int timeoutMs = kWaitWithoutEnd;
    if (keyDecoderPending(input.decoder)) {
      closeAnswerWindowWhenDue();
      // The rest of an answer may come until its deadline; the rest of a key within the Esc
      // delay.
      const long long deadline = keyDecoderAwaitsAnswer(input.decoder)
                                     ? input.answersDeadlineMs
                                     : monotonicMilliseconds() + input.escDelayMs;
      const long long left = deadline - monotonicMilliseconds();
      timeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
    const int got = timeoutMs == 0 ? 0 : takeFromPage(timeoutMs);
    if (got < 0) return KeyWait::interrupted;  // a break: the console takes its mark
    if (got == 0) {
      closeAnswerWindowWhenDue();
      if (!keyDecoderAwaitsAnswer(input.decoder)) decodePause();
      continue;
    }
    // The background colour, later than the start waited for: the console paints the PC's
    // black behind the text when it says light.
    if (input.lateBackgroundTaken) return KeyWait::interrupted;
  }
}

bool keyWaiting() {
  if (input.keyStart < input.keys.count || input.rawStart < input.rawEnd) return true;
  // A break waiting counts too: the key read acts on it first.
  return pageKeysWaiting();
}

// The page takes Ctrl-C out of the keys as a mark, which takeBreakMark looks at itself.
bool breakKeyWaiting() { return false; }

void discardTypeAhead() {
  pageDiscardKeys();
  input.rawStart = input.rawEnd = 0;
  input.keys = {};
  input.keyStart = 0;
  // Answers still owed stay owed: they may yet come, and must not be taken as keys.
  const KeyDecoder before = input.decoder;
  input.decoder = {};
  input.decoder.answersExpected = before.answersExpected;
  input.decoder.positionReportOwed = before.positionReportOwed;
  input.decoder.characterSet = before.characterSet;
  input.lineEnds = {};
}
