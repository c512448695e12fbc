// Whole runs on real files: records in order, the summary, the opening failures, the
// overwrite question and what each answer leaves on disk.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/fault_runs.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

// The converter is tested as a process of its own: through runPiped where the whole output is
// compared, through PtySession where terminal keys, colours, the cursor or timing matter.
const std::string kProgram = QLMTOVEL_PATH;

// The expected tail of a successful piped run. lastNames is what the progress line holds at the
// end, which may mix several names, and count must come already padded to its field of three.
std::string summary(const std::string& lastNames, const std::string& count) {
  return kMark + " converting :" + lastNames + "\n" + kMark + " succesfully converted :" + count +
         " users\n";
}

// The run starts inside dir, so relative names on the command line mean files of the test's own
// folder. The default keys answer the dialogue only; a test that may meet the overwrite question
// has to put its answer in front of them.
PipedRun convert(const TempDir& dir, const std::string& source, const std::string& target,
                 const std::string& keys = kDefaultKeys) {
  return runPiped(kProgram,
                  {.arguments = {source, target}, .input = keys, .workingDirectory = dir.path()});
}

TEST(ConversionRunTest, EveryRecordIsConvertedInOrder) {
  TempDir dir;
  const char* names[] = {"Jan Kowalski", "Sysop", "Anna-Lena Berg", "Bo"};
  std::string source;
  for (const char* name : names) source += sourceRecord(name);
  writeFile(dir.file("users.qlm"), source);

  PipedRun run = convert(dir, "users.qlm", "USERS.DAT");
  EXPECT_EQ(run.status, 0);
  // Names are written over one another from the same column and a shorter one erases nothing
  // beyond its own length: "Bo" covers the "An" of "Anna-Lena Berg" and leaves "Bona-Lena Berg".
  // The earlier "Sysop" leaves no trace because the 14 characters after it cover the whole 12 of
  // "Jan Kowalski".
  EXPECT_EQ(run.output, kHead + kDialogue + summary("Bona-Lena Berg", "  4"));
  const std::string target = readFile(dir.file("USERS.DAT"));
  // Has to stop the test on failure, since the loop below indexes up to the start of the fourth
  // record and would read past a shorter file.
  ASSERT_EQ(target.size(), 4 * kTargetBytes);
  for (std::size_t k = 0; k < 4; ++k) {
    const std::string name = names[k];
    // A target record opens with a length byte and the name follows it, so record k has its length
    // at k * kTargetBytes and its text one byte later.
    EXPECT_EQ(static_cast<unsigned char>(target[k * kTargetBytes]), name.size()) << k;
    EXPECT_EQ(target.substr(k * kTargetBytes + 1, name.size()), name) << k;
  }
  EXPECT_EQ(readFile(dir.file("users.qlm")), source);  // the userbase is never changed
}

TEST(ConversionRunTest, AnEmptySourceConvertsNothing) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), "");
  PipedRun run = convert(dir, "users.qlm", "USERS.DAT");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kHead + kDialogue + summary("", "  0"));
  // Even with nothing to convert, the target has to be created, as a file of zero bytes.
  EXPECT_TRUE(pathExists(dir.file("USERS.DAT")));
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 0u);
}

// Three is a minimum width: 7 gets two spaces and 42 gets one, while 1234 widens the field and
// loses no digit.
TEST(ConversionRunTest, TheCountStandsInAFieldOfThree) {
  static const struct {
    int records;
    const char* shown;
  } cases[] = {{7, "  7"}, {42, " 42"}, {1234, "1234"}};
  for (const auto& c : cases) {
    // A new folder for each case, because a USERS.DAT left by the case before would bring up the
    // overwrite question and shift the keys.
    TempDir dir;
    std::string source;
    for (int i = 0; i < c.records; ++i) source += sourceRecord("User " + std::to_string(i + 1));
    writeFile(dir.file("users.qlm"), source);
    PipedRun run = convert(dir, "users.qlm", "USERS.DAT");
    EXPECT_EQ(run.status, 0) << c.records;
    EXPECT_NE(run.output.find(kMark + " succesfully converted :" + c.shown + " users\n"),
              std::string::npos)
        << c.records << "\n"
        << run.output;
    EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), c.records * kTargetBytes) << c.records;
  }
}

// The line of the first call of `call` in the unit `unit` (a path below the sources).
int lineOfCall(const std::string& unit, const std::string& call) {
  std::istringstream text(readFile(std::string(SOURCE_DIR) + "/" + unit));
  int lineNumber = 0;
  for (std::string line; std::getline(text, line);) {
    ++lineNumber;
    // Plain text search: the first line that holds the string wins, be it a call, a declaration or
    // a comment. The units searched must therefore not mention it before the call that is meant.
    if (line.find(call) != std::string::npos) return lineNumber;
  }
  // Lines count from 1, so 0 can only mean that nothing matched; callers assert on it before they
  // build a place from the number.
  return 0;
}

std::string place(unsigned unit, int line) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", unit, static_cast<unsigned>(line));
  return text;
}

const std::string kPieceMeaning = "  disk read error: the userbase ends in a piece of a record\r\n";

TEST(ConversionRunTest, ASizeThatIsNoWholeNumberOfRecordsStopsTheRunBeforeAnyQuestion) {
  TempDir dir;
  writeFile(dir.file("users.qlm"),
            sourceRecord("First") + sourceRecord("Second") + std::string(10, 'x'));
  writeFile(dir.file("USERS.DAT"), "old");
  // The "y" stands ready for an overwrite question that must not come: the expected output below
  // goes from the head straight to the report, although USERS.DAT exists.
  PipedRun run = convert(dir, "users.qlm", "USERS.DAT", "y" + kDefaultKeys);
  EXPECT_EQ(run.status, 100);
  // The place is that of the opening's own stop (unit 0002), its line in hexadecimal.
  const int stopLine = lineOfCall("app/open_userbases.cpp", "runTimeStopSaying(");
  ASSERT_NE(stopLine, 0) << "no runTimeStopSaying( in app/open_userbases.cpp";
  EXPECT_EQ(run.output, kHead + "Runtime error 100 at " + place(2, stopLine) + ".\r\n" +
                            kPieceMeaning +
                            "  its size: 2 whole records and 10 bytes left over\r\n");
  EXPECT_EQ(readFile(dir.file("USERS.DAT")), "old");
  // The old target keeping its contents is not enough; the stopped run must not leave another file
  // next to it either.
  EXPECT_TRUE(newFilesBeside(dir.file("USERS.DAT")).empty());
}

TEST(ConversionRunTest, AUserbaseThatGrowsAPieceDuringTheRunStopsAfterTheWholeRecords) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("First") + sourceRecord("Second"));
  PtySession session(kProgram,
                     {.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
  // Once this question is on the screen the opening has passed its size check. Writing the longer
  // file any earlier could make the run stop there instead, with the other report.
  ASSERT_TRUE(session.waitForText("Use seclevl as ACP name")) << session.screen();
  // The size was whole when the userbase was opened; the piece comes after it.
  writeFile(dir.file("users.qlm"),
            sourceRecord("First") + sourceRecord("Second") + std::string(10, 'x'));
  session.send(kDefaultKeys);
  EXPECT_EQ(session.waitForExit(), 100) << session.screen();
  // The report follows the progress line with no line end before it; no summary.
  const std::string screen = session.screen();
  const int readLine = lineOfCall("app/record_blocks.cpp", "readRecords(");
  ASSERT_NE(readLine, 0) << "no readRecords( in app/record_blocks.cpp";
  // "Second" is longer than "First" and covers it completely, so no remainder stands before the
  // report. The last two characters of the meaning, its carriage return and line feed, are cut off
  // because the screen text has no carriage returns.
  const std::string report = "converting :SecondRuntime error 100 at " + place(6, readLine) +
                             ".\n" + kPieceMeaning.substr(0, kPieceMeaning.size() - 2);
  EXPECT_NE(screen.find(report), std::string::npos) << screen;
  // The line about the size belongs to the stop at the opening; a stop while reading records has
  // only the meaning.
  EXPECT_EQ(screen.find("its size"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("succesfully"), std::string::npos) << screen;
  // An unfinished conversion never takes the target's name.
  EXPECT_FALSE(pathExists(dir.file("USERS.DAT")));
}

TEST(ConversionRunTest, ASourceThatCannotBeOpenedIsReportedUpperCased) {
  TempDir dir;
  ::mkdir(dir.file("folder.qlm").c_str(), 0755);
  // Serves twice: as the target that must stay as it is in every case, and as the plain file that
  // one of the cases uses as if it were a folder.
  writeFile(dir.file("USERS.DAT"), "keep");
  static const struct {
    const char* label;
    const char* source;
    const char* shown;
    const char* reason;  // the line under it
  } cases[] = {
      {"missing file", "missing.qlm", "MISSING.QLM", "  file not found (2)"},
      {"directory", "folder.qlm", "FOLDER.QLM", "  is a folder, not a file (5)"},
      {"a device", "/dev/null", "/DEV/NULL", "  is a device or a pipe, not a file (5)"},
      {"a missing folder", "none/users.qlm", "NONE/USERS.QLM", "  file not found (2)"},
      {"a file used as a folder", "USERS.DAT/users.qlm", "USERS.DAT/USERS.QLM",
       "  path not found (3)"},
      {"letters above 0x7F stay", "b\xe9r.qlm", "B\xe9R.QLM", "  file not found (2)"},
  };
  for (const auto& c : cases) {
    PipedRun run = convert(dir, c.source, "USERS.DAT");
    // A failed opening ends with status 1, unlike a run-time stop, which ends with its error
    // number, such as 100.
    EXPECT_EQ(run.status, 1) << c.label;
    // 0xE9 is shown as its code page 437 glyph, U+0398.
    std::string shown = c.shown;
    // The glyph takes two bytes in UTF-8, so a single byte is replaced by a longer string. The
    // other cases contain no 0xE9 and pass through unchanged.
    if (const auto at = shown.find('\xe9'); at != std::string::npos) shown.replace(at, 1, "\u0398");
    EXPECT_EQ(run.output,
              kHead + kMark + " unable to open :" + shown + "\n" + c.reason + "\n" + kError)
        << c.label;
    EXPECT_EQ(readFile(dir.file("USERS.DAT")), "keep") << c.label;  // not even looked at
  }
}

TEST(ConversionRunTest, ATargetThatCannotBeCreatedIsReportedAsTyped) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  PipedRun run = convert(dir, "users.qlm", "no/such/folder/users.dat");
  EXPECT_EQ(run.status, 1);
  // kDialogue is missing on purpose: the target is tried before the questions, so the run ends
  // without asking them. The path keeps its lower case here, whereas a source that fails to open
  // is shown in upper case.
  EXPECT_EQ(run.output, kHead + kMark + " unable to create :no/such/folder/users.dat\n" +
                            "  path not found (3)\n" + kError);
}

// On a terminal an extended key arrives as 0 and its scan code: the 0 is ignored and the scan
// code judged as a key of its own.
TEST(ConversionRunTest, ExtendedKeysAtTheOverwriteQuestion) {
  static const struct {
    const char* label;
    // Escape sequences as a terminal sends them, followed by the one letter that is meant as the
    // answer.
    const char* keys;
    const char* word;
  } cases[] = {
      // Their scan codes are no answer: PgDn's is 0x51 'Q', Shift-F6's 0x59 'Y'.
      {"PgDn and Shift-F6 ignored, then q", "\x1b[6~\x1b[17;2~q", "QUIT"},
      {"Up (0x48 'H') and Left (0x4B 'K') ignored, then n", "\x1b[A\x1b[Dn", "NO"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
    writeFile(dir.file("users.dat"), "old contents");
    PtySession session(kProgram,
                       {.arguments = {"users.qlm", "users.dat"}, .workingDirectory = dir.path()});
    // The end of the overwrite prompt; keys are sent only once it is on the screen.
    ASSERT_TRUE(session.waitForText("] :")) << c.label;
    session.send(c.keys);
    // No and quit both end the run with status 1 and leave the old target alone.
    EXPECT_EQ(session.waitForExit(), 1) << c.label;
    EXPECT_EQ(session.row(3), kMark + " found :USERS.DAT    Overwrite [Y/n] :" + c.word) << c.label;
    // The mark takes column 1 and " found :" columns 2 to 9, so the path covers 10 to 18. After
    // four spaces "Overwrite" starts at 23, and the answer word starts at 40, which makes 41 its
    // second letter.
    EXPECT_EQ(session.foreground(3, 10), kLightBlue) << c.label;  // the path
    EXPECT_EQ(session.foreground(3, 24), kWhite) << c.label;      // "Overwrite"
    EXPECT_EQ(session.foreground(3, 41), kLightBlue) << c.label;  // the answer word
    EXPECT_EQ(session.row(4), kMark + " an error occurred") << c.label;
    EXPECT_EQ(readFile(dir.file("users.dat")), "old contents") << c.label;
  }
}

TEST(ConversionRunTest, TheTargetMayNotBeTheSource) {
  static const struct {
    const char* label;
    const char* target;
    // Sets up whatever the target path needs before the run. Even "s/../users.qlm" needs it, since
    // the path resolves only when the folder s exists.
    void (*prepare)(const TempDir&);
  } cases[] = {
      {"the same path", "users.qlm", [](const TempDir&) {}},
      {"another spelling", "./users.qlm", [](const TempDir&) {}},
      {"a way through a folder", "s/../users.qlm",
       [](const TempDir& dir) { ::mkdir(dir.file("s").c_str(), 0755); }},
      {"a symbolic link", "link.dat",
       [](const TempDir& dir) {
         // The link's own target is relative and is resolved from the folder the link is in.
         // ASSERT_EQ needs a function that returns void, and a failure here leaves only this
         // lambda.
         ASSERT_EQ(::symlink("users.qlm", dir.file("link.dat").c_str()), 0);
       }},
      {"a hard link", "hard.dat",
       [](const TempDir& dir) {
         ASSERT_EQ(::link(dir.file("users.qlm").c_str(), dir.file("hard.dat").c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string source = sourceRecord("Sysop") + sourceRecord("Guest");
    writeFile(dir.file("users.qlm"), source);
    c.prepare(dir);
    std::string shown = c.target;
    // The question shows the path in upper case, while the failure after it shows it as typed. The
    // cast to unsigned char is needed because toupper is undefined for negative values other than
    // EOF.
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The target exists under each of these names, so the question does come. The "y" accepts, and
    // the refusal has to follow from the two paths being one file, not from the answer.
    PipedRun run = convert(dir, "users.qlm", c.target, "y" + kDefaultKeys);
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.output, kHead + kMark + " found :" + shown + "    Overwrite [Y/n] :" + kMark +
                              " unable to create :" + c.target +
                              "\n  is the userbase itself, which the records would overwrite\n" +
                              kError)
        << c.label;
    // Compares the contents and not just the status, because opening the target for writing could
    // already have emptied the userbase.
    EXPECT_EQ(readFile(dir.file("users.qlm")), source) << c.label;
  }
}

TEST(ConversionRunTest, AReadOnlySourceIsConverted) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  // With no write permission for anyone, an ordinary user can open the userbase only if the
  // converter asks for reading alone.
  ASSERT_EQ(::chmod(dir.file("users.qlm").c_str(), 0444), 0);
  PipedRun run = convert(dir, "users.qlm", "USERS.DAT");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), kTargetBytes);
}

// Permissions bind only a user other than root: when the tests run as root, the runs below are
// made as nobody, with a copy of the program in the test's folder, since nobody may not reach
// the build tree (a checkout in root's home, mode 0700).
TEST(ConversionRunTest, AccessDeniedIsReportedLikeAnyOtherFailure) {
  const OtherUser& user = unprivilegedUser();
  // A missing user or a failed copy of the program skips the test with its reason, since neither
  // says anything about the converter.
  if (!user.unavailable.empty())
    GTEST_SKIP() << "no user whom permissions bind: " << user.unavailable;
  TempDir dir;
  std::string why;
  const std::string program = copyProgramInto(dir, kProgram, &why);
  if (program.empty()) GTEST_SKIP() << "no copy of the program to run: " << why;
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  // Modes are set explicitly after writing, so that they do not depend on the umask: the other
  // user must be able to read this file and must be refused the next one.
  ASSERT_EQ(::chmod(dir.file("users.qlm").c_str(), 0644), 0);
  writeFile(dir.file("secret.qlm"), sourceRecord("Sysop"));
  ASSERT_EQ(::chmod(dir.file("secret.qlm").c_str(), 0000), 0);
  writeFile(dir.file("locked.dat"), "old contents");
  ASSERT_EQ(::chmod(dir.file("locked.dat").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(dir.file("closed").c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0555), 0);  // whatever the umask took away

  static const struct {
    const char* label;
    const char* source;
    const char* target;
    // Only the case with an existing target reaches a question, so it alone supplies a key; the
    // others end before any key is needed.
    const char* keys;
    std::string output;
  } cases[] = {
      {"unreadable source", "secret.qlm", "USERS.DAT", "",
       kHead + kMark + " unable to open :SECRET.QLM\n  access denied (5)\n" + kError},
      {"read-only target, overwrite", "users.qlm", "locked.dat", "y",
       kHead + kMark + " found :LOCKED.DAT    Overwrite [Y/n] :" + kMark +
           " unable to create :locked.dat\n  access denied (5)\n" + kError},
      {"folder without write access", "users.qlm", "closed/USERS.DAT", "",
       kHead + kMark + " unable to create :closed/USERS.DAT\n  access denied (5)\n" + kError},
  };
  for (const auto& c : cases) {
    PipedRun run = runPiped(program, {.arguments = {c.source, c.target},
                                      .input = c.keys,
                                      .workingDirectory = dir.path(),
                                      .userId = user.userId,
                                      .groupId = user.groupId});
    // 125 to 127: the program never ran, so nothing about access was checked.
    ASSERT_LT(run.status, 125) << c.label << ": " << run.errors;
    EXPECT_EQ(run.status, 1) << c.label << "\n" << run.errors;
    EXPECT_EQ(run.output, c.output) << c.label;
  }
  // The cases share one folder, so these checks cover them all: accepting the overwrite did not
  // touch the read-only file, and the unreadable source did not lead to a new target.
  EXPECT_EQ(readFile(dir.file("locked.dat")), "old contents");
  EXPECT_FALSE(pathExists(dir.file("USERS.DAT")));
}

TEST(ConversionRunTest, WildcardsInAPathAreOrdinaryCharacters) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  writeFile(dir.file("USERS.DAT"), "keep");
  // "USERS.*" names no file, even though USERS.DAT matches it as a pattern.
  PipedRun run = convert(dir, "users.qlm", "USERS.*");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(readFile(dir.file("USERS.DAT")), "keep");
  // The star becomes part of the new file's name, and the one record goes there.
  EXPECT_EQ(readFile(dir.file("USERS.*")).size(), kTargetBytes);
}

TEST(ConversionRunTest, ProgressShowsEachNameFromColumnFifteen) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("ALEXANDER") + sourceRecord("BOB"));
  PtySession session(kProgram,
                     {.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
  ASSERT_TRUE(session.waitForText("[YES]:"));
  session.send("\r\r ");
  ASSERT_EQ(session.waitForExit(), 0);
  // "BOB" replaces the first three letters of "ALEXANDER", and "XANDER" stays in columns 18 to 23.
  // The leftover letters keep the colour of a name, which is why the loop below checks light blue
  // up to 23.
  EXPECT_EQ(session.row(7), kMark + " converting :BOBXANDER");
  for (int column = 1; column <= 14; ++column) {
    EXPECT_EQ(session.foreground(7, column), kWhite) << column;
  }
  for (int column = 15; column <= 23; ++column) {
    EXPECT_EQ(session.foreground(7, column), kLightBlue) << column;
  }
  EXPECT_EQ(session.row(8), kMark + " succesfully converted :  2 users");
  EXPECT_EQ(session.foreground(8, 24), kWhite);      // the colon
  EXPECT_EQ(session.foreground(8, 27), kLightBlue);  // the count "  2"
  EXPECT_EQ(session.foreground(8, 29), kWhite);      // " users"
  // The summary ends its line, which leaves the cursor at the start of the row below it.
  EXPECT_EQ(session.cursor(), std::make_pair(9, 1));
}

TEST(ConversionRunTest, ANameLongerThanItsFieldIsShownAsItsLengthSays) {
  TempDir dir;
  const std::string name = "Maximilian Alexander von Hohenzollern-Sig";  // 41 characters
  // The length byte is given separately from the text, so the record can claim 41 characters.
  writeFile(dir.file("users.qlm"), sourceRecordWithLength(name, 41));
  PipedRun run = convert(dir, "users.qlm", "USERS.DAT");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find(kMark + " converting :" + name + "\n"), std::string::npos)
      << run.output;
  // The progress line shows all 41 characters, but the target's length byte stops at 30, which
  // would end the name at "Maximilian Alexander von Hohen". Only the length is checked here.
  EXPECT_EQ(static_cast<unsigned char>(readFile(dir.file("USERS.DAT"))[0]), 30);
}

}  // namespace
