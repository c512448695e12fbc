// The two text colours of all console output, the mark that opens each status line, and the
// arguments as the console shows them.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "process/arguments.h"

inline constexpr int valueColor = 9;   // light blue: paths, names, answers, counts
inline constexpr int labelColor = 15;  // white: labels, prompts, status texts

// Code page 437 small black square.
inline constexpr char statusMark = '\xFE';

// Writes statusMark and then `text`, with no line end.
inline void writeStatusText(std::string_view text, CallSite where = CallSite::here()) {
  writeText(std::string_view(&statusMark, 1), where);
  writeText(text, where);
}

// Argument n as the console shows it: its characters, read in the locale's character set, as
// code page 437 bytes (see shownText). Opening a file always takes argument(n), the bytes as
// given.
inline std::string shownArgument(int n) { return shownText(argument(n)); }

// Outside text as shownText gives it, for one line: a control byte would move the cursor (or
// ring the bell), so it shows as "?".
inline std::string shownOnOneLine(std::string_view text) {
  std::string shown = shownText(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return shown;
}
