// The terminal's answers to the console's questions (its cursor position, its background colour)
// arrive among the keys: in time or late, in either order, in pieces, twice, cut short or never
// ended. None of them is ever a key, none freezes the keys after it, and none is left for the
// shell that reads the terminal after the program.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProbe = std::string(PROBES_DIR) + "/console_probe";
const std::string kColor = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\";  // light: black behind the text
const std::string kReport = "\x1b[1;1R";                        // row 1: the form of F3

// After the program, as a shell would: what is left on the terminal's input, between brackets.
std::string thenTheShell(const std::string& commands) {
  return "\"$0\" " + commands +
         "; echo \" status $?\"; stty -icanon -echo min 0 time 5; printf '['; od -An -c; echo ']'";
}

std::vector<std::string> splitAt(const std::string& bytes, std::size_t at) {
  return {bytes.substr(0, at), bytes.substr(at)};
}

TEST(TerminalAnswersTest, NoAnswerIsAKeyAndNoneReachesTheShell) {
  const std::string both = kColor + kReport;
  static const struct {
    std::string label;
    int startRow;
    int delayMs;  // the first piece after the question; past 250 the program no longer waits
    std::vector<std::string> pieces;
    int gapMs;        // between the pieces: longer than the Esc wait
    int keysAfterMs;  // after the question; 0: once the last piece has come
    int position;     // the row the program then knows it is on; 0: not known in time
    // 0: the PC's black painted behind the text, at the start or when a whole light answer came
    // late; -1: no whole colour answer came (cut short, never ended, split inside it)
    int textBackground;
    // Then typed, and the keys the program takes from it.
    std::string typed = "x\x1b[A";
    std::string keys = "<120><0><72>";
  } cases[] = {
      {"colour, then position, in time", 1, 0, {both}, 0, 0, 1, 0},
      {"position, then colour, in time", 1, 0, {kReport + kColor}, 0, 0, 1, 0},
      {"colour, then position, late", 1, 400, {both}, 0, 0, 0, 0},
      {"position, then colour, late", 1, 400, {kReport + kColor}, 0, 0, 0, 0},
      {"the colour after the wait, the position in time", 1, 0, {kReport, kColor}, 300, 0, 1, 0},
      {"split after ESC", 1, 300, splitAt(both, 1), 100, 0, 0, -1},
      {"split after ESC ]", 1, 300, splitAt(both, 2), 100, 0, 0, -1},
      {"split in the colour", 1, 300, splitAt(both, 12), 100, 0, 0, -1},
      {"split inside ST", 1, 300, splitAt(both, kColor.size() - 1), 100, 0, 0, -1},
      {"split after the report's ESC", 1, 300, splitAt(both, kColor.size() + 1), 100, 0, 0, 0},
      {"split inside the report", 1, 300, splitAt(both, kColor.size() + 4), 100, 0, 0, 0},
      {"split in time", 1, 0, splitAt(both, 9), 100, 0, 1, 0},
      {"doubled", 1, 300, {both, both}, 100, 0, 0, 0},
      {"doubled in time", 1, 0, {both, both}, 300, 0, 1, 0},
      {"a bare ESC ]", 1, 300, {"\x1b]", kReport}, 100, 0, 0, -1},
      {"a colour cut short by the report", 1, 300, {"\x1b]11;rgb:ff" + kReport}, 0, 0, 0, -1},
      // The colour answer's string is taken whatever the gaps: the x typed long after it is
      // swallowed with it, and the ESC of the Up key ends it.
      {"a colour that never ends",
       1,
       300,
       {"\x1b]11;rgb:ffff/ff"},
       0,
       1400,
       0,
       -1,
       "x\x1b[Ay",
       "<0><72><121>"},
      // Any other OSC string is cut by the Esc wait once the answers' second is over.
      {"another string that never ends", 1, 300, {"\x1b]12;rgb:ffff/ff"}, 0, 1400, 0, -1},
      {"64 KiB long",
       1,
       300,
       {"\x1b]11;rgb:" + std::string(65536, 'f') + "\a" + kReport},
       0,
       0,
       0,
       -1},
      // A second report, unasked, in the second after the question: Alt-F3's form on row 1.
      {"an unasked report on row 1", 1, 0, {both, "\x1b[1;3R"}, 300, 0, 1, 0},
      {"unasked reports on row 2",
       2,
       0,
       {kColor + "\x1b[2;1R", "\x1b[2;1R\x1b[2;3R"},
       300,
       0,
       2,
       0},
  };
  for (const auto& c : cases) {
    PtyOptions options;
    options.arguments = {"-c", thenTheShell("write ready keys 3 position"), kProbe};
    options.startRow = c.startRow;
    options.backgroundColor = "rgb:ffff/ffff/ffff";  // asked for, and answered by the script
    options.scriptedAnswers = c.pieces;
    options.answerDelayMs = c.delayMs;
    options.answerGapMs = c.gapMs;
    PtySession session("/bin/sh", options);
    ASSERT_TRUE(session.waitForText("ready")) << c.label;
    const int allCame = c.delayMs + c.gapMs * static_cast<int>(c.pieces.size() - 1) + 100;
    session.pump(c.keysAfterMs > 0 ? c.keysAfterMs : allCame);
    session.send(c.typed);  // x, then Up: 0 and its scan code
    EXPECT_EQ(session.waitForExit(), 0) << c.label;
    const std::string screen = session.screen();
    const std::string row = session.row(c.startRow);
    const std::string keys = "ready" + c.keys + "@";
    EXPECT_EQ(row.substr(0, keys.size()), keys) << c.label << "\n" << screen;
    if (c.position > 0) {
      EXPECT_EQ(row.substr(keys.size(), 1), std::to_string(c.position)) << c.label << "\n"
                                                                        << screen;
    }
    EXPECT_EQ(session.background(c.startRow, 1), c.textBackground) << c.label;
    EXPECT_NE(screen.find(" status 0"), std::string::npos) << c.label << "\n" << screen;
    EXPECT_NE(screen.find("[]"), std::string::npos) << c.label << "\n" << screen;
    EXPECT_EQ(screen.find("033"), std::string::npos) << c.label << "\n" << screen;
  }
}

}  // namespace
