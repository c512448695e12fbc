// The pipes and pseudo-terminals the tests and benchmarks open for their children, made with
// POSIX calls alone (no pipe2, no openpty and its <pty.h> or <util.h>), so that they build on
// any POSIX system. Every descriptor is close-on-exec: a child gets only the ones handed to it
// as its standard streams. The flag is set right after the descriptor is made, not with it;
// that is sound because the tests start their children from one thread.
#pragma once

// A pipe: fds[0] the reading end, fds[1] the writing end. False (errno set) when none is made.
bool openPipe(int fds[2]);

// A pseudo-terminal of `rows` by `columns`, its master and its slave side. False (errno set)
// when none is made; then nothing is left open.
bool openPseudoTerminal(int* master, int* slave, int rows, int columns);
