// The cursor position report picked out of what the terminal sends while the console waits.
#include "terminal/position_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a table of byte strings through one search; a broken sequence must neither count as a
// report nor hide a whole one after it.
TEST(PositionReportTest, FindsThePositionReportAmongTypedKeys) {
  static const struct {
    const char* label;
    std::string bytes;
    bool found;
    int row;
    int column;
    // Zero-based offset of the ESC byte; length runs from there through the final R. In
    // "ab\x1b[3;45Rcd" that is 2 and 7, leaving bytes 0-1 and 9-10 as typed keys.
    int start;
    int length;
  } cases[] = {
      {"the report alone", "\x1b[10;1R", true, 10, 1, 0, 7},
      {"keys typed before and after", "ab\x1b[3;45Rcd", true, 3, 45, 2, 7},
      {"an arrow key before", "\x1b[A\x1b[25;80R", true, 25, 80, 3, 8},
      {"half a report", "\x1b[12;3", false, 0, 0, 0, 0},
      {"no row", "\x1b[;5R", false, 0, 0, 0, 0},
      {"no column", "\x1b[5;R", false, 0, 0, 0, 0},
      {"another final byte", "\x1b[2;3~", false, 0, 0, 0, 0},
      {"SS3, not CSI", "\x1bO5;6R", false, 0, 0, 0, 0},
      {"more digits than any window", "\x1b[123456;1R", false, 0, 0, 0, 0},
      {"a broken one, then a whole one", "\x1b[1x\x1b[7;8R", true, 7, 8, 4, 6},
  };
  for (const auto& c : cases) {
    const PositionReport report = findPositionReport(
        reinterpret_cast<const std::uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(report.found, c.found) << c.label;
    // The zeros in the not-found cases are fillers: the other fields are left unchecked when there
    // is no report.
    if (!c.found) continue;
    EXPECT_EQ(report.row, c.row) << c.label;
    EXPECT_EQ(report.column, c.column) << c.label;
    EXPECT_EQ(report.start, c.start) << c.label;
    EXPECT_EQ(report.length, c.length) << c.label;
  }
}

}  // namespace
