// The terminal's settings and the signals around them: raw key input with the settings put
// back on every way out, the break, resize and continue marks and the window size. On Windows
// the terminal is the console, its settings are the console modes, and its signals come
// through a console control handler; `fd` there is the number of a standard stream (0 input,
// 1 output, 2 error).
#pragma once

#include <cstdint>

// Takes the settings of the terminal `fd` (once, before any change) and switches it to raw key
// input: no line editing, no echo, no flow control, 8-bit bytes, one byte at a time. Ctrl-C
// and Ctrl-Z keep their signals. False when `fd` is no terminal.
bool enterRawMode(int fd);

// Lets the terminal or console that `fd` writes to take terminal sequences; false when it
// cannot. A POSIX terminal always does (true when `fd` is one). A Windows console does once its
// virtual terminal processing is on, which this switches on and restoreTerminal off again; on
// wine the console takes the switch but shows the sequences as text, so this gives false.
bool enterSequenceOutput(int fd);

// Puts the saved settings back; nothing when raw mode was never entered. Raw mode is not
// taken up again after this, not even on SIGCONT.
void restoreTerminal();

// SIGINT sets the break mark, SIGWINCH the resize mark. SIGTERM, SIGHUP, SIGQUIT and the crash
// signals restore the terminal and end the process with the signal's own action; SIGTSTP,
// SIGTTIN and SIGTTOU restore and stop, SIGCONT takes raw mode up again. SIGPIPE is ignored, so a
// write to a closed pipe fails with EPIPE instead of killing the process. When `colorReset` is
// set, the handlers also send the SGR reset to `outputFd` before ending or stopping; and, as
// noteTerminalCursor has it, the cursor shown again and a line end.
//
// After the terminal is put back, the handlers of the signals that end the process undo what
// the files left unfinished (undoUnfinishedFiles, program_end.h) and write the line that tells
// what became of the target to standard output.
//
// On Windows: Ctrl-C and Ctrl-Break set the break mark; closing the console window, logging off,
// shutting down and a crash put the console modes back (and the colours, as above), undo what the
// files left unfinished as above, and end the process.
void installSignalHandlers(int outputFd, bool colorReset);

// Where the terminal's cursor stands as the console's last output left it, for the handlers
// that end or stop the process: after text on its row (they first go to the start of a new
// line, so that the shell's message and prompt never land on the program's text), and hidden
// (they show it again). Only for a terminal or console that shows the screen.
void noteTerminalCursor(bool midRow, bool hidden);

// The terminal's answer to a question (the cursor position) is owed until `deadlineMs` (on the
// monotonic clock, in milliseconds), or no longer owed. A signal that ends the process
// meanwhile waits for it up to the deadline and drops what came of it before the terminal is
// put back, so the answer never reaches the shell. Nothing on Windows.
void noteAnswerOwed(bool owed, long long deadlineMs);

// Each returns whether its mark was set, and clears it. On Windows raw key input leaves Ctrl-C
// to the keys, in order with them: the break mark is also set by a Ctrl-C waiting among the
// keys not read yet, looked for at most every few milliseconds. Windows has no resize or
// continue signal: those marks are never set there.
bool takeBreakMark();
bool takeResizeMark();
bool takeContinueMark();  // the process was stopped and went on: the terminal's pen is unknown

// The window size of the terminal `fd`; false when it is unknown (no terminal, or 0 x 0).
bool readWindowSize(int fd, int& rows, int& columns);

// Whether the terminal `fd` sends a line feed written to it as CR LF (output post-processing
// with ONLCR, as a terminal starts).
bool lineFeedBecomesCrLf(int fd);
