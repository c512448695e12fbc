/*
 * Tells keyboard from pipe by the test platform's flag.
 */
#include "console/key_origin.h"
#include "tests/app/test_platform.h"

// Read at each call, so a changed `piped` counts at once.
bool keysFromKeyboard() { return !testPlatform().keys.piped; }
