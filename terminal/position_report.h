// Finds the terminal's cursor position report, `ESC [ row ; column R`, among the bytes read
// while waiting for it: keys typed meanwhile arrive in the same stream and must be kept.
#pragma once

#include <cstdint>

struct PositionReport {
  bool found;
  int row;     // 1-based, as reported
  int column;  // 1-based, as reported
  int start;   // offset of the ESC in the bytes
  int length;  // bytes of the whole report
};

PositionReport findPositionReport(const std::uint8_t* bytes, int count);
