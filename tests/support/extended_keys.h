// What a terminal sends for every extended key of the PC keyboard, for tests that type them all.
#pragma once

#include <string>

// Every function and cursor key alone and with each of xterm's modifiers (Shift 2, Alt 3,
// Shift-Alt 4, Ctrl 5 ... Ctrl-Alt-Shift 8), Shift-Tab, Alt with each typing key, Alt-Enter,
// Alt-Tab and Ctrl-@ (NUL); with `allForms` also the Linux console's `ESC [ [` function keys,
// Ctrl-Shift-Tab, Alt-Esc (ESC ESC) and Alt-Backspace (ESC DEL), which wine's terminal input
// does not all turn into the PC's keys (it gives ESC DEL as a plain Backspace).
inline std::string everyExtendedKey(bool allForms) {
  std::string keys;
  for (const char letter : std::string("ABCDHFPQRS")) {  // cursor keys, Home, End, F1..F4
    keys += std::string("\x1b[") + letter;
    if (letter >= 'P') keys += std::string("\x1bO") + letter;
    for (int m = 2; m <= 8; ++m) keys += "\x1b[1;" + std::to_string(m) + letter;
  }
  for (const int n : {2, 3, 5, 6, 15, 17, 18, 19, 20, 21, 23, 24}) {  // Ins Del PgUp PgDn F5..F12
    keys += "\x1b[" + std::to_string(n) + "~";
    for (int m = 2; m <= 8; ++m)
      keys += "\x1b[" + std::to_string(n) + ";" + std::to_string(m) + "~";
  }
  keys += "\x1b[Z";  // Shift-Tab
  // Alt and a typing key: ESC and the key (Alt-y and Alt-n would be answers if read as bytes).
  for (const char key : std::string("qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM"
                                    "1234567890-=;'`\\,./")) {
    keys += std::string("\x1b") + key;
  }
  keys += "\x1b\r\x1b\t";        // Alt-Enter, Alt-Tab
  keys += std::string(1, '\0');  // Ctrl-@: 0 and 3
  if (allForms) keys += "\x1b[[A\x1b[[E\x1b[1;5Z\x1b\x1b\x1b\x7f";
  return keys;
}
