// `qlmtovel users.qlm USERS.DAT > log` with the operator at the keyboard: the dialogue shows on
// the controlling terminal, and the log gets the plain text it always got.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

// Starts the converter, or the console probe, on a pseudo-terminal with its output sent to a file,
// and then compares what the two places received: the rows on the terminal and the bytes in the
// log. A key is sent only after its prompt has shown, and the log is read only after the exit,
// when the program writes no more to it. The expected numbers follow from the input, such as two
// source records giving two target records.
const std::string kProgram = QLMTOVEL_PATH;
const std::string kProbe = std::string(PROBES_DIR) + "/console_probe";

TEST(RedirectedOutputTest, TheDialogueShowsOnTheTerminalAndTheLogGetsThePlainText) {
  TempDir dir;
  const std::string source = sourceRecord("Ann Smith") + sourceRecord("Bo");
  writeFile(dir.file("users.qlm"), source);
  PtySession session(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                                .workingDirectory = dir.path(),
                                .outputFile = dir.file("log")});
  // Return takes the default of the first two questions, YES and NO. At the third prompt it is
  // simply a key other than ESC, so the conversion starts.
  for (const char* prompt : {"[YES]:", "[NO]:", "ESC to abort now"}) {
    ASSERT_TRUE(session.waitForText(prompt)) << prompt << "\n" << session.screen();
    session.send("\r");
  }
  EXPECT_EQ(session.waitForExit(), 0) << session.screen();
  EXPECT_EQ(session.row(1), kBanner);
  EXPECT_EQ(session.row(2), kRule);
  EXPECT_EQ(session.row(3), "Use seclevl as ACP name [YES]:YES");
  EXPECT_EQ(session.foreground(1, 1), kWhite);
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 2 * kTargetBytes);
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));

  // The same run with its keys from a pipe writes the same text, as it always did.
  TempDir piped;
  writeFile(piped.file("users.qlm"), source);
  PipedOptions options;
  options.arguments = {"users.qlm", "USERS.DAT"};
  options.input = "\r\r\r";
  // A directory of its own: USERS.DAT now exists in the first one, and the question whether to
  // overwrite it would take one of the three keys and add to the text.
  options.workingDirectory = piped.path();
  const PipedRun run = runPiped(kProgram, options);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string log = readFile(dir.file("log"));
  EXPECT_EQ(log, run.output);
  EXPECT_NE(log.find(kRule + "\nUse seclevl as ACP name [YES]:YES\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  // What the screen shows, row by row, is in the log.
  for (int row = 1; row <= 8; ++row) {
    EXPECT_NE(log.find(session.row(row)), std::string::npos) << "row " << row << "\n" << log;
  }
}

TEST(RedirectedOutputTest, ALogThatIsTheTargetIsRefused) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann Smith"));
  PtySession session(kProgram, {.arguments = {"users.qlm", "log"},
                                .workingDirectory = dir.path(),
                                .outputFile = dir.file("log")});
  // The redirection has already made the log when the program looks for its target, so the
  // question comes up although the test wrote no such file.
  ASSERT_TRUE(session.waitForText("Overwrite [Y/n] :")) << session.screen();
  session.send("y");
  EXPECT_EQ(session.waitForExit(), 1) << session.screen();
  EXPECT_NE(session.screen().find(kMark + " unable to create :log"), std::string::npos)
      << session.screen();
  const std::string log = readFile(dir.file("log"));
  EXPECT_NE(log.find(kMark + " unable to create :log"), std::string::npos) << log;
  EXPECT_EQ(log.find(std::string(10, '\0')), std::string::npos);  // no record in it
}

TEST(RedirectedOutputTest, TheRunTimeStopReportGoesToTheLogAndShowsOnTheTerminal) {
  TempDir dir;
  // A userbase that ends in a piece of a record: the opening stops the run at its size.
  writeFile(dir.file("users.qlm"),
            sourceRecord("Ann Smith") + sourceRecord("Bo") + std::string(10, 'x'));
  PtySession session(kProgram, {.arguments = {"--batch", "users.qlm", "USERS.DAT"},
                                .workingDirectory = dir.path(),
                                .outputFile = dir.file("log")});
  EXPECT_EQ(session.waitForExit(), 100) << session.screen();
  const std::string log = readFile(dir.file("log"));
  // Searched only as far as the colon: the four digits after it are not fixed here.
  const std::size_t report = log.find("Runtime error 100 at 0002:");
  ASSERT_NE(report, std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  const std::string meaning =
      "  disk read error: the userbase ends in a piece of a record\r\n"
      "  its size: 2 whole records and 10 bytes left over\r\n";
  // The digits count by their length alone, with 0000 in their place. Equal sizes also prove that
  // nothing follows the report in the log.
  EXPECT_EQ(log.size() - report,
            std::string("Runtime error 100 at 0002:0000.\r\n").size() + meaning.size());
  EXPECT_EQ(log.substr(log.size() - meaning.size()), meaning);
  // The screen holds rows without line ends, so only the part before the carriage return can be
  // found there.
  const std::size_t reportEnd = log.find('\r', report);
  EXPECT_NE(session.screen().find(log.substr(report, reportEnd - report)), std::string::npos)
      << session.screen();
  EXPECT_NE(session.screen().find("  its size: 2 whole records and 10 bytes left over"),
            std::string::npos)
      << session.screen();
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
}

TEST(RedirectedOutputTest, TheCursorColoursAndBreakOnTheTerminal) {
  TempDir dir;
  PtySession session(kProbe,
                     {.arguments = {"color", "9", "write", "prompt", "key", "position", "key"},
                      .startRow = 7,
                      .backgroundColor = "rgb:ffff/ffff/ffff",
                      .outputFile = dir.file("log")});
  ASSERT_TRUE(session.waitForText("prompt")) << session.screen();
  session.send("k");
  // The key k is character 107, which the probe shows as <107>. The next step shows the cursor's
  // row, 7 as in startRow; the column would be 12 after the 11 characters before it.
  ASSERT_TRUE(session.waitForText("@7")) << session.screen();
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(), 255);
  EXPECT_EQ(session.row(7), "prompt<107>@7^C");
  EXPECT_EQ(session.foreground(7, 1), kLightBlue);
  EXPECT_EQ(session.background(7, 1), 0);  // the terminal was asked for its colour too
  EXPECT_EQ(session.backgroundQueries(), 1);
  EXPECT_EQ(readFile(dir.file("log")), "prompt<107>@7^C\n");
}

}  // namespace
