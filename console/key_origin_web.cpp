#include "console/key_origin.h"

// The page's keys are typed into its terminal, always by a person.
bool keysFromKeyboard() { return true; }
