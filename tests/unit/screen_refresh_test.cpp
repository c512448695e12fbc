// The refresh's cursor moves are the cheapest the terminal takes: each case a terminal cursor,
// what the window holds around the target, and the move (its parts and its cost in bytes).
#include "terminal/screen_refresh.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/screen_window.h"

namespace {

// Runs planCursorMove over a table of cases. For each one a 25 by 80 window is filled with the row
// text, and a separate record of the terminal gets the starting cursor, the trust in its column
// and the line feed mode. The planner takes both with the target cell, and its vertical part,
// horizontal part and total price are compared with the case. Window and terminal start with the
// same pen, so a colour change enters the price just where a case asks for another attribute.
struct Case {
  const char* label;
  int fromRow;
  int fromColumn;
  // How far fromColumn can be relied on: exact allows relative moves, unknown needs a move that
  // sets the column afresh, and inRun holds just for printing on at the next cell.
  ColumnTrust trust;
  bool lineFeedReturns;
  const char* rowText;  // written from column 1 of the target row ("" nothing)
  int row;
  int column;
  int attribute;  // of the glyph to print there; kNoAttribute: none
  VerticalMove vertical;
  HorizontalMove horizontal;
  int cost;
};

TEST(ScreenRefreshTest, TheCheapestMove) {
  // The costs can be counted by hand. Seven back is 7 backspaces, but ESC [ 7 D and ESC [ 3 G take
  // 4 bytes each, and the tie goes to the latter. Three rows down to column 1 is three line feeds
  // and CR, 4 bytes; with ONLCR a line feed is priced at 2, so three would take 6 and ESC [ 3 B
  // with CR wins at 5.
  const Case cases[] = {
      {"to the left edge", 5, 30, ColumnTrust::exact, false, "", 5, 1, kNoAttribute,
       VerticalMove::none, HorizontalMove::carriageReturn, 1},
      {"two back: backspaces", 5, 10, ColumnTrust::exact, false, "", 5, 8, kNoAttribute,
       VerticalMove::none, HorizontalMove::backspaces, 2},
      {"seven back: the column itself (ties go to it)", 5, 10, ColumnTrust::exact, false, "", 5, 3,
       kNoAttribute, VerticalMove::none, HorizontalMove::absolute, 4},
      {"over two cells written: printed again", 5, 10, ColumnTrust::exact, false, "123456789ab", 5,
       12, kNoAttribute, VerticalMove::none, HorizontalMove::reprint, 2},
      {"over cells never written: a forward move", 5, 10, ColumnTrust::exact, false, "", 5, 14,
       kNoAttribute, VerticalMove::none, HorizontalMove::forward, 4},
      {"column unknown: CR and the two cells before", 5, 40, ColumnTrust::unknown, false, "ab", 5,
       3, kNoAttribute, VerticalMove::none, HorizontalMove::returnAndReprint, 3},
      {"after a glyph outside ASCII, the next cell: nothing", 5, 7, ColumnTrust::inRun, false, "",
       5, 7, kNoAttribute, VerticalMove::none, HorizontalMove::none, 0},
      {"after a glyph outside ASCII, another row: the column set", 5, 7, ColumnTrust::inRun, false,
       "", 4, 7, kNoAttribute, VerticalMove::reverseIndex, HorizontalMove::absolute, 2 + 4},
      {"one row up, same column", 6, 20, ColumnTrust::exact, false, "", 5, 20, kNoAttribute,
       VerticalMove::reverseIndex, HorizontalMove::none, 2},
      {"three rows up", 8, 20, ColumnTrust::exact, false, "", 5, 20, kNoAttribute, VerticalMove::up,
       HorizontalMove::none, 4},
      {"three rows down to the left edge: line feeds and CR", 2, 20, ColumnTrust::exact, false, "",
       5, 1, kNoAttribute, VerticalMove::lineFeeds, HorizontalMove::carriageReturn, 4},
      {"three rows down to the left edge with ONLCR: CUD and CR", 2, 20, ColumnTrust::exact, true,
       "", 5, 1, kNoAttribute, VerticalMove::down, HorizontalMove::carriageReturn, 5},
      {"one row down to the left edge with ONLCR: the line feed alone", 4, 20, ColumnTrust::exact,
       true, "", 5, 1, kNoAttribute, VerticalMove::lineFeeds, HorizontalMove::none, 2},
      // ESC [ 0 ; 9 7 m after the move, in the price of every way there.
      {"the pen counts: white", 5, 10, ColumnTrust::exact, false, "", 5, 8, 0x0F,
       VerticalMove::none, HorizontalMove::backspaces, 2 + 7},
  };
  for (const Case& c : cases) {
    ScreenWindow window = {};
    window.colors = true;
    window.keepsCells = true;
    window.attribute = 0x07;
    sizeWindow(window, 25, 80);
    window.row = c.row;
    for (int i = 0; c.rowText[i] != '\0'; ++i) {
      // The column is set for each character, so the text lands from column 1 on: "123456789ab"
      // fills columns 1 to 11, and a move from 10 to 12 reprints "a" and "b".
      window.column = i + 1;
      writeWindowCell(window, static_cast<std::uint8_t>(c.rowText[i]));
    }
    ShownTerminal shown = {};
    shown.colors = true;
    shown.characterSet = CharacterSet::utf8;
    shown.lineFeedReturns = c.lineFeedReturns;
    // Equal to the window's attribute, so cells printed again need no colour sequence and cost
    // their glyphs alone.
    shown.pen = 0x07;
    sizeShownTerminal(shown, 25, 80);
    shown.row = c.fromRow;
    shown.column = c.fromColumn;
    shown.columnTrust = c.trust;
    const CursorMove move = planCursorMove(window, shown, c.row, c.column, c.attribute);
    EXPECT_EQ(move.vertical, c.vertical) << c.label;
    EXPECT_EQ(move.horizontal, c.horizontal) << c.label;
    EXPECT_EQ(move.cost, c.cost) << c.label;
  }
}

}  // namespace
