// --list and --acp-map in the built program, on real files: the list on a pipe and on a
// terminal (which it asks nothing), its CSV, and a conversion with a map file.
#include <dirent.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;

// The set holds "." and ".." too, which does no harm as both sides of a comparison have them. A
// folder that cannot be opened gives an empty set. Only names are kept, so a file rewritten in
// place does not show.
std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
  ::closedir(dir);
  return names;
}

// The levels are picked to collide: 1000, 1001 and 100 all read "100" once cut to three
// characters, while 255 stays alone. Byte 0x81 is the u with two dots in code page 437, expected
// as UTF-8 in the output, and the comma in that name makes the CSV quote it.
const std::string kUserbase = sourceRecord("Sysop", 255) + sourceRecord("M\x81ller, Hans", 1000) +
                              sourceRecord("Eve", 1001) + sourceRecord("Bob", 100);

TEST(UserListRunTest, TheListAndItsCsvComeOutAndNothingIsWritten) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), kUserbase);
  // Taken after the userbase is written, so that any further name comes from the runs.
  const std::set<std::string> before = entriesOf(dir.path());

  const PipedRun text =
      runPiped(kProgram, {.arguments = {"--list", "users.qlm"}, .workingDirectory = dir.path()});
  EXPECT_EQ(text.status, 0) << text.output << text.errors;
  // With no map each name is the level's text cut short, so 100 counts three users. 255 is missing
  // from the last block because just one level gives it.
  EXPECT_EQ(text.output,
            "     #  Name                             Level  ACP  EALL\n"
            "     1  Sysop                              255  255  NO\n"
            "     2  M\xc3\xbcller, Hans                      1000  100  NO\n"
            "     3  Eve                               1001  100  NO\n"
            "     4  Bob                                100  100  NO\n"
            "\n"
            "Users: 4\n"
            "ACP names and their users:\n"
            "  100        3\n"
            "  255        1\n"
            "Levels that give one ACP name, their text cut to 3 characters:\n"
            "  100: levels 100, 1000, 1001\n");

  // The rule covers 1000 and 1001. Levels 100 and 255 lie outside its range and keep their own
  // text.
  const PipedRun csv = runPiped(
      kProgram, {.arguments = {"--list", "--csv", "--acp-map=1000-1999=SYS", "--eall", "users.qlm"},
                 .workingDirectory = dir.path()});
  EXPECT_EQ(csv.status, 0) << csv.output << csv.errors;
  EXPECT_EQ(csv.output,
            "number,name,level,acp,eall\r\n"
            "1,Sysop,255,255,YES\r\n"
            "2,\"M\xc3\xbcller, Hans\",1000,SYS,YES\r\n"
            "3,Eve,1001,SYS,YES\r\n"
            "4,Bob,100,100,YES\r\n");
  EXPECT_EQ(entriesOf(dir.path()), before);
}

// A list is data: what goes wrong goes to standard error, and nothing of it into the list sent
// to a file. The rules of a map can come through a pipe.
TEST(UserListRunTest, TheListsFaultsGoToStandardErrorAndItsRulesMayComeThroughAPipe) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), kUserbase);
  const PipedRun missing = runPiped(
      kProgram, {.arguments = {"--list", "--csv", "nosuch.qlm"}, .workingDirectory = dir.path()});
  EXPECT_EQ(missing.status, 1);
  // Not even the CSV header may come out when the userbase cannot be opened.
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors,
            "\xe2\x96\xa0 unable to open :NOSUCH.QLM\n  file not found (2)\n"
            "\xe2\x96\xa0 an error occurred\n");

  // A run-time stop's report too.
  writeFile(dir.file("piece.qlm"), kUserbase + "piece");
  // Four whole records come before the five stray bytes, yet no row of them may reach the output.
  const PipedRun stopped = runPiped(
      kProgram, {.arguments = {"--list", "--csv", "piece.qlm"}, .workingDirectory = dir.path()});
  EXPECT_EQ(stopped.status, 100);
  EXPECT_EQ(stopped.output, "");
  // Only the start is compared, as the address after it is not fixed here.
  EXPECT_TRUE(stopped.errors.starts_with("Runtime error 100 at ")) << stopped.errors;

  // The rules come on standard input behind a UTF-8 byte order mark and a comment line; both must
  // be skipped for the rule to work.
  const PipedRun piped =
      runPiped(kProgram, {.arguments = {"--list", "--csv", "--acp-map=@-", "users.qlm"},
                          .input = "\xef\xbb\xbf# from a pipe\n1000-1999=SYS\n",
                          .workingDirectory = dir.path()});
  EXPECT_EQ(piped.status, 0) << piped.errors;
  EXPECT_EQ(piped.errors, "");
  EXPECT_EQ(piped.output,
            "number,name,level,acp,eall\r\n"
            "1,Sysop,255,255,NO\r\n"
            "2,\"M\xc3\xbcller, Hans\",1000,SYS,NO\r\n"
            "3,Eve,1001,SYS,NO\r\n"
            "4,Bob,100,100,NO\r\n");
}

TEST(UserListRunTest, OnATerminalTheListAsksNothing) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), kUserbase);
  PtySession session(kProgram, {.arguments = {"--list", "users.qlm"},
                                .workingDirectory = dir.path(),
                                .backgroundColor = "rgb:ffff/ffff/ffff"});
  EXPECT_EQ(session.waitForExit(), 0);
  // The session has a background colour to report, so zero here means the program did not ask.
  EXPECT_EQ(session.answers(), 0);
  EXPECT_EQ(session.backgroundQueries(), 0);
  EXPECT_NE(session.screen().find("Users: 4"), std::string::npos) << session.screen();
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
}

TEST(UserListRunTest, AConversionTakesItsMapFromAFile) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), kUserbase);
  // Blanks around the equals sign, small letters and a comment after a rule are all accepted; the
  // comment line is not counted among the 2 rules.
  writeFile(dir.file("levels.txt"), "# by level\n1000-1999 = sys\n100=USR   # the users\n");
  const PipedRun run = runPiped(
      kProgram, {.arguments = {"--batch", "--acp-map=@levels.txt", "users.qlm", "USERS.DAT"},
                 .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("  ACP map: 2 rules, for the levels they cover\n"), std::string::npos)
      << run.output;
  const std::string target = readFile(dir.file("USERS.DAT"));
  // Stops the test here, since the fields below are looked up by record number.
  ASSERT_EQ(target.size(), 4 * kTargetBytes);
  // No rule covers 255, so the level's own text stays; "sys" from the file is stored below in
  // capitals.
  EXPECT_EQ(acpField(target, 0), acpBytes(3, "255"));
  EXPECT_EQ(acpField(target, 1), acpBytes(3, "SYS"));
  EXPECT_EQ(acpField(target, 2), acpBytes(3, "SYS"));
  EXPECT_EQ(acpField(target, 3), acpBytes(3, "USR"));
}

}  // namespace
