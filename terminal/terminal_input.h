// What a key input that reads a terminal's bytes keeps between reads, and the steps on it that
// need no system call: the bytes read but not yet decoded, the keys decoded but not yet taken,
// and the terminal's answers owed (the cursor position, the background colour), which are taken
// out of the keys. The key reader (key_reader.h) keeps it for every key input that reads bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/background_report.h"
#include "terminal/key_decoder.h"
#include "terminal/position_report.h"

// Zero is the state before the first read.
struct TerminalInput {
  std::uint8_t raw[256];  // read, not yet decoded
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

// Moves the bytes not yet decoded to the front; returns the free room after them, where the
// next read goes (then add what it placed to rawEnd).
int makeRoom(TerminalInput& input);

// Takes `length` bytes at `start` out of what was read; the keys around them stay in order.
void takeOutOfRaw(TerminalInput& input, int start, int length);

// The question has gone out: the answers may come until `deadlineMs`.
void expectAnswers(TerminalInput& input, long long deadlineMs);

// What the start asks the terminal: the background colour first (`ESC ] 11 ; ? ESC \`), when
// asked for, then the cursor position (`ESC [ 6 n`). A terminal answers in order, so the position
// report ends the wait either way, and one that does not know the colour question answers only
// the position.
std::string_view startQuestion(bool withBackground);

// While the start waits for its answers: takes the colour (when `background` is asked for and
// not `colorTaken` yet) and then the position report out of what was read; true once the
// report is there, with `report` filled.
bool takeStartAnswers(TerminalInput& input, TerminalBackground* background, bool& colorTaken,
                      PositionReport& report);

// The start's wait is over, with what `takeStartAnswers` found: a colour asked for and not
// taken is owed from now on; the report, when it came, is taken out of the keys and no longer
// owed. True with `row` and `column` when it came.
bool endStartWait(TerminalInput& input, bool backgroundAsked, bool colorTaken,
                  const PositionReport& report, int& row, int& column);

// A whole background answer among what was read since the start stopped waiting: taken out,
// kept for takeLateBackground; true when one was. One in pieces the decoder drops as it drops
// every OSC string.
bool takeLateBackgroundAnswer(TerminalInput& input);

// The answer kept by takeLateBackgroundAnswer, once.
bool takeKeptBackground(TerminalInput& input, TerminalBackground& background);

// Past the answers' deadline nothing more is expected: what has the form of a report is a key
// again. True when this call ended the window.
bool closeAnswerWindowWhenDue(TerminalInput& input, long long nowMs);

// Feeds one byte to the decoder, its keys to the queue; true when it was the end of the
// position report still owed.
bool decodeOne(TerminalInput& input, std::uint8_t byte, long long nowMs);

// No more input came within the wait: what the decoder holds ends.
void decodePause(TerminalInput& input);

// Forgets the keys typed ahead: the bytes read, the keys decoded, a sequence half decoded.
// Answers still owed stay owed: they may yet come, and must not be taken as keys.
void dropTypedKeys(TerminalInput& input);
