#include <windows.h>

#include "console/key_origin.h"

bool keysFromKeyboard() {
  // A console input handle takes a console mode; a pipe or a file does not.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
