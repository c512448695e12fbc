/*
 * Tests standard input afresh on each call, keeping no state.
 */
#include <unistd.h>

#include "console/key_origin.h"

// A closed standard input also gives false.
bool keysFromKeyboard() { return ::isatty(STDIN_FILENO) != 0; }
