// The console's times, on the driven clock of the test platform: output held back and sent a
// thirtieth of a second at a time while a conversion writes, and the tone's length and the quiet
// time after it. None of these tests waits: the clock moves only as the program reads it.
#include <gtest/gtest.h>

#include "tests/app/program_run.h"
#include "tests/support/user_records.h"

namespace {

constexpr long long kFlushIntervalMs = 1000 / 30;

TEST(ConsoleTimingTest, AConversionIsShownAThirtiethOfASecondAtATime) {
  static const struct {
    const char* label;
    int stepMs;        // the clock's move at every reading
    bool progressive;  // the screen is sent during the conversion, not only at its end
  } cases[] = {
      {"time passes while it converts", 4, true},
      {"no time passes", 0, false},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", madeUpUserbase(7, 3000));
    const ProgramRun run = runProgram(files, {"--batch", "users.qlm", "USERS.DAT"}, {}, {},
                                      {.nowMs = 1'000'000, .stepPerReadingMs = c.stepMs});
    ASSERT_EQ(run.status, 0) << c.label << "\n" << run.screen();
    ASSERT_GE(run.sentAtMs.size(), 3u) << c.label;
    // The writes during the conversion: all but the last two, the summary line's and the end's.
    int spaced = 0;
    for (std::size_t i = 1; i + 2 < run.sentAtMs.size(); ++i) {
      const long long gap = run.sentAtMs[i] - run.sentAtMs[i - 1];
      EXPECT_GT(gap, kFlushIntervalMs) << c.label << ": write " << i;
      EXPECT_LE(gap, kFlushIntervalMs + 10) << c.label << ": write " << i;
      ++spaced;
    }
    if (c.progressive) {
      const long long span = run.sentAtMs.back() - run.sentAtMs.front();
      EXPECT_GE(spaced, static_cast<int>(span / (kFlushIntervalMs + 10)) - 2) << c.label;
      EXPECT_GE(spaced, 10) << c.label;
    } else {
      EXPECT_EQ(spaced, 0) << c.label;
    }
  }
}

// Reading the clock costs as much as showing a name: a conversion reads it for a batch of names,
// not for every record, and its end still comes at once after the last.
TEST(ConsoleTimingTest, TheClockIsReadForABatchOfNamesNotForEachRecord) {
  constexpr int kRecords = 5000;
  MemoryFileSystem files;
  files.put("users.qlm", madeUpUserbase(7, kRecords));
  const ProgramRun run = runProgram(files, {"--batch", "users.qlm", "USERS.DAT"}, {}, {},
                                    {.nowMs = 1'000'000, .stepPerReadingMs = 1});
  ASSERT_EQ(run.status, 0) << run.screen();
  // Each reading moves the clock by 1 ms: the run's length in ms counts its readings.
  const long long readings = run.endedAtMs - run.startedAtMs;
  EXPECT_LT(readings, kRecords / 16) << readings;
  EXPECT_GT(readings, kRecords / 64) << readings;
  EXPECT_NE(run.screen().find("converting :User 4999"), std::string::npos) << run.screen();
}

}  // namespace
