// The options that answer the questions, in whole runs of the program: on real files, on a
// terminal where nothing is typed, and the fault line in its colours.
#include <gtest/gtest.h>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kOldTarget = "old contents";

// Two users whose security levels (123, then 7) differ from every ACP name given below.
const std::string kSource = sourceRecord("Ann", 123) + sourceRecord("Bob", 7);

struct Outcome {
  PipedRun run;
  FileState target;
};

// One run in a fresh directory holding users.qlm and, when `targetExists`, an old USERS.DAT.
Outcome convert(std::vector<std::string> options, const std::string& keys, bool targetExists) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), kSource);
  if (targetExists) writeOldFile(dir.file("USERS.DAT"), kOldTarget);
  options.push_back("users.qlm");
  options.push_back("USERS.DAT");
  Outcome outcome;
  outcome.run =
      runPiped(kProgram, {.arguments = options, .input = keys, .workingDirectory = dir.path()});
  outcome.target = fileState(dir.file("USERS.DAT"));
  outcome.target.modifiedNs = 0;  // two runs in two directories: only the bytes compare
  return outcome;
}

TEST(CommandLineAnswersRunTest, ABatchRunConvertsTheSameWhetherOrNotTheTargetExists) {
  const std::vector<std::string> options = {"--batch", "--acp=NOR", "--no-eall", "--overwrite"};
  const Outcome fresh = convert(options, "", false);
  const Outcome again = convert(options, "", true);
  ASSERT_EQ(fresh.run.status, 0) << fresh.run.output;
  ASSERT_EQ(again.run.status, 0) << again.run.output;
  EXPECT_EQ(again.target, fresh.target);
  ASSERT_EQ(fresh.target.bytes.size(), 2 * kTargetBytes);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(fresh.target.bytes.substr(k * kTargetBytes + 202, 4), "\x03NOR") << k;
    EXPECT_EQ(fresh.target.bytes[k * kTargetBytes + 535], 0) << k;
  }
  const std::string dialogue =
      "Use seclevl as ACP name [YES]:NO\n"
      "Enter default ACP name [NOR]:NOR\n"
      "Are users allowed to enter EALL messages [NO]:NO\n"
      "\n" +
      kMark + " converting :Bob\n" + kMark + " succesfully converted :  2 users\n";
  EXPECT_EQ(fresh.run.output, kHead + dialogue);
  EXPECT_EQ(again.run.output,
            kHead + kMark + " found :USERS.DAT    Overwrite [Y/n] :YES\n" + dialogue);
}

TEST(CommandLineAnswersRunTest, TheFaultLineShowsTheOptionInTheValueColour) {
  PtySession session(kProgram, {.arguments = {"--eall", "--no-eall", "a", "b"}});
  ASSERT_EQ(session.waitForExit(), 2);
  EXPECT_EQ(session.row(3), kMark + " contradicting options :--eall --no-eall");
  EXPECT_EQ(session.foreground(3, 3), kWhite);
  EXPECT_EQ(session.foreground(3, 25), kWhite);  // the colon
  EXPECT_EQ(session.foreground(3, 26), kLightBlue);
  EXPECT_EQ(session.foreground(3, 40), kLightBlue);
  EXPECT_EQ(session.row(4), kUsage);
  EXPECT_EQ(session.foreground(4, 3), kWhite);
}

// A run that read a key would wait for ever on a terminal where nothing is typed.
TEST(CommandLineAnswersRunTest, ABatchRunReadsNoKey) {
  for (const bool targetExists : {false, true}) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), kSource);
    if (targetExists) writeFile(dir.file("USERS.DAT"), kOldTarget);
    PtySession session(kProgram, {.arguments = {"--batch", "--overwrite", "users.qlm", "USERS.DAT"},
                                  .workingDirectory = dir.path()});
    ASSERT_EQ(session.waitForExit(), 0) << targetExists << "\n" << session.screen();
    const int first = targetExists ? 4 : 3;  // after the overwrite question
    EXPECT_EQ(session.row(first), "Use seclevl as ACP name [YES]:YES");
    EXPECT_EQ(session.row(first + 1), "Are users allowed to enter EALL messages [NO]:NO");
    EXPECT_EQ(session.row(first + 2), "");
    EXPECT_EQ(session.row(first + 3), kMark + " converting :Bob");
    EXPECT_EQ(session.row(first + 4), kMark + " succesfully converted :  2 users");
    EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 2 * kTargetBytes) << targetExists;
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
  }
}

}  // namespace
