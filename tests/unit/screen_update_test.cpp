// A terminal brought up to date by difference shows what it would show had every byte's effect
// been sent as it happened: the same cells, colours, cursor, bells and scrolled-off lines, for
// many sequences of operations, with the updates at any points between them. And it costs
// little: a row rewritten many times, a rule line, a line end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "terminal/character_set.h"
#include "terminal/console_cells.h"
#include "terminal/screen_model.h"
#include "tests/support/utf8.h"
#include "tests/support/vterm_terminal.h"

namespace {

// Every byte's effect sent as it happens, relying on nothing but the terminal's own cursor:
// the way to compare with. Colour for each glyph when it changes, the column set again after
// each glyph of more than one byte, CR LF after the last column, rows moved relatively. On a
// light terminal the background is sent with each colour, and a line scrolled in at the
// bottom is in the terminal's own colours.
class ImmediateOutput {
 public:
  ImmediateOutput(VtermTerminal& terminal, int rows, int columns, bool colors,
                  CharacterSet characterSet, bool light)
      : terminal_(terminal),
        rows_(rows),
        columns_(columns),
        colors_(colors),
        characterSet_(characterSet),
        light_(light && colors) {}

  void startAt(int row, int column) {
    row_ = row;
    column_ = column;
  }

  void put(std::uint8_t byte) {
    switch (byte) {
      case 7:
        send("\a");
        return;
      case 8:
        if (column_ > 1) {
          --column_;
          send("\b");
        }
        return;
      case 13:
        column_ = 1;
        send("\r");
        return;
      case 10:
        down();
        return;
      default: {
        syncPen();
        char glyph[4];
        const int length = encodeGlyphIn(characterSet_, byte, glyph);
        send(std::string(glyph, static_cast<std::size_t>(length)));
        if (column_ < columns_) {
          ++column_;
          if (length > 1) send("\x1b[" + std::to_string(column_) + "G");
        } else {
          send("\r");
          column_ = 1;
          down();
        }
      }
    }
  }

  void move(int column, int row) {
    if (column < 1 || column > columns_ || row < 1 || row > rows_) return;
    if (row < row_) send("\x1b[" + std::to_string(row_ - row) + "A");
    if (row > row_) send("\x1b[" + std::to_string(row - row_) + "B");
    send("\x1b[" + std::to_string(column) + "G");
    row_ = row;
    column_ = column;
  }

  void color(int color) {
    const int c = color <= 15 ? color & 0x0F : (color & 0x0F) | 0x80;
    attribute_ = (attribute_ & 0x70) | c;
  }

 private:
  void send(const std::string& bytes) { terminal_.write(bytes); }

  // Down one row, same column, scrolling at the bottom: the scrolled-in line takes the pen, or
  // on a light terminal the terminal's own colours.
  void down() {
    if (row_ == rows_ && light_) {
      if (pen_ != -1) send("\x1b[0m");
      pen_ = -1;
    } else if (row_ == rows_) {
      syncPen();
    }
    send(
        "\x1b"
        "D");
    if (row_ < rows_) ++row_;
  }

  void syncPen() {
    if (!colors_ || pen_ == attribute_) return;
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour order to ANSI
    const int foreground = attribute_ & 0x0F;
    std::string sgr = "\x1b[0;" + std::to_string(foreground < 8 ? 30 + ansi[foreground]
                                                                : 90 + ansi[foreground - 8]);
    const int background = (attribute_ >> 4) & 0x07;
    // Appended, not ";" + std::to_string(...): GCC 12 at -O3 takes that for an overlapping copy.
    if (background != 0 || light_) sgr.append(";").append(std::to_string(40 + ansi[background]));
    if (attribute_ & 0x80) sgr += ";5";
    send(sgr + "m");
    pen_ = attribute_;
  }

  VtermTerminal& terminal_;
  int rows_;
  int columns_;
  bool colors_;
  CharacterSet characterSet_;
  bool light_;
  int row_ = 1;
  int column_ = 1;
  int attribute_ = 0x07;
  int pen_ = -1;
};

// A console that takes no sequences, its screen buffer in memory: the model's bytes played onto
// its cells as on Windows. The buffer is the window, or a few rows taller (the window then moves
// down the buffer before the buffer itself scrolls).
class CellsConsole {
 public:
  CellsConsole(int rows, int columns, int rowsBelow)
      : columns_(columns),
        bufferRows_(rows + rowsBelow),
        buffer_(static_cast<std::size_t>(bufferRows_ * columns), ConsoleCell{u' ', 0x07}) {
    startConsoleCells(cells_, {this, write, blank, showFrom, scroll, bell, showCursor}, 0, 0, rows,
                      columns, bufferRows_, 0x07, 1, 1);
  }

  void play(std::string_view bytes) { playConsoleCells(cells_, bytes.data(), bytes.size()); }

  // The window's cells as describe() below gives a libvterm terminal's.
  std::string window() const {
    std::string text;
    for (int row = 1; row <= cells_.rows; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        const ConsoleCell& cell = at(column - 1, top_ + row - 1);
        describe(text, cell.glyph, cell.attribute & 0x0F, (cell.attribute >> 4) & 0x0F);
      }
      text += '\n';
    }
    return text + cursorAndBells(cells_.row, cells_.column, bells_);
  }

  // A libvterm terminal's cells, each colour as the PC attribute it stands for (the
  // terminal's own: those the console started with), blink left out: the console has none.
  static std::string window(const VtermTerminal& terminal, int rows, int columns) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        const int foreground = terminal.foreground(row, column);
        const int background = terminal.background(row, column);
        describe(text, terminal.glyph(row, column), foreground < 0 ? 7 : pcColor(foreground),
                 background < 0 ? 0 : pcColor(background));
      }
      text += '\n';
    }
    return text +
           cursorAndBells(terminal.cursor().first, terminal.cursor().second, terminal.bells());
  }

 private:
  static int pcColor(int palette) {
    return ((palette & 1) << 2) | (palette & 2) | ((palette & 4) >> 2) | (palette & 8);
  }
  static void describe(std::string& text, char32_t glyph, int foreground, int background) {
    appendUtf8(text, glyph);
    text += '{' + std::to_string(foreground) + ',' + std::to_string(background) + '}';
  }
  static std::string cursorAndBells(int row, int column, int bells) {
    return "cursor " + std::to_string(row) + "," + std::to_string(column) + ", bells " +
           std::to_string(bells) + "\n";
  }

  ConsoleCell& at(int column, int row) {
    return buffer_[static_cast<std::size_t>(row * columns_ + column)];
  }
  const ConsoleCell& at(int column, int row) const {
    return buffer_[static_cast<std::size_t>(row * columns_ + column)];
  }
  static CellsConsole& self(void* context) { return *static_cast<CellsConsole*>(context); }
  static void write(void* context, int column, int row, const ConsoleCell* cells, int count) {
    for (int i = 0; i < count; ++i) self(context).at(column + i, row) = cells[i];
  }
  static void blank(void* context, int column, int row, int count, std::uint16_t attribute) {
    for (int i = 0; i < count; ++i) self(context).at(column + i, row) = {u' ', attribute};
  }
  static void showFrom(void* context, int top) { self(context).top_ = top; }
  static void scroll(void* context, std::uint16_t attribute) {
    CellsConsole& console = self(context);
    std::copy(console.buffer_.begin() + console.columns_, console.buffer_.end(),
              console.buffer_.begin());
    std::fill(console.buffer_.end() - console.columns_, console.buffer_.end(),
              ConsoleCell{u' ', attribute});
  }
  static void bell(void* context) { ++self(context).bells_; }
  static void showCursor(void*, bool) {}

  int columns_;
  int bufferRows_;
  std::vector<ConsoleCell> buffer_;
  ConsoleCells cells_ = {};
  int top_ = 0;
  int bells_ = 0;
};

struct Looks {
  bool colors = true;
  bool lineFeedReturns = false;
  // An 8-bit set goes to terminals that take their bytes as ISO-8859-1.
  CharacterSet characterSet = CharacterSet::utf8;
  bool light = false;
};

// The model on one terminal and the immediate output on another, both started alike on a
// screen that already shows text of others. The model also writes its plain text to a log, the
// way a plain model of its own would write it.
class SideBySide {
 public:
  SideBySide(int rows, int columns, Looks looks, int consoleRowsBelow = 0)
      : updated_(terminalOptions(rows, columns, looks)),
        immediate_(terminalOptions(rows, columns, looks)),
        reference_(immediate_, rows, columns, looks.colors, looks.characterSet, looks.light),
        console_(rows, columns, consoleRowsBelow),
        rows_(rows),
        columns_(columns) {
    ScreenSetup setup = {.output = ScreenOutput::terminal,
                         .colors = looks.colors,
                         .linuxConsole = false,
                         .rows = rows,
                         .columns = columns,
                         .lineFeedReturns = looks.lineFeedReturns,
                         .characterSet = looks.characterSet};
    startScreen(model, setup, {toTerminalAndConsole, this}, textSink(log_));
    setLightTerminalBackground(model, looks.light);
    setup.output = ScreenOutput::plain;
    startScreen(plain_, setup, textSink(plainText_));
  }

  // Bytes written to both terminals (and the console) before the program starts.
  void before(const std::string& bytes) {
    updated_.write(bytes);
    immediate_.write(bytes);
    console_.play(bytes);
  }

  void startAt(int row, int column) {
    before("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    setScreenCursor(model, row, column);
    setScreenCursor(plain_, row, column);
    reference_.startAt(row, column);
  }

  void put(std::uint8_t byte) {
    putScreenByte(model, byte);
    putScreenByte(plain_, byte);
    reference_.put(byte);
  }
  void move(int column, int row) {
    moveScreenCursor(model, column, row);
    moveScreenCursor(plain_, column, row);
    reference_.move(column, row);
  }
  void color(int color) {
    setScreenColor(model, color);
    setScreenColor(plain_, color);
    reference_.color(color);
  }
  // As before a key read: the row in progress out too.
  void showPending() {
    showPendingScreen(model);
    showPendingScreen(plain_);
  }

  const std::string& log() const { return log_; }
  const std::string& plainText() const { return plainText_; }

  // Both terminals as they are now, each line labelled, for a comparison that shows the first
  // difference.
  std::string updatedScreen() {
    updateTerminal(model);
    return describe(updated_);
  }
  std::string immediateScreen() const { return describe(immediate_); }
  // The console's cells that the updates played, and the immediate output's terminal in the
  // console's terms.
  std::string consoleWindow() {
    updateTerminal(model);
    return console_.window();
  }
  std::string immediateWindow() const { return CellsConsole::window(immediate_, rows_, columns_); }

  const VtermTerminal& updated() const { return updated_; }

  ScreenModel model;

 private:
  static std::string describe(const VtermTerminal& terminal) {
    std::string text = terminal.cells();
    for (const std::string& line : terminal.scrolledOff()) text += "scrolled off: " + line + "\n";
    // A bell rings once what was written before it shows.
    for (const std::string& cells : terminal.cellsAtBells()) text += "at a bell:\n" + cells;
    text += "cursor " + std::to_string(terminal.cursor().first) + "," +
            std::to_string(terminal.cursor().second) + ", bells " +
            std::to_string(terminal.bells()) + "\n";
    return text;
  }

  // The model's bytes to the terminal, and as the terminal received them (a line feed made
  // CR LF by ONLCR) to the console.
  static void toTerminalAndConsole(void* context, const char* bytes, std::size_t length) {
    auto& self = *static_cast<SideBySide*>(context);
    const std::size_t before = self.updated_.received().size();
    self.updated_.write(std::string_view(bytes, length));
    self.console_.play(std::string_view(self.updated_.received()).substr(before));
  }

  static VtermOptions terminalOptions(int rows, int columns, const Looks& looks) {
    return {.rows = rows,
            .columns = columns,
            .lineFeedReturns = looks.lineFeedReturns,
            .latin1 = looks.characterSet != CharacterSet::utf8};
  }

  static ByteSink textSink(std::string& text) {
    return {[](void* context, const char* bytes, std::size_t length) {
              static_cast<std::string*>(context)->append(bytes, length);
            },
            &text};
  }

  VtermTerminal updated_;
  VtermTerminal immediate_;
  ImmediateOutput reference_;
  CellsConsole console_;
  int rows_;
  int columns_;
  std::string log_;
  ScreenModel plain_;
  std::string plainText_;
};

// A byte of text as a userbase may hold it: mostly letters, some glyphs outside ASCII (among
// them the symbols that fonts may draw wide), and every control the console acts on.
std::uint8_t randomTextByte(std::mt19937& random) {
  static const std::uint8_t kinds[] = {'a', 'a', 'a', 'a', 'a', 0xC4, 0x82, 0x03, 0x13,
                                       7,   8,   10,  13,  0,   0xFF, 0x1B, 0x9B};
  const std::uint8_t kind = kinds[random() % sizeof kinds];
  if (kind == 'a') return static_cast<std::uint8_t>('A' + random() % 58);
  if (kind == 0xC4) return static_cast<std::uint8_t>(0x80 + random() % 128);
  return kind;
}

TEST(ScreenUpdateTest, ShowsWhatImmediateOutputShowsWhereverTheUpdatesFall) {
  static const struct {
    int rows;
    int columns;
  } sizes[] = {{4, 9}, {6, 13}, {8, 20}, {1, 5}};
  for (int seed = 1; seed <= 400; ++seed) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    const auto& size = sizes[random() % 4];
    static const CharacterSet sets[] = {CharacterSet::utf8, CharacterSet::utf8,
                                        CharacterSet::latin1, CharacterSet::ascii};
    const Looks looks = {.colors = random() % 5 != 0,
                         .lineFeedReturns = random() % 2 == 0,
                         .characterSet = sets[random() % 4],
                         .light = random() % 3 == 0};
    // The console's buffer is the window, or goes on below it.
    SideBySide screens(size.rows, size.columns, looks, static_cast<int>(random() % 2) * 3);
    // The shell's text, in a colour of its own, on every row.
    screens.before("\x1b[33m");
    for (int row = 1; row <= size.rows; ++row) {
      screens.before("\x1b[" + std::to_string(row) + ";1H");
      for (int column = 1; column <= size.columns; ++column) {
        screens.before(std::string(1, static_cast<char>('a' + random() % 26)));
      }
    }
    screens.before("\x1b[0m");
    screens.startAt(1 + static_cast<int>(random() % size.rows),
                    1 + static_cast<int>(random() % size.columns));
    std::string steps;  // what was done, for the failure message
    const int count = 20 + static_cast<int>(random() % 100);
    for (int step = 0; step < count; ++step) {
      switch (random() % 8) {
        case 0: {
          const int column = static_cast<int>(random() % (size.columns + 2));
          const int row = static_cast<int>(random() % (size.rows + 2));
          screens.move(column, row);
          steps += "move " + std::to_string(column) + "," + std::to_string(row) + "; ";
          break;
        }
        case 1: {
          const int color = static_cast<int>(random() % 32);
          screens.color(color);
          steps += "color " + std::to_string(color) + "; ";
          break;
        }
        case 2:
          if (random() % 2 == 0) {
            updateTerminal(screens.model);
            steps += "update; ";
          } else {
            screens.showPending();
            steps += "show pending; ";
          }
          break;
        case 3: {
          // A name written over the last one from the same column, as a conversion does.
          screens.move(std::min(3, size.columns), screens.model.window.row);
          steps += "name";
          for (int i = static_cast<int>(random() % 8); i > 0; --i) {
            const std::uint8_t byte = static_cast<std::uint8_t>('a' + random() % 26);
            screens.put(byte);
            steps += static_cast<char>(byte);
          }
          steps += "; ";
          break;
        }
        default: {
          steps += "text";
          for (int i = 1 + static_cast<int>(random() % (2 * size.columns)); i > 0; --i) {
            const std::uint8_t byte = randomTextByte(random);
            screens.put(byte);
            steps.append(" ").append(std::to_string(byte));
          }
          steps += "; ";
        }
      }
    }
    const std::string label = "seed " + std::to_string(seed) + ", " + std::to_string(size.rows) +
                              " x " + std::to_string(size.columns) +
                              (looks.colors ? ", colours" : ", no colours") +
                              (looks.lineFeedReturns ? ", ONLCR" : ", no ONLCR") +
                              (looks.characterSet == CharacterSet::utf8     ? ", UTF-8"
                               : looks.characterSet == CharacterSet::latin1 ? ", ISO-8859-1"
                                                                            : ", ASCII") +
                              (looks.light ? ", light" : "") + ": " + steps;
    ASSERT_EQ(screens.updatedScreen(), screens.immediateScreen()) << label;
    // A console of cells takes the same bytes as UTF-8 (the Windows console's form).
    if (looks.characterSet == CharacterSet::utf8) {
      ASSERT_EQ(screens.consoleWindow(), screens.immediateWindow()) << label;
    }
    screens.showPending();
    ASSERT_EQ(screens.log(), screens.plainText()) << label;
  }
}

TEST(ScreenUpdateTest, ARowRewrittenManyTimesCostsOneUpdate) {
  SideBySide screens(25, 80, {.colors = true, .lineFeedReturns = true});
  screens.startAt(24, 1);
  screens.color(15);
  for (const char c : std::string("\xFE converting :")) screens.put(static_cast<std::uint8_t>(c));
  screens.color(9);
  updateTerminal(screens.model);
  const std::size_t before = screens.updated().received().size();
  const std::string names[] = {"Ann Smith", "Bo", "Christopher Long", "Di"};
  for (int i = 0; i < 10000; ++i) {
    screens.move(15, 24);
    for (const char c : names[i % 4]) screens.put(static_cast<std::uint8_t>(c));
  }
  ASSERT_EQ(screens.updatedScreen(), screens.immediateScreen());
  EXPECT_EQ(screens.updated().row(24), "\u25A0 converting :Diristopher Long");
  // The pen of the names, the 16 cells from column 15 (where the label left the cursor), the
  // cursor back to after "Di". Sent as they came, the names and their moves take 122,500.
  EXPECT_LE(screens.updated().received().size() - before, 40u)
      << screens.updated().received().substr(before);
}

// A terminal with its cursor at row 10 (the bottom row of a smaller one), column 1, and a model
// started there.
struct ModelOnTerminal {
  explicit ModelOnTerminal(VtermOptions options, bool colors = true,
                           CharacterSet characterSet = CharacterSet::utf8)
      : terminal(options) {
    startScreen(model,
                {.output = ScreenOutput::terminal,
                 .colors = colors,
                 .linuxConsole = false,
                 .rows = options.rows,
                 .columns = options.columns,
                 .lineFeedReturns = options.lineFeedReturns,
                 .characterSet = characterSet},
                terminal.sink());
    terminal.write("\x1b[10;1H");
    setScreenCursor(model, 10, 1);
  }
  void put(std::string_view text) {
    for (const char byte : text) putScreenByte(model, static_cast<std::uint8_t>(byte));
  }

  VtermTerminal terminal;
  ScreenModel model;
};

TEST(ScreenUpdateTest, WhatCommonTextCosts) {
  static const struct {
    const char* label;
    std::string text;
    std::size_t most;  // bytes
    CharacterSet characterSet;
  } cases[] = {
      // The pen, 71 glyphs of 3 bytes each with no column set again after them, the line end.
      {"the rule line", std::string(71, '\xC4') + "\r\n", 7 + 71 * 3 + 2, CharacterSet::utf8},
      // One byte each: no glyph of an 8-bit set is drawn wide or of a width not known.
      {"the rule line in ISO-8859-1", std::string(71, '\xC4') + "\r\n", 7 + 71 + 2,
       CharacterSet::latin1},
      {"symbols and letters in ASCII", "\x01\x03\x82\x82\r\n", 7 + 4 + 2, CharacterSet::ascii},
      // The line feed alone: ONLCR puts the carriage return before it.
      {"line ends", "ab\r\ncd\r\n", 7 + 2 + 2 + 2 + 2, CharacterSet::utf8},
  };
  for (const auto& c : cases) {
    ModelOnTerminal screen(
        {.lineFeedReturns = true, .latin1 = c.characterSet != CharacterSet::utf8}, true,
        c.characterSet);
    const std::size_t before = screen.terminal.received().size();
    screen.put(c.text);
    updateTerminal(screen.model);
    const std::string sent = screen.terminal.received().substr(before);
    EXPECT_LE(sent.size(), c.most) << c.label << ": " << sent;
    EXPECT_EQ(sent.find("\r\r\n"), std::string::npos) << c.label;
  }
}

TEST(ScreenUpdateTest, LinesWrittenAtTheBottomReachTheScrollbackInOrder) {
  ModelOnTerminal screen({.rows = 5, .columns = 20, .lineFeedReturns = true});
  moveScreenCursor(screen.model, 1, 5);
  for (int line = 1; line <= 12; ++line) screen.put("line " + std::to_string(line) + "\r\n");
  updateTerminal(screen.model);
  // The four rows above the start first, blank as they were.
  const std::vector<std::string>& scrolled = screen.terminal.scrolledOffText();
  ASSERT_EQ(scrolled.size(), 12u);
  for (int line = 1; line <= 8; ++line) {
    EXPECT_EQ(scrolled[static_cast<std::size_t>(line + 3)], "line " + std::to_string(line));
  }
  EXPECT_EQ(screen.terminal.row(4), "line 12");
}

TEST(ScreenUpdateTest, ColumnsStayRightOnTerminalsThatDrawSomeGlyphsWide) {
  static const struct {
    const char* label;
    std::vector<std::string> wide;  // what the terminal draws two cells wide
    std::string text;
    int column;  // then a move to this column of the row, 0: none
    std::string more;
    std::string shown;
  } cases[] = {
      // A font draws the symbols two cells wide: the column is set again after each one.
      {"symbols",
       {"\u2665", "\u263A"},
       "\x03"
       "A\x01"
       "B\x03\x03",
       0,
       "",
       "\u2665A\u263AB\u2665\u2665"},
      // An East Asian terminal draws box drawing wide: no move counts from the column a run of
      // such glyphs leaves.
      {"ambiguous width", {"\u2500", "\u00E9"}, "\xC4\xC4\x82", 6, "Y", "\u2500 \u2500 \u00E9Y"},
  };
  for (const auto& c : cases) {
    ModelOnTerminal screen({.rows = 12, .columns = 20, .wideGlyphs = c.wide}, false);
    screen.put(c.text);
    updateTerminal(screen.model);
    if (c.column > 0) moveScreenCursor(screen.model, c.column, 10);
    screen.put(c.more);
    updateTerminal(screen.model);
    EXPECT_EQ(screen.terminal.row(10), c.shown) << c.label;
    EXPECT_EQ(screen.terminal.cursor(),
              std::make_pair(screen.model.window.row, screen.model.window.column))
        << c.label;
  }
}

}  // namespace
