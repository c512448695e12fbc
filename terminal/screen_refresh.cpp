// Brings a terminal up to date with the window. Sequences sent:
//
//   SGR   ESC [ 0 ; fg (; bg) (; 5) m   the pen: PC colour as ANSI, blink as 5; the background
//                                       only when it is not the start one, or the terminal's
//                                       own background is light
//   SGR0  ESC [ 0 m                     the terminal's own colours again
//   CHA   ESC [ n G                     cursor to column n of the row
//   CUU   ESC [ n A, CUD ESC [ n B      cursor n rows up or down, same column, no scrolling
//   CUF   ESC [ n C, CUB ESC [ n D      cursor n columns right or left
//   RI    ESC M                         one row up, same column (never at the top row)
//   DECTCEM ESC [ ? 25 l, ESC [ ? 25 h  the cursor hidden, shown again
//   CR LF BS                            as themselves; LF only where it cannot scroll, or at
//                                       the bottom row to scroll
//   (a count of 1 is left out: ESC [ A)
//
// The way a curses refresh does it: the window holds the cells as the program wrote them, the
// shown terminal the cells as the terminal shows them, and only the cells that differ are sent,
// row by row, reaching each with the cheapest of the moves above (or by printing again the few
// cells in between). A row rewritten many times between two refreshes (the progress line of a
// conversion) costs one refresh. Rows move by relative moves only, so the output is right even
// when the start row was never known. Cells the program never wrote (the shell's text above the
// start row) are never sent.
//
// Real terminals defer the wrap at the last column: the cursor stays on the last cell until the
// next glyph. No glyph is ever sent in that state: the column is set again first, so the
// terminal never wraps (nor scrolls) by itself. Some fonts draw the symbols of U+2600-26FF and
// a few others two cells wide, so after one of them the column is set again before the next
// glyph. Other glyphs outside ASCII are one cell wide but for terminals that draw the East Asian
// "ambiguous" ones wide: the glyphs right after them follow directly, but no move counts from
// the column they leave. In an 8-bit character set each glyph is one byte (see
// character_set.h), so none is drawn wide and every column stays known.
//
// With ONLCR the terminal driver sends each line feed as CR LF: a line then ends with the line
// feed alone, not with a carriage return of its own before it.
#include "terminal/screen_refresh.h"

#include <algorithm>

#include "terminal/cp437.h"
#include "terminal/decimal_text.h"

namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
// More cells than this are never printed again only to move the cursor past them: a move costs
// at most 7 bytes.
constexpr int kLongestReprint = 8;

int digitCount(int value) {
  int count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

// ESC [ n <final>, the count left out when it is 1 (the default of every move sent).
void emitCsi(ByteSink sink, int n, char final) {
  char sequence[24] = {'\x1b', '['};
  char* end = n == 1 ? sequence + 2 : appendDecimal(sequence + 2, sequence + 20, n);
  *end++ = final;
  emit(sink, sequence, static_cast<std::size_t>(end - sequence));
}

int csiLength(int n) { return n == 1 ? 3 : 3 + digitCount(n); }

// PC colours count blue, green, red from bit 0; ANSI counts red, green, blue.
int ansiColor(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// The SGR of `attribute` into `out`; returns its length.
int formatPen(const ShownTerminal& shown, int attribute, char out[48]) {
  char* end = out;
  *end++ = '\x1b';
  *end++ = '[';
  *end++ = '0';
  *end++ = ';';
  const int foreground = attribute & 0x0F;
  end = appendDecimal(end, out + 8,
                      foreground < 8 ? 30 + ansiColor(foreground) : 90 + ansiColor(foreground - 8));
  // The start background stays the terminal's own, unless that is light: then the PC's own
  // (black) is painted behind the text, so that its bright colours read as they were meant.
  const int background = (attribute >> 4) & 0x07;
  if (background != shown.startBackground || shown.paintStartBackground) {
    *end++ = ';';
    end = appendDecimal(end, out + 16, 40 + ansiColor(background));
  }
  if (attribute & kBlinkBit) {
    *end++ = ';';
    *end++ = '5';
  }
  *end++ = 'm';
  return static_cast<int>(end - out);
}

// What it costs to take the pen from `pen` to `attribute`.
int penCost(const ShownTerminal& shown, int pen, int attribute) {
  if (!shown.colors || pen == attribute) return 0;
  char sequence[48];
  return formatPen(shown, attribute, sequence);
}

// Glyphs that some fonts draw two cells wide: the miscellaneous symbols (faces, suits, notes,
// sun, gender signs) and those with an emoji form (double exclamation, two-headed arrows). In
// an 8-bit character set every glyph is one byte and one cell.
bool mayBeDrawnWide(const ShownTerminal& shown, std::uint8_t byte) {
  if (shown.characterSet != CharacterSet::utf8) return false;
  const char32_t glyph = glyphOf(byte);
  return (glyph >= 0x2600 && glyph <= 0x26FF) || glyph == 0x203C || glyph == 0x2194 ||
         glyph == 0x2195;
}

int encodeCell(const ShownTerminal& shown, std::uint8_t byte, char out[4]) {
  return encodeGlyphIn(shown.characterSet, byte, out);
}

ScreenCell* shownRow(ShownTerminal& shown, int row, int columns) {
  return shown.cells.data() + static_cast<std::size_t>(row - 1) * columns;
}

// A cell the program wrote that the terminal does not show as it is.
bool cellDiffers(const ScreenWindow& window, const ShownTerminal& shown, int row, int column) {
  const std::size_t at = static_cast<std::size_t>(row - 1) * window.columns + (column - 1);
  const ScreenCell& wanted = window.cells[at];
  return wanted.glyph != kUnknownGlyph && !sameCell(wanted, shown.cells[at]);
}

// Where a part of a move leaves the terminal's cursor column.
struct ColumnState {
  int column;
  ColumnTrust trust;
};

// What printing the cells [from, to) of `row` again costs, the pen changes included, with the
// pen where it ends in `pen`; -1 when they may not be printed: a cell the program never wrote,
// a glyph of uncertain width, or too many of them.
int reprintCost(const ScreenWindow& window, const ShownTerminal& shown, int row, int from, int to,
                int& pen) {
  if (to - from > kLongestReprint) return -1;
  int cost = 0;
  char glyph[4];
  for (int column = from; column < to; ++column) {
    const ScreenCell& cell = windowRow(window, row)[column - 1];
    if (cell.glyph == kUnknownGlyph || mayBeDrawnWide(shown, cell.glyph)) return -1;
    cost += penCost(shown, pen, cell.attribute) + encodeCell(shown, cell.glyph, glyph);
    if (shown.colors) pen = cell.attribute;
  }
  return cost;
}

// The cheapest way along the row from `from` to `column`.
CursorMove planHorizontal(const ScreenWindow& window, const ShownTerminal& shown, int row,
                          ColumnState from, bool movedRows, int column, int attribute) {
  const bool continuing = from.trust == ColumnTrust::inRun && !movedRows;
  const bool exact = from.trust == ColumnTrust::exact;
  const int penAfterMove = attribute == kNoAttribute ? 0 : penCost(shown, shown.pen, attribute);
  CursorMove best = {VerticalMove::none, HorizontalMove::absolute,
                     csiLength(column) + penAfterMove};
  if (column == 1) best = {VerticalMove::none, HorizontalMove::carriageReturn, 1 + penAfterMove};
  const auto consider = [&](HorizontalMove kind, int cost) {
    if (cost >= 0 && cost < best.cost) best = {VerticalMove::none, kind, cost};
  };
  if ((exact || continuing) && from.column == column) consider(HorizontalMove::none, penAfterMove);
  if (exact && column > from.column) {
    consider(HorizontalMove::forward, csiLength(column - from.column) + penAfterMove);
  }
  if (exact && column < from.column) {
    consider(HorizontalMove::back, csiLength(from.column - column) + penAfterMove);
    consider(HorizontalMove::backspaces, from.column - column + penAfterMove);
  }
  const auto reprintTotal = [&](int start) {
    int pen = shown.pen;
    const int cost = reprintCost(window, shown, row, start, column, pen);
    if (cost < 0) return -1;
    return cost + (attribute == kNoAttribute ? 0 : penCost(shown, pen, attribute));
  };
  if ((exact || continuing) && column > from.column) {
    consider(HorizontalMove::reprint, reprintTotal(from.column));
  }
  if (column > 1) {
    const int cost = reprintTotal(1);
    if (cost >= 0) consider(HorizontalMove::returnAndReprint, 1 + cost);
  }
  return best;
}

int lineFeedCost(const ShownTerminal& shown) { return shown.lineFeedReturns ? 2 : 1; }

// The terminal's cursor after a glyph printed at `column`.
void advancePastGlyph(ShownTerminal& shown, int columns, int column, std::uint8_t byte) {
  const char32_t glyph = glyphOf(byte);
  if (column == columns) {
    shown.columnTrust = ColumnTrust::unknown;  // the deferred wrap
  } else if (mayBeDrawnWide(shown, byte)) {
    shown.columnTrust = ColumnTrust::unknown;
  } else if (glyph >= 0x80 && shown.characterSet == CharacterSet::utf8) {
    shown.columnTrust = ColumnTrust::inRun;
  }
  shown.column = column == columns ? column : column + 1;
}

// Prints the cell at the terminal's cursor, which stands on it.
void printCell(const ScreenWindow& window, ShownTerminal& shown, ByteSink sink, int row,
               int column) {
  const ScreenCell cell = windowRow(window, row)[column - 1];
  sendPen(shown, cell.attribute, sink);
  char glyph[4];
  emit(sink, glyph, static_cast<std::size_t>(encodeCell(shown, cell.glyph, glyph)));
  shownRow(shown, row, window.columns)[column - 1] = cell;
  advancePastGlyph(shown, window.columns, column, cell.glyph);
}

void moveRows(ShownTerminal& shown, ByteSink sink, VerticalMove kind, int row) {
  const int rows = row - shown.row;
  switch (kind) {
    case VerticalMove::none:
      return;
    case VerticalMove::reverseIndex:
      emit(sink,
           "\x1b"
           "M");
      break;
    case VerticalMove::up:
      emitCsi(sink, -rows, 'A');
      break;
    case VerticalMove::down:
      emitCsi(sink, rows, 'B');
      break;
    case VerticalMove::lineFeeds:
      for (int i = 0; i < rows; ++i) emit(sink, "\n");
      if (shown.lineFeedReturns) {
        shown.column = 1;
        shown.columnTrust = ColumnTrust::exact;
      }
      break;
  }
  shown.row = row;
  if (shown.columnTrust == ColumnTrust::inRun) shown.columnTrust = ColumnTrust::unknown;
}

void moveTerminalCursor(const ScreenWindow& window, ShownTerminal& shown, ByteSink sink, int row,
                        int column, int attribute) {
  const CursorMove move = planCursorMove(window, shown, row, column, attribute);
  moveRows(shown, sink, move.vertical, row);
  const int from = shown.column;
  switch (move.horizontal) {
    case HorizontalMove::none:
      return;
    case HorizontalMove::carriageReturn:
      emit(sink, "\r");
      break;
    case HorizontalMove::absolute:
      emitCsi(sink, column, 'G');
      break;
    case HorizontalMove::forward:
      emitCsi(sink, column - from, 'C');
      break;
    case HorizontalMove::back:
      emitCsi(sink, from - column, 'D');
      break;
    case HorizontalMove::backspaces:
      for (int i = column; i < from; ++i) emit(sink, "\b");
      break;
    case HorizontalMove::reprint:
      // The glyphs printed leave the column as far as they are trusted.
      for (int i = from; i < column; ++i) printCell(window, shown, sink, row, i);
      return;
    case HorizontalMove::returnAndReprint:
      emit(sink, "\r");
      shown.columnTrust = ColumnTrust::exact;
      for (int i = 1; i < column; ++i) printCell(window, shown, sink, row, i);
      return;
  }
  shown.column = column;
  shown.columnTrust = ColumnTrust::exact;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void sizeShownTerminal(ShownTerminal& shown, int rows, int columns) {
  shown.cells.assign(static_cast<std::size_t>(rows) * columns, ScreenCell{kUnknownGlyph, 0});
  shown.row = clamp(shown.row, 1, rows);
  shown.column = clamp(shown.column, 1, columns);
  shown.columnTrust = ColumnTrust::unknown;
}

CursorMove planCursorMove(const ScreenWindow& window, const ShownTerminal& shown, int row,
                          int column, int attribute) {
  const int rows = row - shown.row;
  const ColumnState stay = {shown.column, shown.columnTrust};
  // A row move keeps the column, but not one that only followed a run of glyphs.
  const ColumnState kept = {shown.column, shown.columnTrust == ColumnTrust::exact
                                              ? ColumnTrust::exact
                                              : ColumnTrust::unknown};
  struct Option {
    VerticalMove kind;
    int cost;
    ColumnState after;
  } options[2];
  int count = 0;
  if (rows == 0) {
    options[count++] = {VerticalMove::none, 0, stay};
  } else if (rows == -1) {
    options[count++] = {VerticalMove::reverseIndex, 2, kept};
  } else if (rows < 0) {
    options[count++] = {VerticalMove::up, csiLength(-rows), kept};
  } else {
    options[count++] = {VerticalMove::down, csiLength(rows), kept};
    options[count++] = {VerticalMove::lineFeeds, rows * lineFeedCost(shown),
                        shown.lineFeedReturns ? ColumnState{1, ColumnTrust::exact} : kept};
  }
  CursorMove best = {VerticalMove::none, HorizontalMove::none, -1};
  for (int i = 0; i < count; ++i) {
    CursorMove move = planHorizontal(window, shown, row, options[i].after,
                                     options[i].kind != VerticalMove::none, column, attribute);
    move.vertical = options[i].kind;
    move.cost += options[i].cost;
    if (best.cost < 0 || move.cost < best.cost) best = move;
  }
  return best;
}

void sendPen(ShownTerminal& shown, int attribute, ByteSink sink) {
  if (!shown.colors || shown.pen == attribute) return;
  char sequence[48];
  emit(sink, sequence, static_cast<std::size_t>(formatPen(shown, attribute, sequence)));
  shown.pen = attribute;
}

void sendOwnColors(ShownTerminal& shown, ByteSink sink) {
  if (shown.colors && shown.pen != kNoAttribute) emit(sink, "\x1b[0m");
  shown.pen = kNoAttribute;
}

void sendCursorShown(ShownTerminal& shown, bool visible, ByteSink sink) {
  if (shown.cursorHidden != visible) return;
  emit(sink, visible ? "\x1b[?25h" : "\x1b[?25l");
  shown.cursorHidden = !visible;
}

void sendChangedCells(ScreenWindow& window, ShownTerminal& shown, ByteSink sink) {
  for (int row = 1; row <= window.rows; ++row) {
    if (!window.rowChanged[static_cast<std::size_t>(row - 1)]) continue;
    window.rowChanged[static_cast<std::size_t>(row - 1)] = 0;
    for (int column = 1; column <= window.columns; ++column) {
      if (!cellDiffers(window, shown, row, column)) continue;
      const ScreenCell& cell = windowRow(window, row)[column - 1];
      moveTerminalCursor(window, shown, sink, row, column, cell.attribute);
      printCell(window, shown, sink, row, column);
    }
  }
}

void refreshTerminal(ScreenWindow& window, ShownTerminal& shown, ByteSink sink) {
  sendChangedCells(window, shown, sink);
  moveTerminalCursor(window, shown, sink, window.row, window.column, kNoAttribute);
}

// With a line feed at the bottom row in the pen in force, so the new line is blank in it there
// as well. On a light terminal, whose background is painted only behind the text written, the
// line feed goes in the terminal's own colours instead and the new line counts as never
// written, as the rest of every row it shows.
void scrollTerminal(ScreenWindow& window, ShownTerminal& shown, ByteSink sink) {
  if (window.rowChanged[0]) sendChangedCells(window, shown, sink);
  const int down = window.rows - shown.row;
  if (down > 0) {
    moveRows(
        shown, sink,
        down * lineFeedCost(shown) < csiLength(down) ? VerticalMove::lineFeeds : VerticalMove::down,
        window.rows);
  }
  const std::uint8_t attribute = cellAttribute(window);
  if (shown.paintStartBackground) {
    sendOwnColors(shown, sink);
  } else {
    sendPen(shown, attribute, sink);
  }
  emit(sink, "\n");
  if (shown.lineFeedReturns) {
    shown.column = 1;
    shown.columnTrust = ColumnTrust::exact;
  } else if (shown.columnTrust == ColumnTrust::inRun) {
    shown.columnTrust = ColumnTrust::unknown;
  }
  const ScreenCell blank =
      shown.paintStartBackground ? ScreenCell{kUnknownGlyph, 0} : ScreenCell{' ', attribute};
  scrollWindowUp(window, blank);
  const std::size_t rowLength = static_cast<std::size_t>(window.columns);
  const std::size_t kept = (static_cast<std::size_t>(window.rows) - 1) * rowLength;
  std::copy(shown.cells.begin() + static_cast<std::ptrdiff_t>(rowLength), shown.cells.end(),
            shown.cells.begin());
  std::fill(shown.cells.begin() + static_cast<std::ptrdiff_t>(kept), shown.cells.end(), blank);
}
