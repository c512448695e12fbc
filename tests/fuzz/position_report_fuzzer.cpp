// Feeds arbitrary bytes read while the console waits for the cursor position report, and traps
// when what is found is not a whole report lying inside those bytes with the numbers it holds.
#include <cstddef>
#include <cstdint>

#include "terminal/key_codes.h"
#include "terminal/position_report.h"

namespace {

// Reads the decimal number at `at`; -1 when there is no digit there.
int numberAt(const std::uint8_t* bytes, int end, int& at) {
  if (at >= end || bytes[at] < '0' || bytes[at] > '9') return -1;
  int value = 0;
  while (at < end && bytes[at] >= '0' && bytes[at] <= '9') value = value * 10 + (bytes[at++] - '0');
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const int count = static_cast<int>(size);
  const PositionReport report = findPositionReport(data, count);
  if (!report.found) return 0;
  if (report.start < 0 || report.length < 6 || report.start + report.length > count) {
    __builtin_trap();
  }
  const int end = report.start + report.length;
  if (data[report.start] != kEsc || data[report.start + 1] != '[' || data[end - 1] != 'R') {
    __builtin_trap();
  }
  int at = report.start + 2;
  if (numberAt(data, end, at) != report.row || at >= end || data[at++] != ';') __builtin_trap();
  if (numberAt(data, end, at) != report.column || at != end - 1) __builtin_trap();
  // The first report: no earlier one lies before it.
  if (findPositionReport(data, end - 1).found &&
      findPositionReport(data, end - 1).start < report.start) {
    __builtin_trap();
  }
  return 0;
}
