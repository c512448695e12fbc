// The answer to DSR 6 (`ESC [ 6 n`) is CPR, `ESC [ row ; column R`, both numbers decimal. The
// same form is Shift-F3 with a modifier (`ESC [ 1 ; 2 R`), which is why the console only takes
// a report while it waits for one.
#include "terminal/position_report.h"

#include "terminal/key_codes.h"

namespace {

// More digits than any window has rows or columns: no report.
constexpr int kMostDigits = 5;

// Reads a decimal number of 1 to kMostDigits digits at `at`; returns the offset after it, or -1.
int readNumber(const std::uint8_t* bytes, int count, int at, int& value) {
  value = 0;
  int digits = 0;
  while (at < count && bytes[at] >= '0' && bytes[at] <= '9') {
    if (++digits > kMostDigits) return -1;
    value = value * 10 + (bytes[at] - '0');
    ++at;
  }
  return digits > 0 ? at : -1;
}

}  // namespace

PositionReport findPositionReport(const std::uint8_t* bytes, int count) {
  for (int start = 0; start + 1 < count; ++start) {
    if (bytes[start] != kEsc || bytes[start + 1] != '[') continue;
    int row = 0;
    int column = 0;
    int at = readNumber(bytes, count, start + 2, row);
    if (at < 0 || at >= count || bytes[at] != ';') continue;
    at = readNumber(bytes, count, at + 1, column);
    if (at < 0 || at >= count || bytes[at] != 'R') continue;
    return {true, row, column, start, at + 1 - start};
  }
  return {false, 0, 0, 0, 0};
}
