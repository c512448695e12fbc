// The console on a terminal that answers the question for its background colour: on a light
// one the PC's black goes behind the text written, so that white labels stay readable; on a
// dark one, or without an answer, the screen is exactly as it always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProbe = std::string(PROBES_DIR) + "/console_probe";
const std::string kWhiteBackground = "rgb:ffff/ffff/ffff";
const std::string kBlackBackground = "rgb:0000/0000/0000";

TEST(LightThemeTest, TheAnswerDecidesTheBackgroundBehindTheText) {
  static const struct {
    const char* label;
    std::string color;
    bool endsWithBell;
    std::vector<std::pair<std::string, std::string>> environment;
    int questions;        // how often the colour was asked for
    int textBackground;   // palette index behind the text written; -1: the terminal's own
    int labelForeground;  // of the white label
  } cases[] = {
      {"light, ended by ST", kWhiteBackground, false, {}, 1, 0, kWhite},
      {"light in two digits, ended by BEL", "rgb:fd/f6/e3", true, {}, 1, 0, kWhite},
      {"dark", kBlackBackground, false, {}, 1, -1, kWhite},
      {"not answered", "", false, {}, 1, -1, kWhite},
      {"NO_COLOR: not asked, no colour at all",
       kWhiteBackground,
       false,
       {{"NO_COLOR", "1"}},
       0,
       -1,
       -1},
      {"the Linux console: not asked", kWhiteBackground, false, {{"TERM", "linux"}}, 0, -1, kWhite},
  };
  for (const auto& c : cases) {
    PtySession session(
        kProbe, {.arguments = {"color", "15", "write", "Label:", "color", "9", "write", "value",
                               "line", "color", "15", "write", "ready", "key", "position"},
                 .environment = c.environment,
                 .startRow = 5,
                 .backgroundColor = c.color,
                 .backgroundEndsWithBell = c.endsWithBell});
    ASSERT_TRUE(session.waitForText("ready")) << c.label;
    session.send("k");
    EXPECT_EQ(session.waitForExit(), 0) << c.label;
    EXPECT_EQ(session.backgroundQueries(), c.questions) << c.label;
    EXPECT_EQ(session.row(5), "Label:value") << c.label;
    EXPECT_EQ(session.row(6), "ready<107>@6") << c.label;
    EXPECT_EQ(session.foreground(5, 1), c.labelForeground) << c.label;
    EXPECT_EQ(session.foreground(5, 7), c.labelForeground < 0 ? -1 : kLightBlue) << c.label;
    for (const auto& [row, column] : {std::pair{5, 1}, {5, 6}, {5, 11}, {6, 1}, {6, 12}}) {
      EXPECT_EQ(session.background(row, column), c.textBackground)
          << c.label << " at " << row << "," << column;
    }
    // Only behind the text: the rest of each row, and the rows before, keep the terminal's.
    for (const auto& [row, column] : {std::pair{4, 1}, {5, 12}, {5, 80}, {6, 13}, {7, 1}}) {
      EXPECT_EQ(session.background(row, column), -1) << c.label << " at " << row << "," << column;
    }
    EXPECT_EQ(session.cursor(), std::make_pair(6, 13)) << c.label;
  }
}

// Over a slow link the answers come after the start stopped waiting for them, while the program
// waits for a key or while it writes (as during a conversion, when no key is read): a light
// background then puts the PC's black behind all that was written; a dark one, or none, changes
// nothing.
TEST(LightThemeTest, ALateAnswerPaintsWhatWasWrittenOnALightTerminal) {
  static const struct {
    const char* label;
    std::string color;
    int textBackground;  // behind the text once the answer came; -1: the terminal's own
    bool writing;        // the answer comes while "ready" is written again and again for 1 s
  } cases[] = {
      {"light", kWhiteBackground, 0, false},
      {"dark", kBlackBackground, -1, false},
      {"not answered", "", -1, false},
      {"light, while writing", kWhiteBackground, 0, true},
      {"dark, while writing", kBlackBackground, -1, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"color", "15",    "write", "Label:", "color",
                                          "9",     "write", "value", "line",   "color",
                                          "15",    "write", "ready", "key",    "position"};
    if (c.writing) {
      arguments[11] = "for";
      arguments.insert(arguments.begin() + 12, "1000");
    }
    PtySession session(
        kProbe,
        {.arguments = arguments, .startRow = 5, .answerDelayMs = 600, .backgroundColor = c.color});
    ASSERT_TRUE(session.waitForText("ready")) << c.label;
    for (const auto& [row, column] : {std::pair{5, 1}, {5, 11}, {6, 1}}) {
      EXPECT_EQ(session.background(row, column), -1) << c.label << ": before the answer";
    }
    session.pump(1200);
    for (const auto& [row, column] : {std::pair{5, 1}, {5, 6}, {5, 11}, {6, 1}, {6, 5}}) {
      EXPECT_EQ(session.background(row, column), c.textBackground)
          << c.label << " at " << row << "," << column;
    }
    for (const auto& [row, column] : {std::pair{4, 1}, {5, 12}, {6, 6}, {7, 1}}) {
      EXPECT_EQ(session.background(row, column), -1) << c.label << " at " << row << "," << column;
    }
    EXPECT_EQ(session.row(5), "Label:value") << c.label;
    EXPECT_EQ(session.foreground(5, 1), kWhite) << c.label;
    EXPECT_EQ(session.foreground(5, 7), kLightBlue) << c.label;
    // While writing, the cursor goes back to the row's start before each "ready".
    if (!c.writing) {
      EXPECT_EQ(session.cursor(), std::make_pair(6, 6)) << c.label;
    }
    session.send("k");
    EXPECT_EQ(session.waitForExit(), 0) << c.label;
    // The start took the bottom row for the cursor's, not knowing better.
    EXPECT_EQ(session.row(6), "ready<107>@25") << c.label;
  }
}

// Each cell of the screen as text, palette colours and blink, the background apart.
struct Cells {
  std::string looks;
  std::vector<int> backgrounds;
  std::vector<bool> glyphs;  // the cell shows something other than a blank
};

Cells cellsOf(const PtySession& session) {
  Cells cells;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = session.row(row);
    cells.looks += text + "\n";
    // One character per cell: no glyph on this screen is wide.
    std::vector<bool> glyphs;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) glyphs.push_back(text[i] != ' ');
    }
    glyphs.resize(80, false);
    cells.glyphs.insert(cells.glyphs.end(), glyphs.begin(), glyphs.end());
    for (int column = 1; column <= 80; ++column) {
      cells.looks += std::to_string(session.foreground(row, column)) +
                     (session.blink(row, column) ? "b " : " ");
      cells.backgrounds.push_back(session.background(row, column));
    }
    cells.looks += "\n";
  }
  const auto [row, column] = session.cursor();
  cells.looks += "cursor " + std::to_string(row) + "," + std::to_string(column);
  return cells;
}

TEST(LightThemeTest, TheConversionLooksTheSameButForTheBlackBehindTheText) {
  const auto run = [](const std::string& color) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann Smith") + sourceRecord("Bo"));
    writeFile(dir.file("USERS.DAT"), "old");
    PtySession session(QLMTOVEL_PATH, {.arguments = {"users.qlm", "USERS.DAT"},
                                       .workingDirectory = dir.path(),
                                       .startRow = 3,
                                       .backgroundColor = color});
    for (const char* prompt : {"[Y/n] :", "[YES]:", "[NO]:", "ESC to abort now"}) {
      EXPECT_TRUE(session.waitForText(prompt)) << prompt << "\n" << session.screen();
      session.send("\r");
    }
    EXPECT_EQ(session.waitForExit(), 0) << session.screen();
    EXPECT_NE(session.screen().find("succesfully"), std::string::npos) << session.screen();
    return cellsOf(session);
  };
  const Cells unanswered = run("");
  const Cells dark = run(kBlackBackground);
  const Cells light = run(kWhiteBackground);
  EXPECT_EQ(dark.looks, unanswered.looks);
  EXPECT_EQ(dark.backgrounds, unanswered.backgrounds);
  EXPECT_EQ(light.looks, unanswered.looks);
  int painted = 0;
  for (std::size_t i = 0; i < unanswered.backgrounds.size(); ++i) {
    ASSERT_EQ(unanswered.backgrounds[i], -1) << "cell " << i;
    // Every glyph on black, and no colour but black.
    if (light.glyphs[i]) {
      ASSERT_EQ(light.backgrounds[i], 0) << "cell " << i;
    }
    ASSERT_TRUE(light.backgrounds[i] == -1 || light.backgrounds[i] == 0) << "cell " << i;
    painted += light.backgrounds[i] == 0;
  }
  // Not the whole screen: the rows above the start and the ends of the rows stay as they were.
  EXPECT_LT(painted, 25 * 80 / 2);
}

}  // namespace
