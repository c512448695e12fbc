/*
 * Carries terminal input from raw bytes to keys, picking the terminal's answers out on the way. At
 * the start, expectAnswers opens the window for them, takeStartAnswers searches raw, and
 * endStartWait settles what is still owed. After that a whole background answer is still cut from
 * raw, while a late position report is left to the decoder.
 */
#include "terminal/terminal_input.h"

#include <cstddef>
#include <cstring>

// With rawStart 10 and rawEnd 30, 20 bytes move to the front and 236 are free. A full buffer that
// starts at 0 gives 0.
int makeRoom(TerminalInput& input) {
  if (input.rawStart > 0) {
    const int kept = input.rawEnd - input.rawStart;
    std::memmove(input.raw, input.raw + input.rawStart, static_cast<std::size_t>(kept));
    input.rawStart = 0;
    input.rawEnd = kept;
  }
  return static_cast<int>(sizeof input.raw) - input.rawEnd;
}

void takeOutOfRaw(TerminalInput& input, int start, int length) {
  // Copying upwards is sound because each target lies before its source: start 2, length 3, rawEnd
  // 8 moves bytes 5 to 7 to 2 to 4. rawStart is not adjusted.
  for (int i = start + length; i < input.rawEnd; ++i) input.raw[i - length] = input.raw[i];
  input.rawEnd -= length;
}

void expectAnswers(TerminalInput& input, long long deadlineMs) {
  input.answersDeadlineMs = deadlineMs;
  input.decoder.answersExpected = true;
  input.decoder.positionReportOwed = true;
}

std::string_view startQuestion(bool withBackground) {
  return withBackground ? "\x1b]11;?\x1b\\\x1b[6n" : "\x1b[6n";
}

bool takeStartAnswers(TerminalInput& input, TerminalBackground* background, bool& colorTaken,
                      PositionReport& report) {
  if (background != nullptr && !colorTaken) {
    // The search begins at raw[0], not at rawStart, so decoded bytes must have been moved out
    // first.
    const BackgroundReport color = findBackgroundReport(input.raw, input.rawEnd);
    if (color.found) {
      *background = color.background;
      colorTaken = true;
      takeOutOfRaw(input, color.start, color.length);
    }
  }
  // Searched after the colour is cut out, since that shifts the bytes behind it. The report stays
  // in raw until endStartWait removes it by this position, so raw must not change in between.
  report = findPositionReport(input.raw, input.rawEnd);
  return report.found;
}

bool endStartWait(TerminalInput& input, bool backgroundAsked, bool colorTaken,
                  const PositionReport& report, int& row, int& column) {
  input.backgroundOwed = backgroundAsked && !colorTaken;
  // Not yet come: the decoder takes it out of the keys when it comes, and so it does with
  // every copy of it and with a colour still to come, until the deadline.
  if (!report.found) return false;
  takeOutOfRaw(input, report.start, report.length);
  input.decoder.positionReportOwed = false;
  row = report.row;
  column = report.column;
  return true;
}

bool takeLateBackgroundAnswer(TerminalInput& input) {
  if (!input.backgroundOwed) return false;
  const BackgroundReport color = findBackgroundReport(input.raw, input.rawEnd);
  if (!color.found) return false;
  takeOutOfRaw(input, color.start, color.length);
  input.backgroundOwed = false;
  input.lateBackground = color.background;
  input.lateBackgroundTaken = true;
  return true;
}

bool takeKeptBackground(TerminalInput& input, TerminalBackground& background) {
  if (!input.lateBackgroundTaken) return false;
  input.lateBackgroundTaken = false;
  background = input.lateBackground;
  return true;
}

bool closeAnswerWindowWhenDue(TerminalInput& input, long long nowMs) {
  if (!input.decoder.answersExpected || nowMs < input.answersDeadlineMs) return false;
  input.decoder.answersExpected = false;
  input.decoder.positionReportOwed = false;
  return true;
}

namespace {

void takeDecoded(TerminalInput& input, const KeyBytes& out) {
  // Replaces the whole batch, so earlier keys must be taken before the next byte is decoded.
  input.keys = out;
  input.keyStart = 0;
}

}  // namespace

bool decodeOne(TerminalInput& input, std::uint8_t byte, long long nowMs) {
  // Closed before `owed` is read, so that an expired deadline is not reported as an arrived
  // answer.
  closeAnswerWindowWhenDue(input, nowMs);
  const bool owed = input.decoder.positionReportOwed;
  KeyBytes out = {};
  decodeKeyByte(input.decoder, byte, out);
  takeDecoded(input, out);
  return owed && !input.decoder.positionReportOwed;
}

void decodePause(TerminalInput& input) {
  KeyBytes out = {};
  decodeKeyPause(input.decoder, out);
  takeDecoded(input, out);
}

void dropTypedKeys(TerminalInput& input) {
  input.rawStart = input.rawEnd = 0;
  input.keys = {};
  input.keyStart = 0;
  const KeyDecoder before = input.decoder;
  input.decoder = {};
  input.decoder.answersExpected = before.answersExpected;
  input.decoder.positionReportOwed = before.positionReportOwed;
  input.decoder.characterSet = before.characterSet;
}
