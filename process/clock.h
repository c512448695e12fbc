// The one clock of the program, and the one wait on it: monotonic milliseconds, which no change
// of the system's time moves. The console's batches, the tone's length and its quiet time, the
// Esc delay and the terminal's answers are all timed by it; the in-process platform drives it,
// so that their tests take no real time.
#pragma once

// Milliseconds since some fixed moment (the system's start, say): only differences count. Safe
// in a signal handler on POSIX (clock_gettime).
long long monotonicMilliseconds();

// Returns once `milliseconds` have passed on the clock (at once for 0 or less). Signals that
// come meanwhile do not shorten it.
void waitMilliseconds(int milliseconds);
