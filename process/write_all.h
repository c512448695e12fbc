// The one "write all of it" loop of the POSIX build, for the console's bytes and its questions to
// the terminal alike.
#pragma once

#include <cstddef>

// Writes all `length` bytes to descriptor `fd`: over partial writes and signals, and, on a
// descriptor that another program made non-blocking (a shared standard output), by waiting for
// room instead of giving up. 0, or the errno of the write that failed.
int writeAll(int fd, const char* bytes, std::size_t length);
