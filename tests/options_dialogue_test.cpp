// The options dialogue in a terminal: the two questions, the name editor, the start prompt,
// every place Esc can be pressed, and the answers as they land in the converted records.
#include <gtest/gtest.h>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
// The texts are compared with the screen and with piped output, so their spelling and the missing
// space after the colon count.
const std::string kQuestion1 = "Use seclevl as ACP name [YES]:";
const std::string kEditor = "Enter default ACP name [NOR]:";
const std::string kQuestion2 = "Are users allowed to enter EALL messages [NO]:";
const std::string kStart = "Press a key to start the conversion, press ESC to abort now";
const std::string kAborted = kMark + " aborted";

// One step of a dialogue: wait until the screen shows `prompt`, then type `keys`.
struct Step {
  std::string prompt;
  // Raw terminal bytes, handed over in one send: \r is Enter, \x1b Esc, \x7f Backspace.
  std::string keys;
  int pauseMs = 0;  // before the keys: the keys before them have been taken
};

// Runs the program once from start to exit; afterwards a test inspects the final screen, the exit
// status and the converted file. Members are destroyed in reverse order, so the session goes
// before the folder it works in.
struct Dialogue {
  TempDir dir;
  std::unique_ptr<PtySession> session;
  // Stays at -1 until the constructor has the exit status.
  int status = -1;

  // Each step waits for its prompt, so that keys are not sent ahead of the question they answer.
  // The steps must lead to the program's end; with an answer left out, it would still be waiting
  // for a key when waitForExit() is reached.
  Dialogue(const std::string& source, const std::vector<Step>& steps) {
    writeFile(dir.file("users.qlm"), source);
    session = std::make_unique<PtySession>(
        kProgram,
        PtyOptions{.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
    for (const Step& step : steps) {
      // EXPECT and not ASSERT, which does not compile in a constructor: a missing prompt is
      // reported with the screen, and the remaining keys are still sent.
      EXPECT_TRUE(session->waitForText(step.prompt)) << step.prompt << "\n" << session->screen();
      // Matters where the prompt was already on the screen before the last keys. After Backspace
      // on an empty name the editor looks unchanged, so the wait proves nothing, and the 200 ms of
      // that case give the program time to take the key.
      session->pump(step.pauseMs);
      session->send(step.keys);
    }
    status = session->waitForExit();
  }
  // Reads the file anew on each call.
  std::string target() const { return readFile(dir.file("USERS.DAT")); }
};

// What bytes 202..205 hold: the length, then the characters, zeros after them.
std::string acpBytes(int length, std::string_view characters) {
  std::string field(4, '\0');
  field[0] = static_cast<char>(length);
  // Keeps the field at four bytes for up to three characters: acpBytes(1, "X") gives 01 'X' 00 00.
  // The length is passed separately because a case may expect leftover characters beyond it, as in
  // acpBytes(1, "723").
  field.replace(1, characters.size(), characters);
  return field;
}

// Bytes 202..205 (the ACP name) and 535 (EALL) of record k.
std::string acpField(const std::string& target, std::size_t k) {
  // Record 0 has its name at 202, record 1 at kTargetBytes + 202. substr() throws if that start
  // lies past the end of the data.
  return target.substr(k * kTargetBytes + 202, 4);
}
int eallFlag(const std::string& target, std::size_t k) {
  // The cast keeps a byte of 128 or more from coming out negative. The index is not range-checked,
  // so record k must be there in full.
  return static_cast<unsigned char>(target[k * kTargetBytes + 535]);
}

// Esc ends the run with status 1 at each of these places. At question 1 the notice follows on the
// same line; in the other cases it has a line of its own. The cursor ends at the start of the line
// below it.
TEST(OptionsDialogueTest, EscAnywhereAbortsWithTheScreenAsItStands) {
  static const struct {
    const char* label;
    std::vector<Step> steps;
    std::vector<std::string> rows;  // from row 3 on
    // Row first, then column; the first column is 1.
    std::pair<int, int> cursor;
  } cases[] = {
      {"question 1", {{kQuestion1, "\x1b"}}, {kQuestion1 + kAborted}, {4, 1}},
      {"name editor, empty",
       {{kQuestion1, "n"}, {kEditor, "\x1b"}},
       {kQuestion1 + "NO", kEditor, kAborted},
       {6, 1}},
      {"name editor after a and b",
       {{kQuestion1, "n"}, {kEditor, "ab"}, {"AB", "\x1b"}},
       {kQuestion1 + "NO", kEditor + "AB", kAborted},
       {6, 1}},
      {"question 2",
       {{kQuestion1, "\r"}, {kQuestion2, "\x1b"}},
       {kQuestion1 + "YES", kQuestion2 + "NO", "", kAborted},
       {7, 1}},
      {"start prompt",
       {{kQuestion1, "\r"}, {kQuestion2, "\r"}, {kStart, "\x1b"}},
       {kQuestion1 + "YES", kQuestion2 + "NO", "", kStart, kAborted},
       {8, 1}},
  };
  for (const auto& c : cases) {
    Dialogue run(sourceRecord("Sysop", 255), c.steps);
    EXPECT_EQ(run.status, 1) << c.label;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(run.session->row(static_cast<int>(3 + i)), c.rows[i]) << c.label << " row " << i;
    }
    // The last expected row is the one with the notice: row 3 for one entry, row 7 for five.
    const int abortRow = 2 + static_cast<int>(c.rows.size());
    // The abort line is in labelColor, whatever colour the dialogue left in force.
    const int abortColumn = static_cast<int>(c.rows.back().size() - kAborted.size() + 1);
    EXPECT_EQ(run.session->foreground(abortRow, abortColumn), kWhite) << c.label;
    EXPECT_EQ(run.session->foreground(abortRow, abortColumn + 2), kWhite) << c.label;
    EXPECT_EQ(run.session->cursor(), c.cursor) << c.label;
    EXPECT_EQ(run.target().size(), 0u) << c.label;  // created, left empty
    // The terminal settings must be put back on the abort path too, or the shell would inherit the
    // changed ones.
    EXPECT_TRUE(sameSettings(run.session->settingsBefore(), run.session->settingsNow())) << c.label;
  }
}

TEST(OptionsDialogueTest, AnswersAreShownInTheValueColour) {
  // Enter takes the default shown in brackets, YES and then NO, and the space starts the
  // conversion.
  Dialogue run(sourceRecord("Sysop", 255), {{kQuestion1, "\r"}, {kQuestion2, "\r"}, {kStart, " "}});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.session->row(3), kQuestion1 + "YES");
  EXPECT_EQ(run.session->foreground(3, 1), kWhite);
  // kQuestion1 has 30 characters, so column 31 holds the Y of YES. In the same way, column 47
  // holds the N of NO after the 46 characters of kQuestion2.
  EXPECT_EQ(run.session->foreground(3, 31), kLightBlue);
  EXPECT_EQ(run.session->row(4), kQuestion2 + "NO");
  EXPECT_EQ(run.session->foreground(4, 47), kLightBlue);
  EXPECT_EQ(run.session->row(5), "");
  EXPECT_EQ(run.session->row(6), kStart);
  EXPECT_EQ(run.session->foreground(6, 1), kWhite);
  EXPECT_EQ(run.session->row(7), kMark + " converting :Sysop");
}

// One case a few lines, its fields in the order of the struct.
// clang-format off
TEST(OptionsDialogueTest, TheAnswersReachEveryRecord) {
  // The ACP names of the two records when the security levels (123, then 7) are chosen: the
  // second keeps the tail of the first.
  const std::string level0 = acpBytes(3, "123");
  // The field goes from 03 '1' '2' '3' to 01 '7' '2' '3'.
  const std::string level1 = acpBytes(1, "723");
  const struct {
    const char* label;
    std::vector<Step> steps;
    std::string row3;
    std::string row4;  // the editor row, or question 2
    // The same for both records when a name was typed; they differ only where each record's own
    // security level is used.
    std::string acp0, acp1;
    int eall;
    // Counted over the whole run. With abcd, three letters fit and the d is refused, which makes
    // 1; deleting two typed letters makes 0, but Backspace on an empty name makes 1.
    int bells;
  } cases[] = {
      {"Enter at both: the security level, no EALL",
       {{kQuestion1, "\r"}, {kQuestion2, "\r"}, {kStart, " "}},
       kQuestion1 + "YES", kQuestion2 + "NO", level0, level1, 0, 0},
      {"lower-case y and j",
       {{kQuestion1, "y"}, {kQuestion2, "j"}, {kStart, "x"}},
       kQuestion1 + "YES", kQuestion2 + "YES", level0, level1, 1, 0},
      {"j at question 1, Y at question 2",
       {{kQuestion1, "j"}, {kQuestion2, "Y"}, {kStart, "\r"}},
       kQuestion1 + "YES", kQuestion2 + "YES", level0, level1, 1, 0},
      {"a b c d: ABC and one tone",
       {{kQuestion1, "n"}, {kEditor, "abcd"}, {"ABC", "\r"}, {kQuestion2, "n"}, {kStart, " "}},
       kQuestion1 + "NO", kEditor + "ABC", acpBytes(3, "ABC"), acpBytes(3, "ABC"), 0, 1},
      {"Backspace on empty: a tone, then Enter gives NOR",
       {{kQuestion1, "N"}, {kEditor, "\x7f"}, {kEditor, "\r", 200}, {kQuestion2, "\r"}, {kStart, " "}},
       kQuestion1 + "NO", kEditor + "NOR", acpBytes(3, "NOR"), acpBytes(3, "NOR"), 0, 1},
      {"typed, all deleted, Enter: NOR",
       {{kQuestion1, "n"}, {kEditor, "ab"}, {"AB", "\x7f\x08"}, {kEditor, "\r"},
        {kQuestion2, "\r"}, {kStart, " "}},
       kQuestion1 + "NO", kEditor + "NOR", acpBytes(3, "NOR"), acpBytes(3, "NOR"), 0, 0},
      {"one letter leaves 204 and 205 at 0",
       {{kQuestion1, "n"}, {kEditor, "x"}, {"X", "\r"}, {kQuestion2, "\r"}, {kStart, " "}},
       kQuestion1 + "NO", kEditor + "X", acpBytes(1, "X"), acpBytes(1, "X"), 0, 0},
      // Its scan code, 75, is 'K': never a typed byte.
      {"the Left arrow enters nothing",
       {{kQuestion1, "n"}, {kEditor, "\x1b[Dx"}, {"X", "\r"}, {kQuestion2, "\r"}, {kStart, " "}},
       kQuestion1 + "NO", kEditor + "X", acpBytes(1, "X"), acpBytes(1, "X"), 0, 0},
      {"control bytes ignored, byte 31 taken",
       {{kQuestion1, "n"}, {kEditor, "\x01\x02\x1fq"}, {"Q", "\r"}, {kQuestion2, "\r"},
        {kStart, " "}},
       kQuestion1 + "NO", kEditor + "\u25BCQ", acpBytes(2, "\x1fQ"), acpBytes(2, "\x1fQ"), 0, 0},
      {"a typed UTF-8 letter arrives as its code page 437 byte",
       {{kQuestion1, "n"}, {kEditor, "\xc3\xa9"}, {"\xc3\xa9", "\r"}, {kQuestion2, "\r"},
        {kStart, " "}},
       kQuestion1 + "NO", kEditor + "\xc3\xa9", acpBytes(1, "\x82"), acpBytes(1, "\x82"), 0, 0},
      {"the 0 of an extended key starts the conversion",
       {{kQuestion1, "\r"}, {kQuestion2, "\r"}, {kStart, "\x1b[B"}},
       kQuestion1 + "YES", kQuestion2 + "NO", level0, level1, 0, 0},
      {"other keys are ignored at the questions",
       {{kQuestion1, "x \x1b[A1"}, {kQuestion1, "\r"}, {kQuestion2, "q\x1b[6~"}, {kQuestion2, "y"},
        {kStart, " "}},
       kQuestion1 + "YES", kQuestion2 + "YES", level0, level1, 1, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The second record shows whether an answer holds beyond the first. Its level is shorter, 7
    // after 123, so that leftover characters become visible.
    Dialogue run(sourceRecord("Ann", 123) + sourceRecord("Bob", 7), c.steps);
    // The checks below need a finished conversion, so a failure ends the whole test here and later
    // cases are not run.
    ASSERT_EQ(run.status, 0) << c.label << "\n" << run.session->screen();
    EXPECT_EQ(run.session->row(3), c.row3) << c.label;
    EXPECT_EQ(run.session->row(4), c.row4) << c.label;
    EXPECT_EQ(run.session->bells(), c.bells) << c.label;
    const std::string target = run.target();
    // Must come before the field checks: eallFlag(target, 1) would read past the end of a shorter
    // string.
    ASSERT_EQ(target.size(), 2 * kTargetBytes) << c.label;
    EXPECT_EQ(acpField(target, 0), c.acp0) << c.label;
    EXPECT_EQ(acpField(target, 1), c.acp1) << c.label;
    EXPECT_EQ(eallFlag(target, 0), c.eall) << c.label;
    EXPECT_EQ(eallFlag(target, 1), c.eall) << c.label;
  }
}

TEST(OptionsDialogueTest, AFourthCharacterIsRefusedWithATone) {
  // d, e and f come in one write: the tone does not queue, one is played for the three.
  Dialogue run(sourceRecord("Ann"), {{kQuestion1, "n"},
                                     {kEditor, "abcdef"},
                                     {"ABC", "\x7f"},
                                     {kEditor + "AB", "z\r"},
                                     {kQuestion2, "\r"},
                                     {kStart, " "}});
  ASSERT_EQ(run.status, 0);
  // With ABC in place the d, e and f are refused, Backspace removes the C, and the z takes the
  // free place.
  EXPECT_EQ(run.session->row(4), kEditor + "ABZ");
  EXPECT_EQ(run.session->bells(), 1);
  // The literal is split because A and B are hex digits and would be read as part of the \x03
  // escape.
  EXPECT_EQ(acpField(run.target(), 0), std::string("\x03"
                                                   "ABZ",
                                                   4));
}

TEST(OptionsDialogueTest, KeysFromAPipe) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann", 123));
  // The input holds the answers to all prompts in turn: n, then x, y and Enter for the editor, j
  // for EALL, and the space that starts the conversion.
  PipedRun run = runPiped(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                                     .input = "nxy\rj ",
                                     .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0);
  // Compared whole and not searched, so an extra byte, such as one from a colour or cursor
  // sequence, makes it fail.
  EXPECT_EQ(run.output, kBanner + "\n" + kRule + "\n" + kQuestion1 + "NO\n" + kEditor + "XY\n" +
                            kQuestion2 + "YES\n\n" + kStart + "\n" + kMark + " converting :Ann\n" +
                            kMark + " succesfully converted :  1 users\n");
  const std::string target = readFile(dir.file("USERS.DAT"));
  // The explicit 4 keeps the final NUL, which would be lost without it. X is no hex digit, so
  // nothing needs splitting after \x02.
  EXPECT_EQ(acpField(target, 0), std::string("\x02XY\0", 4));
  EXPECT_EQ(eallFlag(target, 0), 1);
}

// The end of the input counts as an abort and not as Enter: no default stands in for an answer
// that never came.
TEST(OptionsDialogueTest, InputEndingEarlyConvertsNothing) {
  static const struct {
    const char* label;
    // The keys stop just short of the answer at the labelled place: "nab" opens the editor and
    // types two letters but lacks the Enter, and "\r\r" answers both questions but does not start
    // the conversion.
    std::string keys;
  } cases[] = {
      {"at question 1", ""},
      {"in the name editor", "nab"},
      {"at question 2", "\r"},
      {"at the start prompt", "\r\r"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
    PipedRun run = runPiped(
        kProgram,
        {.arguments = {"users.qlm", "USERS.DAT"}, .input = c.keys, .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 1) << c.label;
    // Searched for and not compared whole, since the text before the notice differs from case to
    // case.
    EXPECT_NE(run.output.find(kAborted + "\n"), std::string::npos) << c.label << run.output;
    EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 0u) << c.label;
  }
}

}  // namespace
