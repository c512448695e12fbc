/*
 * Tells a terminal from other input; a closed descriptor also gives false.
 */
#include <unistd.h>

#include "platform/key_origin.h"

bool keysFromKeyboard() { return ::isatty(STDIN_FILENO) != 0; }
