// What a terminal shows of the window (its cells, its cursor, its pen) and the bytes that bring
// it up to date with the window: only the cells that differ, each reached by the cheapest
// cursor move. Pure: the bytes go to a sink.
#pragma once

#include <cstdint>
#include <vector>

#include "terminal/byte_sink.h"
#include "terminal/character_set.h"
#include "terminal/screen_window.h"

// How far the terminal's cursor column is known.
enum class ColumnTrust : std::uint8_t {
  exact,
  // Right after a glyph outside ASCII, which most terminals draw one cell wide and East Asian
  // ones may draw two: the next glyph may follow it, but no move counts from this column.
  inRun,
  // After a glyph that fonts may draw two cells wide, at the deferred wrap of the last column,
  // after a resize, and until the terminal has said where its cursor stands.
  unknown,
};

// No pen: the terminal's own colours, or a pen not known.
inline constexpr int kNoAttribute = -1;

struct ShownTerminal {
  // How the terminal takes what it is sent.
  bool colors;  // colour sequences allowed
  // The terminal's own background is light: the start background (the PC's black) is sent too.
  bool paintStartBackground;
  std::uint8_t startBackground;
  CharacterSet characterSet;
  // The terminal driver sends a line feed as CR LF (ONLCR): a line feed alone ends a line.
  bool lineFeedReturns;
  // What it shows: the window's cells as last sent (kUnknownGlyph: not known), its cursor, the
  // attribute of its pen (kNoAttribute while it is the terminal's own).
  std::vector<ScreenCell> cells;
  int row;
  int column;
  ColumnTrust columnTrust;
  int pen;
  bool cursorHidden;  // DECTCEM: the terminal's cursor is not drawn
};

// Nothing of the window's size is known as shown; the cursor is kept inside it, its column no
// longer trusted.
void sizeShownTerminal(ShownTerminal& shown, int rows, int columns);

// Sends every cell of a marked row that differs from what the terminal shows, and clears the
// marks.
void sendChangedCells(ScreenWindow& window, ShownTerminal& shown, ByteSink sink);

// The terminal up to date: the cells that differ, then its cursor where the window's is.
void refreshTerminal(ScreenWindow& window, ShownTerminal& shown, ByteSink sink);

// The window scrolls up one line: on the terminal too, with a line feed at its bottom row, so
// its scrollback keeps the line that leaves (which goes out first as it should show).
void scrollTerminal(ScreenWindow& window, ShownTerminal& shown, ByteSink sink);

// The terminal's pen to `attribute`, when it is not that already.
void sendPen(ShownTerminal& shown, int attribute, ByteSink sink);
// The terminal's own colours again, when a pen had been sent.
void sendOwnColors(ShownTerminal& shown, ByteSink sink);
// The terminal's cursor drawn or not (ESC [ ? 25 h / l), when it is not that already.
void sendCursorShown(ShownTerminal& shown, bool visible, ByteSink sink);

// The parts of a cursor move, and what the cheapest one costs in bytes.
enum class VerticalMove : std::uint8_t { none, reverseIndex, up, down, lineFeeds };
enum class HorizontalMove : std::uint8_t {
  none,
  carriageReturn,
  absolute,
  forward,
  back,
  backspaces,
  reprint,           // the cells from the cursor on printed again
  returnAndReprint,  // CR, then the cells from column 1
};
struct CursorMove {
  VerticalMove vertical;
  HorizontalMove horizontal;
  int cost;
};

// The cheapest way from the terminal's cursor to (row, column) of the window; `attribute` is
// that of the glyph to be printed there (kNoAttribute: none), whose pen change counts too.
CursorMove planCursorMove(const ScreenWindow& window, const ShownTerminal& shown, int row,
                          int column, int attribute);
