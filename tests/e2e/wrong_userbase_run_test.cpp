// A file that holds no user records, run as the built program: at a terminal the question is
// asked and answered by keys, from a pipe it is never put to the script (keys that would say
// yes are not taken) unless --any-records answers it. The two paths the wrong way round: the
// USERS.DAT given as the userbase is named as one, and the userbase given as the target is
// asked about once more before it is replaced.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"
#include "tests/support/user_records.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;

// Three records of text: every length byte a letter, a blank or a stop, all but one (the
// comment's, a blank) past their fields.
std::string textFile() {
  const std::string line = "Lines of a README, not a userbase. ";
  std::string text;
  while (text.size() < 3 * kSourceBytes) text += line;
  return text.substr(0, 3 * kSourceBytes);
}

const std::string kWhy =
    kMark +
    " no user records in :NOTES.TXT\n"
    "  8 of 9 texts too long in record 1, the first at 0: length byte 76 > 30\n";

TEST(WrongUserbaseRunTest, KeysFromAPipeNeverSayYes) {
  TempDir dir;
  writeFile(dir.file("notes.txt"), textFile());
  writeOldFile(dir.file("USERS.DAT"), "old");
  const FileState before = fileState(dir.file("USERS.DAT"));
  const PipedRun run = runPiped(kProgram, {.arguments = {"notes.txt", "USERS.DAT"},
                                           .input = "yy" + kDefaultKeys,
                                           .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kHead + kWhy + "Convert it anyway [y/N]:NO\n" + kError);
  EXPECT_EQ(fileState(dir.file("USERS.DAT")), before);

  const PipedRun anyway =
      runPiped(kProgram, {.arguments = {"--any-records", "notes.txt", "USERS.DAT"},
                          .input = "y" + kDefaultKeys,
                          .workingDirectory = dir.path()});
  EXPECT_EQ(anyway.status, 0) << anyway.output;
  EXPECT_NE(anyway.output.find(kWhy + "Convert it anyway [y/N]:YES\n" + kMark +
                               " found :USERS.DAT    Overwrite [Y/n] :YES\n" + kDialogue),
            std::string::npos)
      << anyway.output;
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 3 * kTargetBytes);
}

TEST(WrongUserbaseRunTest, AtATerminalTheKeysAnswer) {
  static const struct {
    const char* label;
    std::string keys;
    const char* word;
  } cases[] = {
      {"Enter", "\r", "NO"},
      {"Esc", "\x1b", "NO"},
      {"n", "n", "NO"},
      // PgDn's scan code is 0x51 'Q', Shift-F6's 0x59 'Y': no answer either.
      {"PgDn, Shift-F6, then y", "\x1b[6~\x1b[17;2~y", "YES"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("notes.txt"), textFile());
    PtySession session(kProgram,
                       {.arguments = {"notes.txt", "USERS.DAT"}, .workingDirectory = dir.path()});
    ASSERT_TRUE(session.waitForText("Convert it anyway [y/N]:")) << c.label;
    session.send(c.keys);
    ASSERT_TRUE(session.waitForText(std::string("[y/N]:") + c.word)) << c.label << "\n"
                                                                     << session.screen();
    if (std::string(c.word) == "YES") {
      // The dialogue goes on; the records are converted as any others.
      ASSERT_TRUE(session.waitForText(kQuestion1)) << c.label << "\n" << session.screen();
      session.send(kDefaultKeys);
      EXPECT_EQ(session.waitForExit(), 0) << c.label << "\n" << session.screen();
      EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 3 * kTargetBytes) << c.label;
    } else {
      EXPECT_EQ(session.waitForExit(), 1) << c.label << "\n" << session.screen();
      EXPECT_NE(session.screen().find(kWhy), std::string::npos) << c.label << "\n"
                                                                << session.screen();
      EXPECT_FALSE(pathExists(dir.file("USERS.DAT"))) << c.label;
    }
  }
}

TEST(WrongUserbaseRunTest, TheTwoPathsTheWrongWayRoundLoseNothing) {
  TempDir dir;
  const std::string userbase = madeUpUserbase(/*seed=*/21, /*count=*/1781);
  writeOldFile(dir.file("OLDUSERS.QLM"), userbase);
  const PipedRun first = runPiped(
      kProgram,
      {.arguments = {"--batch", "--acp-from-level", "--no-eall", "OLDUSERS.QLM", "USERS.DAT"},
       .workingDirectory = dir.path()});
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_EQ(readFile(dir.file("USERS.DAT")).size(), 1781u * kTargetBytes);
  const FileState userbaseBefore = fileState(dir.file("OLDUSERS.QLM"));
  const FileState usersDatBefore = fileState(dir.file("USERS.DAT"));

  // At a terminal, as a new user would: the keys that answered the question before.
  const std::vector<std::string> swapped = {"USERS.DAT", "OLDUSERS.QLM"};
  {
    PtySession session(kProgram, {.arguments = swapped, .workingDirectory = dir.path()});
    ASSERT_TRUE(session.waitForText("Convert it anyway [y/N]:")) << session.screen();
    session.send("\r");
    EXPECT_EQ(session.waitForExit(), 1) << session.screen();
    EXPECT_NE(session.screen().find(kMark + " no user records in :USERS.DAT\n"
                                            "  it reads as a USERS.DAT: are the two paths the "
                                            "wrong way round?\n"
                                            "Convert it anyway [y/N]:NO\n"),
              std::string::npos)
        << session.screen();
  }
  // The userbase as the target, from a userbase: named, asked twice, and kept at Enter.
  writeOldFile(dir.file("OTHER.QLM"), madeUpUserbase(22, 5));
  for (const char* decline : {"\r", "n", "\x1b"}) {
    PtySession session(
        kProgram, {.arguments = {"OTHER.QLM", "OLDUSERS.QLM"}, .workingDirectory = dir.path()});
    ASSERT_TRUE(session.waitForText("Overwrite [Y/n] :")) << session.screen();
    session.send("\r");
    ASSERT_TRUE(session.waitForText("Replace a userbase with USERS.DAT records [y/N]:"))
        << session.screen();
    session.send(decline);
    EXPECT_EQ(session.waitForExit(), 1) << session.screen();
    EXPECT_NE(session.screen().find(
                  kMark + " it reads as a userbase, not a USERS.DAT :OLDUSERS.QLM\n" + kMark +
                  " found :OLDUSERS.QLM    Overwrite [Y/n] :YES\n"
                  "Replace a userbase with USERS.DAT records [y/N]:NO\n"),
              std::string::npos)
        << session.screen();
  }
  // In a batch run: refused, each with its reason.
  const PipedRun batch =
      runPiped(kProgram, {.arguments = {"--batch", "--overwrite", "USERS.DAT", "OLDUSERS.QLM"},
                          .workingDirectory = dir.path()});
  EXPECT_EQ(batch.status, 1) << batch.output;
  const PipedRun target =
      runPiped(kProgram, {.arguments = {"--batch", "--overwrite", "OTHER.QLM", "OLDUSERS.QLM"},
                          .workingDirectory = dir.path()});
  EXPECT_EQ(target.status, 1) << target.output;
  EXPECT_NE(target.output.find("Replace a userbase with USERS.DAT records [y/N]:NO\n"),
            std::string::npos)
      << target.output;
  EXPECT_EQ(fileState(dir.file("OLDUSERS.QLM")), userbaseBefore);
  EXPECT_EQ(fileState(dir.file("USERS.DAT")), usersDatBefore);

  // The run over the last run's output is asked nothing new, and the answer y replaces it.
  PtySession again(kProgram,
                   {.arguments = {"OLDUSERS.QLM", "USERS.DAT"}, .workingDirectory = dir.path()});
  ASSERT_TRUE(again.waitForText("Overwrite [Y/n] :")) << again.screen();
  EXPECT_EQ(again.screen().find("reads as"), std::string::npos) << again.screen();
  again.send("y" + kDefaultKeys);
  EXPECT_EQ(again.waitForExit(), 0) << again.screen();
}

}  // namespace
