// Reading keys from the page's terminal. It sends what a terminal sends (UTF-8, escape
// sequences, CR for Enter), so the bytes go through the same key decoder as on a POSIX
// terminal, one at a time; after an Esc the wait for the rest of a sequence is the Esc delay,
// and a pause ends it (a lone Esc is 27). The page takes Ctrl-C out of the keys as the break.
// The terminal answers the cursor position and background colour questions among the keys, as
// any terminal does, and the answers are taken out of them here: for a second after the
// question, what could be the start of one is waited for until that second is over, so an
// answer in pieces is one answer.
#include <string_view>

#include "platform/clock.h"
#include "platform/key_input.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/line_ends.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal_answers.h"
#include "platform/web_page.h"

namespace {

constexpr int kWaitWithoutEnd = -1;

struct KeyInput {
  int escDelayMs;
  LineEndFold lineEnds;
  TerminalInput buffer;  // taken from the page
};

KeyInput input;
TerminalInput& buffer = input.buffer;

// Takes what the page has typed into the free room after the bytes not yet decoded (moved to
// the front first), waiting up to `timeoutMs` (-1: without end) for the first; the number of
// bytes taken, 0 when none came in time (or there is no room), -1 when a break is waiting.
// A background answer owed since the start is taken out of them for the console, when it came
// whole in what is there; one in pieces the decoder drops as it drops every OSC string.
int takeFromPage(int timeoutMs) {
  const int room = makeRoom(buffer);
  if (room == 0) return 0;
  const int got = pageTakeKeys(buffer.raw + buffer.rawEnd, room, timeoutMs);
  if (got <= 0) return got;
  buffer.rawEnd += got;
  takeLateBackgroundAnswer(buffer);
  return got;
}

void closeAnswerWindowWhenDue() { closeAnswerWindowWhenDue(buffer, monotonicMilliseconds()); }

}  // namespace

void startKeyInput(bool, int escDelayMs, CharacterSet typed) {
  input = {};
  input.escDelayMs = escDelayMs;
  buffer.decoder.characterSet = typed;
}

bool queryCursorPosition(int, int timeoutMs, int& row, int& column,
                         TerminalBackground* background) {
  const std::string_view query = startQuestion(background != nullptr);
  if (background != nullptr) *background = TerminalBackground::unknown;
  pageWrite(query.data(), query.size());
  const long long queriedMs = monotonicMilliseconds();
  expectAnswers(buffer, queriedMs + kAnswerDeadlineMs);
  const long long deadline = queriedMs + timeoutMs;
  bool colorTaken = false;
  PositionReport report = {};
  // Everything taken meanwhile stays in the raw buffer: keys typed before the report came.
  while (buffer.rawEnd < static_cast<int>(sizeof buffer.raw)) {
    const long long left = deadline - monotonicMilliseconds();
    if (left <= 0) break;
    // The time is up, or a break came, which the first key read acts on.
    if (takeFromPage(static_cast<int>(left)) <= 0) break;
    if (takeStartAnswers(buffer, background, colorTaken, report)) break;
  }
  return endStartWait(buffer, background != nullptr, colorTaken, report, row, column);
}

bool takeLateBackground(TerminalBackground& background) {
  return takeKeptBackground(buffer, background);
}

void discardLateAnswers() {
  const bool owed = buffer.decoder.positionReportOwed;
  while (buffer.decoder.positionReportOwed || keyDecoderAwaitsAnswer(buffer.decoder)) {
    if (buffer.rawStart < buffer.rawEnd) {
      decodeOne(buffer, buffer.raw[buffer.rawStart++], monotonicMilliseconds());
      continue;
    }
    closeAnswerWindowWhenDue();
    if (!buffer.decoder.answersExpected) break;
    const long long left = buffer.answersDeadlineMs - monotonicMilliseconds();
    if (left <= 0 || takeFromPage(static_cast<int>(left)) <= 0) break;
  }
  // What came of an answer that did not come whole goes with the run.
  if (owed) pageDiscardKeys();
  buffer.decoder.answersExpected = false;
  buffer.decoder.positionReportOwed = false;
}

KeyWait waitForKey(std::uint8_t& key) {
  for (;;) {
    if (buffer.keyStart < buffer.keys.count) {
      key = buffer.keys.bytes[buffer.keyStart++];
      return KeyWait::key;
    }
    if (buffer.rawStart < buffer.rawEnd) {
      std::uint8_t byte = buffer.raw[buffer.rawStart++];
      if (byte == kCtrlC) return KeyWait::breakKey;
      if (!foldLineEnd(input.lineEnds, byte)) continue;
      decodeOne(buffer, byte, monotonicMilliseconds());
      continue;
    }
    int timeoutMs = kWaitWithoutEnd;
    if (keyDecoderPending(buffer.decoder)) {
      closeAnswerWindowWhenDue();
      // The rest of an answer may come until its deadline; the rest of a key within the Esc
      // delay.
      const long long deadline = keyDecoderAwaitsAnswer(buffer.decoder)
                                     ? buffer.answersDeadlineMs
                                     : monotonicMilliseconds() + input.escDelayMs;
      const long long left = deadline - monotonicMilliseconds();
      timeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
    const int got = timeoutMs == 0 ? 0 : takeFromPage(timeoutMs);
    if (got < 0) return KeyWait::interrupted;  // a break: the console takes its mark
    if (got == 0) {
      closeAnswerWindowWhenDue();
      if (!keyDecoderAwaitsAnswer(buffer.decoder)) decodePause(buffer);
      continue;
    }
    // The background colour, later than the start waited for: the console paints the PC's
    // black behind the text when it says light.
    if (buffer.lateBackgroundTaken) return KeyWait::interrupted;
  }
}

bool keyWaiting() {
  if (buffer.keyStart < buffer.keys.count || buffer.rawStart < buffer.rawEnd) return true;
  // A break waiting counts too: the key read acts on it first.
  return pageKeysWaiting();
}

// The page takes Ctrl-C out of the keys as a mark, which takeBreakMark looks at itself.
bool breakKeyWaiting() { return false; }

void discardTypeAhead() {
  pageDiscardKeys();
  dropTypedKeys(buffer);
  input.lineEnds = {};
}
