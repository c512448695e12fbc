// A file whose first record holds no user, run as the built program: at a terminal the question
// is asked and answered by keys, from a pipe it is never put to the script (keys that would say
// yes are not taken) unless --any-records answers it.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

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

}  // namespace
