// The window model, tested by what its output shows: the terminal form fed to a libvterm
// instance (as a real terminal renders it), the plain form as the text a file receives.
#include "terminal/screen_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/screen_text.h"
#include "tests/support/vterm_terminal.h"

namespace {

// A model whose terminal output is rendered by libvterm as it is emitted. Looking at the
// terminal brings it up to date first, as the console does before it waits for a key.
class RenderedScreen {
 public:
  // An 8-bit character set goes to a terminal that takes its bytes as ISO-8859-1, as one in
  // such a locale does.
  RenderedScreen(int rows = 25, int columns = 80, bool colors = true,
                 CharacterSet characterSet = CharacterSet::utf8)
      : terminal_(
            {.rows = rows, .columns = columns, .latin1 = characterSet != CharacterSet::utf8}) {
    startScreen(model,
                {.output = ScreenOutput::terminal,
                 .colors = colors,
                 .linuxConsole = false,
                 .rows = rows,
                 .columns = columns,
                 .lineFeedReturns = false,  // libvterm takes a line feed as it stands
                 .characterSet = characterSet},
                terminal_.sink());
  }

  // Puts both the terminal's cursor and the model's at (row, column), as the start does after
  // the terminal reported its position.
  void startAt(int row, int column) {
    terminal_.write("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    setScreenCursor(model, row, column);
  }

  // Lets something other than the console write to the terminal, as the shell does afterwards.
  void writeDirectly(std::string_view bytes) { terminal_.write(bytes); }

  std::string row(int row) { return shown().row(row); }
  int foreground(int row, int column) { return shown().foreground(row, column); }
  int background(int row, int column) { return shown().background(row, column); }
  bool blink(int row, int column) { return shown().blink(row, column); }
  std::pair<int, int> terminalCursor() { return shown().cursor(); }
  std::pair<int, int> modelCursor() const { return {model.window.row, model.window.column}; }
  int bells() { return shown().bells(); }
  // Every byte the terminal received.
  const std::string& received() { return shown().received(); }

  ScreenModel model;

 private:
  const VtermTerminal& shown() {
    updateTerminal(model);
    return terminal_;
  }

  VtermTerminal terminal_;
};

// A sink that appends to a string.
ByteSink into(std::string& text) {
  return {[](void* context, const char* bytes, std::size_t length) {
            static_cast<std::string*>(context)->append(bytes, length);
          },
          &text};
}

// A model in plain form, collecting its text.
struct PlainScreen {
  PlainScreen(int rows = 25, int columns = 80, CharacterSet characterSet = CharacterSet::utf8) {
    startScreen(model,
                {.output = ScreenOutput::plain,
                 .colors = true,
                 .linuxConsole = false,
                 .rows = rows,
                 .columns = columns,
                 .characterSet = characterSet},
                into(text));
  }
  ScreenModel model;
  std::string text;
};

struct RowText {
  int row;
  std::string text;
};

TEST(ScreenModelTest, TextOnTheTerminal) {
  static const struct {
    const char* label;
    int startRow;
    int startColumn;
    std::string bytes;
    std::vector<RowText> rows;
    std::pair<int, int> cursor;
    int bells;
  } cases[] = {
      {"wrap past the right edge",
       5,
       75,
       "ABCDEFGH",
       {{5, std::string(74, ' ') + "ABCDEF"}, {6, "GH"}},
       {6, 3},
       0},
      // A real terminal would keep its cursor on the last cell until the next glyph.
      {"the last column moves on at once",
       5,
       71,
       "0123456789",
       {{5, std::string(70, ' ') + "0123456789"}, {6, ""}},
       {6, 1},
       0},
      {"the bottom-right cell scrolls",
       24,
       1,
       "keep\r\n" + std::string(79, ' ') + "Z",
       {{23, "keep"}, {24, std::string(79, ' ') + "Z"}, {25, ""}},
       {25, 1},
       0},
      {"line feed on the bottom row scrolls in a blank line",
       24,
       1,
       "one\r\ntwo\nx",
       {{23, "one"}, {24, "two"}, {25, "   x"}},
       {25, 5},
       0},
      {"line feed keeps the column",
       3,
       10,
       "ab\ncd",
       {{3, "         ab"}, {4, "           cd"}},
       {4, 14},
       0},
      {"carriage return goes to the left edge", 3, 1, "abcdef\rXY", {{3, "XYcdef"}}, {3, 3}, 0},
      {"backspace moves left and erases nothing", 3, 1, "abc\b\bZ", {{3, "aZc"}}, {3, 3}, 0},
      {"backspace stops at the left edge", 3, 1, "\b\bA", {{3, "A"}}, {3, 2}, 0},
      {"backspace after a wrap stays on the new row",
       3,
       80,
       "ab\b\bc",
       {{3, std::string(79, ' ') + "a"}, {4, "c"}},
       {4, 2},
       0},
      {"bell leaves the cursor", 3, 1, "a\ab", {{3, "ab"}}, {3, 3}, 1},
      {"control bytes show their glyphs",
       3,
       1,
       std::string("\x01\x09\x0c\x7f\x00X", 6),
       {{3, "\u263A\u25CB\u2640\u2302 X"}},
       {3, 7},
       0},
      {"ESC is a glyph, never a sequence",
       3,
       1,
       "\x1b[2J\x1b"
       "D\x1b[1;1H",
       {{3, "\u2190[2J\u2190D\u2190[1;1H"}},
       {3, 13},
       0},
      {"0x9B is a glyph, never a C1 CSI",
       3,
       1,
       "\x9b"
       "2J\x9b"
       "1;1H",
       {{3, "\u00A22J\u00A21;1H"}},
       {3, 9},
       0},
      {"the upper half in UTF-8",
       3,
       1,
       "\x82\xc4\xfe\xff.",
       {{3, "\u00E9\u2500\u25A0\u00A0."}},
       {3, 6},
       0},
  };
  for (const auto& c : cases) {
    RenderedScreen screen;
    screen.startAt(c.startRow, c.startColumn);
    screen.writeDirectly(
        "\x1b[2;1H"
        "above");  // a row the text must leave alone
    screen.writeDirectly("\x1b[" + std::to_string(c.startRow) + ";" +
                         std::to_string(c.startColumn) + "H");
    putScreenText(screen.model, c.bytes);
    for (const RowText& expected : c.rows) {
      EXPECT_EQ(screen.row(expected.row), expected.text) << c.label << ", row " << expected.row;
    }
    if (c.startRow > 2 && c.startRow < 24) {
      EXPECT_EQ(screen.row(2), "above") << c.label;
    }
    EXPECT_EQ(screen.modelCursor(), c.cursor) << c.label;
    EXPECT_EQ(screen.terminalCursor(), c.cursor) << c.label;
    EXPECT_EQ(screen.bells(), c.bells) << c.label;
  }
}

TEST(ScreenModelTest, TerminalCursorFollowsTheModelThroughEveryByte) {
  // Every byte value, several times over, from a cursor near the bottom right: wraps, scrolls,
  // glyphs of every width in UTF-8, and the controls the console acts on.
  RenderedScreen screen(6, 13);
  screen.startAt(5, 9);
  for (int round = 0; round < 3; ++round) {
    for (int byte = 0; byte < 256; ++byte) {
      putScreenByte(screen.model, static_cast<std::uint8_t>((byte * 7 + round) & 0xFF));
      ASSERT_EQ(screen.terminalCursor(), screen.modelCursor())
          << "after byte " << ((byte * 7 + round) & 0xFF) << " in round " << round;
    }
  }
}

TEST(ScreenModelTest, MoveCursor) {
  static const struct {
    const char* label;
    int column;
    int row;
    bool moved;
    std::pair<int, int> cursor;
  } cases[] = {
      {"same row, other column", 15, 10, true, {10, 15}},
      {"up and left", 1, 2, true, {2, 1}},
      {"down to the bottom right", 80, 25, true, {25, 80}},
      {"column 0 is outside", 0, 10, false, {10, 5}},
      {"column past the edge", 81, 10, false, {10, 5}},
      {"row 0 is outside", 5, 0, false, {10, 5}},
      {"row below the bottom", 5, 26, false, {10, 5}},
  };
  for (const auto& c : cases) {
    RenderedScreen screen;
    screen.startAt(10, 5);
    EXPECT_EQ(moveScreenCursor(screen.model, c.column, c.row), c.moved) << c.label;
    EXPECT_EQ(screen.modelCursor(), c.cursor) << c.label;
    EXPECT_EQ(screen.terminalCursor(), c.cursor) << c.label;
  }
}

TEST(ScreenModelTest, MoveToTheLastColumnThenWriteWraps) {
  RenderedScreen screen;
  screen.startAt(10, 1);
  ASSERT_TRUE(moveScreenCursor(screen.model, 80, 10));
  putScreenText(screen.model, "xy");
  EXPECT_EQ(screen.row(10), std::string(79, ' ') + "x");
  EXPECT_EQ(screen.row(11), "y");
  EXPECT_EQ(screen.terminalCursor(), std::make_pair(11, 2));
}

TEST(ScreenModelTest, ColoursShowAsTheirPaletteIndex) {
  // PC colour numbers count blue-green-red from bit 0; the terminal's palette red-green-blue.
  static const struct {
    const char* name;
    int palette;
  } colors[16] = {
      {"black", 0},     {"blue", 4},           {"green", 2},        {"cyan", 6},
      {"red", 1},       {"magenta", 5},        {"brown", 3},        {"light grey", 7},
      {"dark grey", 8}, {"light blue", 12},    {"light green", 10}, {"light cyan", 14},
      {"light red", 9}, {"light magenta", 13}, {"yellow", 11},      {"white", 15},
  };
  RenderedScreen screen;
  screen.startAt(1, 1);
  for (int color = 0; color < 16; ++color) {
    setScreenColor(screen.model, color);
    putScreenByte(screen.model, 'a');
    setScreenColor(screen.model, color + 16);
    putScreenByte(screen.model, 'b');
  }
  // Blink is cleared again by a colour below 16.
  setScreenColor(screen.model, 9);
  putScreenByte(screen.model, 'c');
  for (int color = 0; color < 16; ++color) {
    const int column = 2 * color + 1;
    EXPECT_EQ(screen.foreground(1, column), colors[color].palette) << colors[color].name;
    EXPECT_FALSE(screen.blink(1, column)) << colors[color].name;
    EXPECT_EQ(screen.foreground(1, column + 1), colors[color].palette)
        << colors[color].name << " + 16";
    EXPECT_TRUE(screen.blink(1, column + 1)) << colors[color].name << " + 16";
    // The start background is the terminal's own.
    EXPECT_EQ(screen.background(1, column), -1) << colors[color].name;
  }
  EXPECT_EQ(screen.foreground(1, 33), 12);
  EXPECT_FALSE(screen.blink(1, 33));
}

TEST(ScreenModelTest, ColourOfTheStartAttributeAndAnotherBackground) {
  RenderedScreen screen;
  screen.startAt(1, 1);
  putScreenByte(screen.model, 'a');      // light grey on black, as the PC starts
  screen.model.window.attribute = 0x1E;  // yellow on blue: a background the program never sets
  putScreenByte(screen.model, 'b');
  EXPECT_EQ(screen.foreground(1, 1), 7);
  EXPECT_EQ(screen.background(1, 1), -1);
  EXPECT_EQ(screen.foreground(1, 2), 11);
  EXPECT_EQ(screen.background(1, 2), 4);
}

TEST(ScreenModelTest, OnALightTerminalThePcsBlackIsPaintedBehindTheTextWritten) {
  static const struct {
    const char* label;
    bool light;
    bool colors;
    int background;  // of the text written
    int labelForeground;
  } cases[] = {
      {"light", true, true, 0, kWhite},
      {"dark or not known: the terminal's own", false, true, -1, kWhite},
      {"light without colours: none at all", true, false, -1, -1},
  };
  for (const auto& c : cases) {
    RenderedScreen screen(4, 20, c.colors);
    setLightTerminalBackground(screen.model, c.light);
    screen.writeDirectly("\x1b[2;1H$ shell");
    screen.startAt(3, 1);
    setScreenColor(screen.model, 15);
    putScreenText(screen.model, "Name: ");
    setScreenColor(screen.model, 9);
    putScreenText(screen.model, "Ann\r\n");
    setScreenColor(screen.model, 31);  // blinking white
    putScreenText(screen.model, "Go\r\n");
    // A line end at the bottom row scrolled: the new line is in the terminal's own colours
    // until text is written on it.
    setScreenColor(screen.model, 15);
    putScreenText(screen.model, "end");
    EXPECT_EQ(screen.row(1), "$ shell") << c.label;
    EXPECT_EQ(screen.row(2), "Name: Ann") << c.label;
    EXPECT_EQ(screen.row(3), "Go") << c.label;
    EXPECT_EQ(screen.row(4), "end") << c.label;
    for (const auto& [row, column] : {std::pair{2, 1}, {2, 6}, {2, 9}, {3, 1}, {4, 3}}) {
      EXPECT_EQ(screen.background(row, column), c.background)
          << c.label << " at " << row << "," << column;
    }
    EXPECT_EQ(screen.foreground(2, 1), c.labelForeground) << c.label;
    EXPECT_EQ(screen.foreground(2, 7), c.colors ? kLightBlue : -1) << c.label;
    EXPECT_EQ(screen.blink(3, 1), c.colors) << c.label;
    // The shell's text, the cells after the text and the rest of the scrolled-in line.
    for (const auto& [row, column] : {std::pair{1, 1}, {2, 10}, {3, 3}, {4, 4}, {4, 20}}) {
      EXPECT_EQ(screen.background(row, column), -1) << c.label << " at " << row << "," << column;
    }
    EXPECT_EQ(screen.terminalCursor(), std::make_pair(4, 4)) << c.label;
    resetScreenColors(screen.model);
    screen.writeDirectly("$");
    EXPECT_EQ(screen.background(4, 4), -1) << c.label;
  }
}

TEST(ScreenModelTest, GlyphsInAnEightBitCharacterSet) {
  static const struct {
    CharacterSet set;
    const char* label;
    std::string shown;
  } cases[] = {
      {CharacterSet::latin1, "ISO-8859-1", "-- # \u00E9\u00A2\u00B0 |+ ?!   +2J"},
      {CharacterSet::ascii, "ASCII", "-- # ??? |+ ?!   +2J"},
  };
  for (const auto& c : cases) {
    RenderedScreen screen(5, 20, true, c.set);
    screen.startAt(2, 1);
    screen.writeDirectly("\x1b[1;1Hkeep\x1b[2;1H");
    // A name ending in ╛2J at the last column: in UTF-8 the last byte of ╛ is 0x9B, which is
    // CSI to such a terminal, and the screen would be erased.
    putScreenText(screen.model, "\xC4\xC4 \xFE \x82\x9B\xF8 \xB3\xDA \x01!");
    moveScreenCursor(screen.model, 18, 2);
    putScreenText(screen.model,
                  "\xBE"
                  "2J");
    EXPECT_EQ(screen.row(1), "keep") << c.label;
    EXPECT_EQ(screen.row(2), c.shown) << c.label;
    EXPECT_EQ(screen.terminalCursor(), screen.modelCursor()) << c.label;
    for (const char byte : screen.received()) {
      const auto sent = static_cast<unsigned char>(byte);
      EXPECT_FALSE(sent >= 0x80 && sent <= 0x9F) << c.label << ": byte " << int{sent};
      if (c.set == CharacterSet::ascii) {
        EXPECT_LT(sent, 0x80) << c.label;
      }
    }
  }
}

TEST(ScreenModelTest, ColourIsSentOnlyWhenItChanges) {
  RenderedScreen screen;
  screen.startAt(1, 1);
  for (int i = 0; i < 50; ++i) {
    setScreenColor(screen.model, 9);
    putScreenText(screen.model, "ab");
  }
  setScreenColor(screen.model, 15);
  putScreenText(screen.model, "cd");
  const std::string& emitted = screen.received();
  std::size_t sequences = 0;
  for (std::size_t at = emitted.find("\x1b[0;"); at != std::string::npos;
       at = emitted.find("\x1b[0;", at + 1)) {
    ++sequences;
  }
  EXPECT_EQ(sequences, 2u) << emitted;
}

TEST(ScreenModelTest, NoColorSendsNoColours) {
  RenderedScreen screen(25, 80, false);
  screen.startAt(1, 1);
  setScreenColor(screen.model, 12);
  putScreenText(screen.model, "ab");
  setScreenColor(screen.model, 31);
  putScreenText(screen.model, "cd");
  resetScreenColors(screen.model);
  for (int column = 1; column <= 4; ++column) {
    EXPECT_EQ(screen.foreground(1, column), -1) << column;
    EXPECT_FALSE(screen.blink(1, column)) << column;
  }
  EXPECT_EQ(screen.received().find('m'), std::string::npos) << screen.received();
}

TEST(ScreenModelTest, ResetGivesTheTerminalItsOwnColoursBack) {
  RenderedScreen screen;
  screen.startAt(1, 1);
  setScreenColor(screen.model, 30);  // yellow, blinking
  putScreenText(screen.model, "a");
  resetScreenColors(screen.model);
  screen.writeDirectly("$");  // the shell's prompt afterwards
  EXPECT_EQ(screen.foreground(1, 1), 11);
  EXPECT_TRUE(screen.blink(1, 1));
  EXPECT_EQ(screen.foreground(1, 2), -1);
  EXPECT_FALSE(screen.blink(1, 2));
}

TEST(ScreenModelTest, Numbers) {
  static const struct {
    std::int32_t value;
    int width;
    const char* shown;
  } cases[] = {
      {7, 3, "  7"},
      {42, 3, " 42"},
      {1234, 3, "1234"},
      {-5, 3, " -5"},
      {0, 1, "0"},
      {0, 0, "0"},
      {-5, 0, "-5"},
      {INT32_MAX, 12, "  2147483647"},
      {INT32_MIN, 3, "-2147483648"},
      {INT32_MIN, 12, " -2147483648"},
  };
  for (const auto& c : cases) {
    PlainScreen screen;
    putScreenText(screen.model, "|");
    putScreenNumber(screen.model, c.value, c.width);
    putScreenText(screen.model, "|");
    showPendingScreen(screen.model);
    EXPECT_EQ(screen.text, std::string("|") + c.shown + "|") << c.value << " width " << c.width;
  }
}

TEST(ScreenModelTest, PlainText) {
  static const struct {
    const char* label;
    std::string bytes;
    bool showAtEnd;  // the row in progress, as before a key read
    std::string text;
  } cases[] = {
      {"rows trimmed, each with a line end", "abc   \r\n  x\r\n", false, "abc\n  x\n"},
      {"the row in progress is not out until shown", "abc\r\nprompt:", false, "abc\n"},
      {"the row in progress shown, without line end", "abc\r\nprompt: ", true, "abc\nprompt:"},
      {"line feed keeps the column", "abcd\nef\r\n", false, "abcd\n    ef\n"},
      {"wrap completes the row", std::string(80, 'w') + "d", true, std::string(80, 'w') + "\nd"},
      {"carriage return overwrites", "abcdef\rXY\r\n", false, "XYcdef\n"},
      {"no escape and no bell byte",
       "a\x1b[31mb\a\x9b"
       "c\r\n",
       false, "a\u2190[31mb\u00A2c\n"},
      {"control bytes as glyphs", "\x01\x09\x0b\r\n", false, "\u263A\u25CB\u2642\n"},
      {"blank bytes at the end are trimmed", std::string("x\0\0 \0", 5) + "\r\n", false, "x\n"},
  };
  for (const auto& c : cases) {
    PlainScreen screen;
    putScreenText(screen.model, c.bytes);
    if (c.showAtEnd) showPendingScreen(screen.model);
    EXPECT_EQ(screen.text, c.text) << c.label;
  }
}

TEST(ScreenModelTest, PlainTextInAnEightBitCharacterSet) {
  const std::string text = "\xFE Name :M\x81ller \x01\r\n\xC4\xC4\r\n";
  PlainScreen latin1(25, 80, CharacterSet::latin1);
  putScreenText(latin1.model, text);
  EXPECT_EQ(latin1.text, "# Name :M\xFCller ?\n--\n");
  PlainScreen ascii(25, 80, CharacterSet::ascii);
  putScreenText(ascii.model, text);
  EXPECT_EQ(ascii.text, "# Name :M?ller ?\n--\n");
}

TEST(ScreenModelTest, PlainTextShowsOnlyWhatIsNewOrRewritesTheChangedRow) {
  PlainScreen screen;
  putScreenText(screen.model, "Name: ");
  showPendingScreen(screen.model);
  EXPECT_EQ(screen.text, "Name:");
  putScreenText(screen.model, "Ann");
  showPendingScreen(screen.model);
  EXPECT_EQ(screen.text, "Name: Ann");
  showPendingScreen(screen.model);  // nothing new
  EXPECT_EQ(screen.text, "Name: Ann");
  // Backspace wipe of a character already out: the row again on a new line.
  putScreenText(screen.model, "\b \b");
  showPendingScreen(screen.model);
  EXPECT_EQ(screen.text, "Name: Ann\nName: An");
  // Writing the same character over one that is out changes nothing, and neither does a
  // field wiped and written again with the same text.
  putScreenText(screen.model, "\bn");
  showPendingScreen(screen.model);
  EXPECT_EQ(screen.text, "Name: Ann\nName: An");
  putScreenText(screen.model, "\b\b  \b\bAn");
  showPendingScreen(screen.model);
  EXPECT_EQ(screen.text, "Name: Ann\nName: An");
  putScreenText(screen.model, "e\r\n");
  EXPECT_EQ(screen.text, "Name: Ann\nName: Ane\n");
}

TEST(ScreenModelTest, PlainTextOfARowRewrittenManyTimesComesOutOnce) {
  PlainScreen screen;
  putScreenText(screen.model, "\xFE converting :");
  const char* names[] = {"Ann Smith", "Bo", "Christopher Long", "Di"};
  for (int i = 0; i < 10000; ++i) {
    ASSERT_TRUE(moveScreenCursor(screen.model, 15, screen.model.window.row));
    putScreenText(screen.model, names[i % 4]);
  }
  EXPECT_EQ(screen.text, "");
  putScreenText(screen.model, "\r\n");
  EXPECT_EQ(screen.text, "\u25A0 converting :Diristopher Long\n");
}

TEST(ScreenModelTest, PlainTextMoveToAnotherRowCompletesTheRow) {
  PlainScreen screen;
  putScreenText(screen.model, "first");
  ASSERT_TRUE(moveScreenCursor(screen.model, 3, 10));
  putScreenText(screen.model, "x");
  showPendingScreen(screen.model);
  EXPECT_EQ(screen.text, "first\n  x");
  EXPECT_FALSE(moveScreenCursor(screen.model, 81, 10));
  EXPECT_EQ(screen.model.window.column, 4);
}

TEST(ScreenModelTest, SizeUnknownIs80By25AndTheCursorStaysInside) {
  PlainScreen unknown(0, 0);
  EXPECT_EQ(unknown.model.window.rows, 25);
  EXPECT_EQ(unknown.model.window.columns, 80);
  EXPECT_EQ(unknown.model.window.row, 25);
  EXPECT_EQ(unknown.model.window.column, 1);

  RenderedScreen screen;
  screen.startAt(20, 70);
  setScreenSize(screen.model, 10, 40);
  EXPECT_EQ(screen.modelCursor(), std::make_pair(10, 40));
  putScreenText(screen.model, "ab");
  EXPECT_EQ(screen.model.window.column, 2);  // wrapped at the new right edge
}

// The window changed under the program. What the terminal shows after the change is written
// into a terminal of the new size by hand, as each kind of terminal leaves it; the model is told
// where the cursor now stands, and its next update shows the prompt's row again.
TEST(ScreenModelTest, AfterTheTerminalChangedThePromptsRowIsShownAgainWhereTheCursorIs) {
  const std::string prompt = "Are users allowed to enter EALL messages [NO]:";  // 46
  static const struct {
    const char* label;
    TerminalChange change;
    int startRow;  // of the prompt in the 25 x 80 window
    int rows;
    int columns;
    std::string shown;  // the new terminal's cells, from its top left
    int row;            // where its cursor stands
    int column;
    std::vector<RowText> expected;
    std::pair<int, int> cursor;
  } cases[] = {
      {"shorter: the rows above pushed into the scrollback",
       TerminalChange::resized,
       24,
       10,
       80,
       "\x1b[9;1HAre users allowed to enter EALL messages [NO]:",
       9,
       47,
       {{9, prompt}, {10, ""}},
       {9, 47}},
      {"narrower, the row cut (xterm, libvterm)",
       TerminalChange::resized,
       20,
       25,
       40,
       "\x1b[20;1HAre users allowed to enter EALL messages",
       20,
       40,
       {{20, "Are users allowed to enter EALL messages"}, {21, " [NO]:"}},
       {21, 7}},
      {"narrower, the row cut at the bottom: one line scrolled in",
       TerminalChange::resized,
       25,
       25,
       40,
       "\x1b[25;1HAre users allowed to enter EALL messages",
       25,
       40,
       {{24, "Are users allowed to enter EALL messages"}, {25, " [NO]:"}},
       {25, 7}},
      {"narrower, the row re-wrapped (tmux, xterm.js)",
       TerminalChange::resized,
       20,
       25,
       40,
       "\x1b[19;1HAre users allowed to enter EALL messages\r\n [NO]:",
       20,
       7,
       {{19, "Are users allowed to enter EALL messages"}, {20, " [NO]:"}, {21, ""}},
       {20, 7}},
      {"continued below the shell's lines",
       TerminalChange::continued,
       20,
       25,
       80,
       "\x1b[20;1H\x1b[2K[1]+  Stopped\r\n$ fg\r\nqlmtovel\r\n",
       23,
       1,
       {{22, "qlmtovel"}, {23, prompt}},
       {23, 47}},
      {"continued with the shell's cursor mid-row: on the next one",
       TerminalChange::continued,
       20,
       25,
       80,
       "\x1b[20;1H\x1b[2K$ ",
       20,
       3,
       {{20, "$"}, {21, prompt}},
       {21, 47}},
      {"continued with nobody writing meanwhile: nothing sent again",
       TerminalChange::continued,
       20,
       25,
       80,
       "\x1b[20;1HAre users allowed to enter EALL messages [NO]:",
       20,
       47,
       {{20, prompt}, {21, ""}},
       {20, 47}},
  };
  for (const auto& c : cases) {
    RenderedScreen before;
    before.startAt(c.startRow, 1);
    putScreenText(before.model, prompt);
    ASSERT_EQ(before.row(c.startRow), prompt) << c.label;  // brings the old terminal up to date
    VtermTerminal after({.rows = c.rows, .columns = c.columns});
    after.write(c.shown);
    const std::size_t sentBefore = after.received().size();
    before.model.sink = after.sink();
    retakeTerminal(before.model, c.change, c.rows, c.columns, c.row, c.column);
    updateTerminal(before.model);
    for (const RowText& row : c.expected) EXPECT_EQ(after.row(row.row), row.text) << c.label;
    EXPECT_EQ(after.cursor(), c.cursor) << c.label;
    EXPECT_EQ(std::make_pair(before.model.window.row, before.model.window.column), c.cursor)
        << c.label;
    if (c.change == TerminalChange::continued && c.row == c.startRow && c.column == 47) {
      // The cursor shown again, and no more.
      EXPECT_EQ(after.received().substr(sentBefore), "\x1b[?25h") << c.label;
    }
  }
}

// A line end after the prompt that no byte has shown yet, when the window changes: the terminal's
// cursor still stands after the prompt, the program's on the row below, and there it goes on.
TEST(ScreenModelTest, AfterANewSizeALineEndNotYetShownStaysBelowThePromptsRow) {
  const std::string prompt = "Are users allowed to enter EALL messages [NO]:";  // 46
  static const struct {
    const char* label;
    int startRow;  // of the prompt in the 25 x 80 window
    int rows;
    int columns;
    std::string shown;  // the new terminal's cells, from its top left
    int row;            // where its cursor stands
    int column;
    std::vector<RowText> expected;
    std::pair<int, int> cursor;
  } cases[] = {
      {"shorter: the rows above pushed into the scrollback",
       20,
       10,
       80,
       "\x1b[5;1HAre users allowed to enter EALL messages [NO]:",
       5,
       47,
       {{5, prompt}, {6, "next"}},
       {6, 5}},
      {"shorter, the prompt's row now the bottom one: a line scrolled in",
       24,
       10,
       80,
       "\x1b[10;1HAre users allowed to enter EALL messages [NO]:",
       10,
       47,
       {{9, prompt}, {10, "next"}},
       {10, 5}},
      {"narrower, the prompt's row re-wrapped (tmux, xterm.js)",
       20,
       25,
       40,
       "\x1b[19;1HAre users allowed to enter EALL messages\r\n [NO]:",
       20,
       7,
       {{19, "Are users allowed to enter EALL messages"}, {20, " [NO]:"}, {21, "next"}},
       {21, 5}},
  };
  for (const auto& c : cases) {
    RenderedScreen before;
    before.startAt(c.startRow, 1);
    putScreenText(before.model, prompt);
    ASSERT_EQ(before.row(c.startRow), prompt) << c.label;  // brings the old terminal up to date
    putScreenText(before.model, "\r\n");
    VtermTerminal after({.rows = c.rows, .columns = c.columns});
    after.write(c.shown);
    before.model.sink = after.sink();
    retakeTerminal(before.model, TerminalChange::resized, c.rows, c.columns, c.row, c.column);
    putScreenText(before.model, "next");
    updateTerminal(before.model);
    for (const RowText& row : c.expected) EXPECT_EQ(after.row(row.row), row.text) << c.label;
    EXPECT_EQ(after.cursor(), c.cursor) << c.label;
  }
}

}  // namespace
