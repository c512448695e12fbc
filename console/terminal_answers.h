// The questions a console device asks a text terminal, and their answers, which come on
// standard input among the keys: where the cursor stands, and the background colour. Only a
// terminal has them (the Windows console reports its cursor and has the PC's colours), so only
// the terminal devices (POSIX, the web page) ask them (terminal_device.h); the key input of each
// implements them, since the answers are read with the keys and taken out of them.
#pragma once

#include "terminal/background_report.h"

// How long after the question the terminal's answers may still come: until then they are
// taken out of the keys whenever they come, in pieces or twice, and the end of the program waits
// for one still owed.
inline constexpr int kAnswerDeadlineMs = 1000;

// How long a device waits for the cursor's position before it goes on without it.
inline constexpr int kPositionTimeoutMs = 250;

// Asks the terminal where its cursor stands (`ESC [ 6 n` to `outputFd`) and waits up to
// `timeoutMs` for the report on standard input; keys typed meanwhile are kept for the key
// reads. A report that comes later is still owed: the decoder takes it out of the keys, and
// discardLateAnswers waits for it before the program ends. With `background` given, the
// background colour is asked for first (`ESC ] 11 ; ? ESC \`), so that its answer comes before
// the report, which also ends the wait when no colour comes; `background` says what the answer
// says, unknown without one. A colour that comes later is taken out of the keys too, and kept for
// takeLateBackground.
bool queryCursorPosition(int outputFd, int timeoutMs, int& row, int& column,
                         TerminalBackground* background = nullptr);

// The answer about the background colour when it came after the wait, among the keys: true once
// for it, with what it says (a key read returns KeyWait::interrupted when it comes).
bool takeLateBackground(TerminalBackground& background);
