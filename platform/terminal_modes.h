// The terminal's settings and the signals around them: raw key input with the settings put
// back on every way out, the break, resize and continue marks and the window size.
#pragma once

#include <cstdint>

// Takes the settings of the terminal `fd` (once, before any change) and switches it to raw key
// input: no line editing, no echo, no flow control, 8-bit bytes, one byte at a time. Ctrl-C
// and Ctrl-Z keep their signals. False when `fd` is no terminal.
bool enterRawMode(int fd);

// Puts the saved settings back; nothing when raw mode was never entered. Raw mode is not
// taken up again after this, not even on SIGCONT.
void restoreTerminal();

// SIGINT sets the break mark, SIGWINCH the resize mark. SIGTERM, SIGHUP, SIGQUIT and the crash
// signals restore the terminal and end the process with the signal's own action; SIGTSTP
// restores and stops, SIGCONT takes raw mode up again. SIGPIPE is ignored, so a write to a
// closed pipe fails with EPIPE instead of killing the process. When `colorReset` is set, the
// handlers also send the SGR reset to `outputFd` before ending or stopping.
void installSignalHandlers(int outputFd, bool colorReset);

// Each returns whether its mark was set, and clears it.
bool takeBreakMark();
bool takeResizeMark();
bool takeContinueMark();  // the process was stopped and went on: the terminal's pen is unknown

// The window size of the terminal `fd`; false when it is unknown (no terminal, or 0 x 0).
bool readWindowSize(int fd, int& rows, int& columns);

// Whether the terminal `fd` sends a line feed written to it as CR LF (output post-processing
// with ONLCR, as a terminal starts).
bool lineFeedBecomesCrLf(int fd);
