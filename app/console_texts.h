// The two text colours of all console output, and the mark that opens each status line.
#pragma once

#include <string_view>

#include "platform/console.h"

inline constexpr int valueColor = 9;   // light blue: paths, names, answers, counts
inline constexpr int labelColor = 15;  // white: labels, prompts, status texts

// Code page 437 small black square.
inline constexpr char statusMark = '\xFE';

// Writes statusMark and then `text`, with no line end.
inline void writeStatusText(std::string_view text, CallSite where = CallSite::here()) {
  writeText(std::string_view(&statusMark, 1), where);
  writeText(text, where);
}
