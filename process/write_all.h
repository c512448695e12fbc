// The one "write all of it" loop, for the console's bytes, its questions to the terminal and what
// the handlers of the signals that end or stop the process leave on the terminal. `fd` is a
// descriptor on POSIX; on Windows the number of a standard stream (0 input, 1 output, 2 error).
#pragma once

#include <cstddef>

// How long, in all, a handler of a signal that ends or stops the process waits for room: a
// reader that stopped reading (a pager stopped with Ctrl-Z, say) never keeps the process from
// ending.
inline constexpr int kHandlerWaitMs = 1000;

// Writes all `length` bytes to `fd`: over partial writes and signals, and, on a descriptor that
// another program made non-blocking (a shared standard output), by waiting for room instead of
// giving up; for `waitMs` milliseconds in all when it is not negative, then it fails with
// EAGAIN. Async-signal-safe on POSIX (write, poll, clock_gettime). 0, or the errno (on Windows
// the system's error number) of the write that failed.
int writeAll(int fd, const char* bytes, std::size_t length, int waitMs = -1);
