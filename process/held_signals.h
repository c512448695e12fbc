// Holds the signals that would end the process (on Windows, the console's control events)
// over a few steps that must not be cut apart, such as making a file and noting that it is to
// be removed at the end: a signal that comes meanwhile is delivered when they are released.
#pragma once

// Holds them; nothing when they are held already. True when this call took the hold (and its
// caller is the one to release it).
bool holdEndingSignals();

// Releases them: what came meanwhile is handled now, as if it came at this moment.
void releaseEndingSignals();
