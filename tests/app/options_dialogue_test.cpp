// The options dialogue on a terminal: the two questions, the name editor, the start prompt,
// every place Esc can be pressed, and the answers as they land in the converted records. The
// keys are those the key decoder hands over: Backspace 8, an extended key 0 and its scan code.
#include <gtest/gtest.h>

#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

struct Dialogue {
  MemoryFileSystem files;
  ProgramRun run;

  Dialogue(const std::string& source, const std::string& keys) {
    files.put("users.qlm", source);
    run = runProgram(files, {"users.qlm", "USERS.DAT"}, {.keys = keys});
  }
  std::string target() const { return files.bytes("USERS.DAT"); }
};

TEST(OptionsDialogueTest, EscAnywhereAbortsWithTheScreenAsItStands) {
  static const struct {
    const char* label;
    std::string keys;
    std::vector<std::string> rows;  // from row 3 on
    std::pair<int, int> cursor;
  } cases[] = {
      {"question 1", "\x1b", {kQuestion1 + kAborted}, {4, 1}},
      {"name editor, empty", "n\x1b", {kQuestion1 + "NO", kEditor, kAborted}, {6, 1}},
      {"name editor after a and b",
       "nab\x1b",
       {kQuestion1 + "NO", kEditor + "AB", kAborted},
       {6, 1}},
      {"question 2", "\r\x1b", {kQuestion1 + "YES", kQuestion2 + "NO", "", kAborted}, {7, 1}},
      {"start prompt",
       "\r\r\x1b",
       {kQuestion1 + "YES", kQuestion2 + "NO", "", kStart, kAborted},
       {8, 1}},
  };
  for (const auto& c : cases) {
    Dialogue dialogue(sourceRecord("Sysop", 255), c.keys);
    const ProgramRun& run = dialogue.run;
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.keysRead, static_cast<int>(c.keys.size())) << c.label;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(run.row(static_cast<int>(3 + i)), c.rows[i]) << c.label << " row " << i;
    }
    const int abortRow = 2 + static_cast<int>(c.rows.size());
    // The abort line is in labelColor, whatever colour the dialogue left in force.
    const int abortColumn = static_cast<int>(c.rows.back().size() - kAborted.size() + 1);
    EXPECT_EQ(run.foreground(abortRow, abortColumn), kWhite) << c.label;
    EXPECT_EQ(run.foreground(abortRow, abortColumn + 2), kWhite) << c.label;
    EXPECT_EQ(run.terminal().cursor(), c.cursor) << c.label;
    // Made for the run and never started: not left behind.
    EXPECT_FALSE(dialogue.files.exists("USERS.DAT")) << c.label;
    EXPECT_TRUE(run.rawModeEntered && run.terminalRestored) << c.label;
  }
}

// One case a few lines, its fields in the order of the struct.
// clang-format off
TEST(OptionsDialogueTest, TheAnswersReachEveryRecord) {
  // The ACP names of the two records when the security levels (123, then 7) are chosen: the
  // second keeps the tail of the first.
  const std::string level0 = acpBytes(3, "123");
  const std::string level1 = acpBytes(1, "723");
  const struct {
    const char* label;
    std::string keys;
    std::string row3;
    std::string row4;  // the editor row, or question 2
    std::string acp0, acp1;
    int eall;
    std::vector<std::pair<int, int>> tones;
  } cases[] = {
      {"Enter at both: the security level, no EALL", "\r\r ",
       kQuestion1 + "YES", kQuestion2 + "NO", level0, level1, 0, {}},
      {"lower-case y and j", "yjx",
       kQuestion1 + "YES", kQuestion2 + "YES", level0, level1, 1, {}},
      {"j at question 1, Y at question 2", "jY\r",
       kQuestion1 + "YES", kQuestion2 + "YES", level0, level1, 1, {}},
      {"a b c d: ABC and one tone", "nabcd\rn ",
       kQuestion1 + "NO", kEditor + "ABC", acpBytes(3, "ABC"), acpBytes(3, "ABC"), 0, {{1000, 50}}},
      {"Backspace on empty: a tone, then Enter gives NOR", "N\b\r\r ",
       kQuestion1 + "NO", kEditor + "NOR", acpBytes(3, "NOR"), acpBytes(3, "NOR"), 0, {{1000, 50}}},
      {"typed, all deleted, Enter: NOR", "nab\b\b\r\r ",
       kQuestion1 + "NO", kEditor + "NOR", acpBytes(3, "NOR"), acpBytes(3, "NOR"), 0, {}},
      {"one letter leaves 204 and 205 at 0", "nx\r\r ",
       kQuestion1 + "NO", kEditor + "X", acpBytes(1, "X"), acpBytes(1, "X"), 0, {}},
      // Its scan code, 75, is 'K': never a typed byte, and no tone.
      {"the Left arrow (0, then scan code K) enters nothing", std::string("n\0Kx\r\r ", 7),
       kQuestion1 + "NO", kEditor + "X", acpBytes(1, "X"), acpBytes(1, "X"), 0, {}},
      {"control bytes ignored, byte 31 taken", "n\x01\x02\x1e\x1fq\r\r ",
       kQuestion1 + "NO", kEditor + "\u25BCQ", acpBytes(2, "\x1fQ"), acpBytes(2, "\x1fQ"), 0, {}},
      {"a code page 437 letter is taken as it stands", "n\x82\r\r ",
       kQuestion1 + "NO", kEditor + "\xc3\xa9", acpBytes(1, "\x82"), acpBytes(1, "\x82"), 0, {}},
      {"the 0 of an extended key starts the conversion", std::string("\r\r\0P", 4),
       kQuestion1 + "YES", kQuestion2 + "NO", level0, level1, 0, {}},
      // Its scan code, 27, is Esc's byte: still a key that starts.
      {"Alt-] (0, then scan code 27) starts the conversion", std::string("\r\r\0\x1b", 4),
       kQuestion1 + "YES", kQuestion2 + "NO", level0, level1, 0, {}},
      {"other keys are ignored at the questions", std::string("x \0H1\rq\0Qy ", 11),
       kQuestion1 + "YES", kQuestion2 + "YES", level0, level1, 1, {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    Dialogue dialogue(sourceRecord("Ann", 123) + sourceRecord("Bob", 7), c.keys);
    const ProgramRun& run = dialogue.run;
    ASSERT_EQ(run.status, 0) << c.label << "\n" << run.screen();
    EXPECT_EQ(run.row(3), c.row3) << c.label;
    EXPECT_EQ(run.row(4), c.row4) << c.label;
    EXPECT_EQ(run.tones, c.tones) << c.label;
    EXPECT_EQ(run.terminal().bells(), static_cast<int>(c.tones.size())) << c.label;
    const std::string target = dialogue.target();
    ASSERT_EQ(target.size(), 2 * kTargetBytes) << c.label;
    EXPECT_EQ(acpField(target, 0), c.acp0) << c.label;
    EXPECT_EQ(acpField(target, 1), c.acp1) << c.label;
    EXPECT_EQ(eallFlag(target, 0), c.eall) << c.label;
    EXPECT_EQ(eallFlag(target, 1), c.eall) << c.label;
  }
}

TEST(OptionsDialogueTest, AFourthCharacterIsRefusedWithATone) {
  Dialogue dialogue(sourceRecord("Ann"), "nabcdef\bz\r\r ");
  const ProgramRun& run = dialogue.run;
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.row(4), kEditor + "ABZ");
  // d, e and f are refused; a tone is never played within 50 ms of the last one, and here the
  // three come microseconds apart: one tone for the three.
  EXPECT_EQ(run.tones, (std::vector<std::pair<int, int>>(1, {1000, 50})));
  EXPECT_EQ(acpField(dialogue.target(), 0), std::string("\x03"
                                                        "ABZ",
                                                        4));
}

// On the Linux console the bell takes the tone's pitch and length, set before it rings and put
// back after it; on another terminal the bell is a plain BEL.
TEST(OptionsDialogueTest, TheToneIsTheLinuxConsolesBellAtItsPitchAndLength) {
  for (const bool linuxConsole : {false, true}) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann"));
    const ProgramRun run = runProgram(files, {"users.qlm", "USERS.DAT"}, {.keys = "n\b\x1b"},
                                      {.linuxConsole = linuxConsole});
    ASSERT_EQ(run.status, 1) << linuxConsole;
    const std::string bell = linuxConsole ? "\x1b[10;1000]\x1b[11;50]\a\x1b[10]\x1b[11]" : "\a";
    const std::size_t at = run.sent.find('\a');
    ASSERT_NE(at, std::string::npos) << linuxConsole;
    EXPECT_EQ(run.sent.find('\a', at + 1), std::string::npos) << linuxConsole;
    const std::size_t start = linuxConsole ? run.sent.rfind("\x1b[10;", at) : at;
    ASSERT_NE(start, std::string::npos) << linuxConsole;
    EXPECT_EQ(run.sent.substr(start, bell.size()), bell) << linuxConsole;
  }
}

}  // namespace
