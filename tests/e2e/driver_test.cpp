// The program as a user sees it in a terminal: banner, usage, exit codes, the terminal left as
// it was.
#include <gtest/gtest.h>

#include "tests/support/fault_runs.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

// Runs the built converter as a separate process and checks what a user gets back: the text on the
// screen, the exit code, the target file and the terminal settings. Most tests give too few
// arguments, so the run ends with code 2 after four lines and needs no keys. Two tests go through
// a whole conversion and must answer its prompts in order. Screen position and colour are read
// through a pseudo-terminal, exact output through pipes, and lost output through a child whose
// standard output is broken.
const std::string kProgram = QLMTOVEL_PATH;

TEST(DriverTest, FewerThanTwoArgumentsShowTheUsageLine) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
  } cases[] = {
      {"no argument", {}},
      {"one argument", {"USERS.QLM"}},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so the check that no USERS.QLM was created cannot be misled by
    // an earlier case.
    TempDir dir;
    PtySession session(kProgram, {.arguments = c.arguments, .workingDirectory = dir.path()});
    EXPECT_EQ(session.waitForExit(), 2) << c.label;
    EXPECT_EQ(session.row(1), kBanner) << c.label;
    EXPECT_EQ(session.row(2), kRule) << c.label;
    EXPECT_EQ(session.row(3), kUsage) << c.label;
    EXPECT_EQ(session.row(4), kHelpPointer) << c.label;
    EXPECT_EQ(session.row(5), "") << c.label;
    // Each of the four lines ends with a line end, so the cursor rests at the start of row 5.
    EXPECT_EQ(session.cursor(), std::make_pair(5, 1)) << c.label;
    for (int row = 1; row <= 4; ++row) {
      EXPECT_EQ(session.foreground(row, 1), kWhite) << c.label << " row " << row;
      EXPECT_EQ(session.foreground(row, 20), kWhite) << c.label << " row " << row;
    }
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow())) << c.label;
    EXPECT_FALSE(pathExists(dir.file("USERS.QLM"))) << c.label;
  }
}

// Rows count from the starting row: the usage line is the third one written, so from row 10 it
// lands on row 12.
TEST(DriverTest, OutputStartsWhereTheCursorStands) {
  PtySession session(kProgram, {.startRow = 10});
  EXPECT_EQ(session.waitForExit(), 2);
  EXPECT_EQ(session.row(9), "");
  EXPECT_EQ(session.row(10), kBanner);
  EXPECT_EQ(session.row(12), kUsage);
}

TEST(DriverTest, OutputAtTheBottomScrollsTheScreen) {
  PtySession session(kProgram, {.startRow = 25});
  EXPECT_EQ(session.waitForExit(), 2);
  // Four line ends written from row 25 scroll the screen four times, which moves the banner from
  // row 25 to row 21.
  EXPECT_EQ(session.row(21), kBanner);
  EXPECT_EQ(session.row(22), kRule);
  EXPECT_EQ(session.row(23), kUsage);
  EXPECT_EQ(session.row(24), kHelpPointer);
  EXPECT_EQ(session.cursor(), std::make_pair(25, 1));
}

TEST(DriverTest, ArgumentsAfterTheSecondAreIgnored) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann Smith") + sourceRecord("Bo"));
  PtySession session(kProgram, {.arguments = {"users.qlm", "USERS.DAT", "extra", "more"},
                                .workingDirectory = dir.path()});
  // The target does not exist yet, so no overwrite question comes before this one.
  ASSERT_TRUE(session.waitForText("[YES]:"));
  session.send("\r");
  ASSERT_TRUE(session.waitForText("[NO]:"));
  session.send("\r");
  ASSERT_TRUE(session.waitForText("abort now"));
  session.send(" ");
  EXPECT_EQ(session.waitForExit(), 0);
  // Each name is written over the one before without clearing it: "Bo" covers the first two
  // letters of "Ann Smith" and leaves "Bon Smith".
  EXPECT_EQ(session.row(7), kMark + " converting :Bon Smith");
  EXPECT_EQ(session.row(8), kMark + " succesfully converted :  2 users");
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 2 * kTargetBytes);
  EXPECT_FALSE(pathExists(dir.file("extra")));
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
}

TEST(DriverTest, PathsWithBlanksAreUsedWhole) {
  TempDir dir;
  writeFile(dir.file("old users.qlm"), sourceRecord("Sysop", 255));
  // Two Enters take the defaults of both questions and the blank starts the conversion.
  PipedRun run = runPiped(kProgram, {.arguments = {"old users.qlm", "new USERS.DAT"},
                                     .input = "\r\r ",
                                     .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(readFile(dir.file("new USERS.DAT")).size(), kTargetBytes);
}

TEST(DriverTest, RedirectedOutputIsPlainText) {
  PipedRun run = runPiped(kProgram, {});
  EXPECT_EQ(run.status, 2);
  // The whole output is compared, so a single escape sequence or carriage return would fail here.
  EXPECT_EQ(run.output, kBanner + "\n" + kRule + "\n" + kUsage + "\n" + kHelpPointer + "\n");
}

TEST(DriverTest, DumbTerminalGetsPlainText) {
  PtySession session(kProgram, {.environment = {{"TERM", "dumb"}}});
  EXPECT_EQ(session.waitForExit(), 2);
  EXPECT_EQ(session.row(1), kBanner);
  EXPECT_EQ(session.row(3), kUsage);
  EXPECT_EQ(session.foreground(1, 1), -1);  // no colour sequences at all
}

TEST(DriverTest, NoColorDropsTheColours) {
  PtySession session(kProgram, {.environment = {{"NO_COLOR", "1"}}});
  EXPECT_EQ(session.waitForExit(), 2);
  // Only the colours go; the text must still be there.
  EXPECT_EQ(session.row(1), kBanner);
  EXPECT_EQ(session.foreground(1, 1), -1);
}

// Everything the usage path writes is still pending when the program ends: a failure of that
// last write is a failure of the run, not a success.
TEST(DriverTest, OutputLostAtTheEndIsNoSuccess) {
  static const struct {
    const char* label;
    OutputKind output;
    int code;
  } cases[] = {
      {"a pipe without a reader", OutputKind::readerGone, 160},
      {"standard output closed", OutputKind::closed, 6},
  };
  for (const auto& c : cases) {
    FaultChild child(kProgram, {.output = c.output});
    const FaultRun run = child.finish(20000);
    // A write to a pipe without a reader raises SIGPIPE, which by default kills the process; the
    // run must end by its own exit code instead.
    EXPECT_TRUE(run.exited) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.exitCode, c.code) << c.label << "\n" << run.describe();
  }
}

}  // namespace
