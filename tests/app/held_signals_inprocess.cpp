// The test platform's signals come from the test itself, never between two steps of a run:
// there is nothing to hold.
#include "process/held_signals.h"

bool holdEndingSignals() { return false; }
void releaseEndingSignals() {}
