// The window model and what shows it. Sequences sent to a terminal:
//
//   SGR   ESC [ 0 ; fg (; bg) (; 5) m   the pen: PC colour as ANSI, blink as 5; the background
//                                       only when it is not the start one, or the terminal's
//                                       own background is light
//   SGR0  ESC [ 0 m                     the terminal's own colours again
//   CHA   ESC [ n G                     cursor to column n of the row
//   CUU   ESC [ n A, CUD ESC [ n B      cursor n rows up or down, same column, no scrolling
//   CUF   ESC [ n C, CUB ESC [ n D      cursor n columns right or left
//   RI    ESC M                         one row up, same column (never at the top row)
//   CR LF BS BEL                        as themselves; LF only where it cannot scroll, or at
//                                       the bottom row to scroll
//   ESC [ 10 ; hz ]  ESC [ 11 ; ms ]    the Linux console's bell pitch and length
//   ESC [ 10 ]  ESC [ 11 ]              their defaults again
//   (a count of 1 is left out: ESC [ A)
//
// A terminal is brought up to date the way a curses refresh does it: the model keeps the
// window's cells as the program wrote them and as the terminal shows them, and sends only the
// cells that differ, row by row, reaching each with the cheapest of the moves above (or by
// printing again the few cells in between). A row rewritten many times between two updates
// (the progress line of a conversion) costs one update. Rows move by relative moves only, so
// the output is right even when the start row was never known.
//
// The program starts where the terminal's cursor stands and never clears the screen: cells it
// never wrote (the shell's text above the start row) are never sent. Below the bottom row the
// window scrolls at once on the terminal too, with a real line feed at the bottom row and the
// pen of the new line, so the terminal's scrollback holds the lines that leave; a top row that
// still differs goes out before. A bell goes out at once after what changed before it.
//
// Real terminals defer the wrap at the last column: the cursor stays on the last cell until the
// next glyph. No glyph is ever sent in that state: the column is set again first, so the
// terminal never wraps (nor scrolls) by itself. Some fonts draw the symbols of U+2600-26FF and
// a few others two cells wide, so after one of them the column is set again before the next
// glyph. Other glyphs outside ASCII are one cell wide but for terminals that draw the East Asian
// "ambiguous" ones wide: the glyphs right after them follow directly, but no move counts from
// the column they leave.
//
// With ONLCR the terminal driver sends each line feed as CR LF: a line then ends with the line
// feed alone, not with a carriage return of its own before it.
//
// In a locale of an 8-bit character set each glyph is one byte (see character_set.h), so none is
// drawn wide and every column stays known.
//
// Plain text holds the row in progress and emits a row when the cursor leaves it (line feed,
// wrap, a move to another row) with trailing blanks trimmed. A row rewritten many times (the
// progress line of a conversion) costs nothing until it is complete. Beside a terminal the same
// text goes to the log: the window is one, shown twice.
#include "platform/terminal/screen_model.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/terminal/cp437.h"

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBlinkBit = 0x80;
// The window's glyph of a cell the program never wrote; the shown glyph of a cell not known.
constexpr std::uint8_t kUnknownGlyph = 0;
// More cells than this are never printed again only to move the cursor past them: a move costs
// at most 7 bytes.
constexpr int kLongestReprint = 8;
// No pen: the terminal's own colours, or a pen not known.
constexpr int kNoAttribute = -1;

void emit(ScreenModel& s, const char* bytes, std::size_t length) {
  if (length > 0) s.sink.write(s.sink.context, bytes, length);
}

void emit(ScreenModel& s, std::string_view text) { emit(s, text.data(), text.size()); }

// Appends the decimal digits of a value; returns the new end. The caller's buffer holds the
// widest value it passes. Unsigned and 32 bits wide, so that the compiler too sees that at most
// 10 digits are copied: each value passed is a count, a colour or the magnitude of an int32.
char* appendDecimal(char* out, std::uint32_t value) {
  char digits[10];  // "4294967295"
  const std::size_t length =
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  std::memcpy(out, digits, length);
  return out + length;
}

int digitCount(int value) {
  int count = 1;
  for (; value >= 10; value /= 10) ++count;
  return count;
}

// ESC [ n <final>, the count left out when it is 1 (the default of every move sent).
void emitCsi(ScreenModel& s, int n, char final) {
  char sequence[16] = {'\x1b', '['};
  char* end = n == 1 ? sequence + 2 : appendDecimal(sequence + 2, n);
  *end++ = final;
  emit(s, sequence, static_cast<std::size_t>(end - sequence));
}

int csiLength(int n) { return n == 1 ? 3 : 3 + digitCount(n); }

// PC colours count blue, green, red from bit 0; ANSI counts red, green, blue.
int ansiColor(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// The SGR of `attribute` into `out`; returns its length.
int formatPen(const ScreenModel& s, int attribute, char out[24]) {
  char* end = out;
  *end++ = '\x1b';
  *end++ = '[';
  *end++ = '0';
  *end++ = ';';
  const int foreground = attribute & 0x0F;
  end = appendDecimal(end,
                      foreground < 8 ? 30 + ansiColor(foreground) : 90 + ansiColor(foreground - 8));
  // The start background stays the terminal's own, unless that is light: then the PC's own
  // (black) is painted behind the text, so that its bright colours read as they were meant.
  const int background = (attribute >> 4) & 0x07;
  if (background != s.startBackground || s.paintStartBackground) {
    *end++ = ';';
    end = appendDecimal(end, 40 + ansiColor(background));
  }
  if (attribute & kBlinkBit) {
    *end++ = ';';
    *end++ = '5';
  }
  *end++ = 'm';
  return static_cast<int>(end - out);
}

// What it costs to take the pen from `pen` to `attribute`.
int penCost(const ScreenModel& s, int pen, int attribute) {
  if (!s.colors || pen == attribute) return 0;
  char sequence[24];
  return formatPen(s, attribute, sequence);
}

void syncAttribute(ScreenModel& s, int attribute) {
  if (!s.colors || s.sentAttribute == attribute) return;
  char sequence[24];
  emit(s, sequence, static_cast<std::size_t>(formatPen(s, attribute, sequence)));
  s.sentAttribute = attribute;
}

bool isBlank(std::uint8_t byte) { return glyphOf(byte) == U' '; }

// Glyphs that some fonts draw two cells wide: the miscellaneous symbols (faces, suits, notes,
// sun, gender signs) and those with an emoji form (double exclamation, two-headed arrows). In
// an 8-bit character set every glyph is one byte and one cell.
bool mayBeDrawnWide(const ScreenModel& s, std::uint8_t byte) {
  if (s.characterSet != CharacterSet::utf8) return false;
  const char32_t glyph = glyphOf(byte);
  return (glyph >= 0x2600 && glyph <= 0x26FF) || glyph == 0x203C || glyph == 0x2194 ||
         glyph == 0x2195;
}

int encodeCell(const ScreenModel& s, std::uint8_t byte, char out[4]) {
  return encodeGlyphIn(s.characterSet, byte, out);
}

// ---- Plain text ----

// The plain text goes to the sink of a plain output, and to the log beside a terminal.
bool keepsText(const ScreenModel& s) {
  return s.output == ScreenOutput::plain || s.log.write != nullptr;
}

void emitText(ScreenModel& s, const char* bytes, std::size_t length) {
  if (s.output == ScreenOutput::plain) emit(s, bytes, length);
  if (s.log.write != nullptr && length > 0) s.log.write(s.log.context, bytes, length);
}

int trimmedLength(const ScreenModel& s) {
  int length = s.columns;
  while (length > 0 && isBlank(s.cells[length - 1])) --length;
  return length;
}

void emitCells(ScreenModel& s, int from, int to) {
  char glyph[4];
  for (int i = from; i < to; ++i) {
    emitText(s, glyph, static_cast<std::size_t>(encodeCell(s, s.cells[i], glyph)));
  }
}

// Whether a part of the row already out shows differently now. Compared when the row goes
// out, not when a cell is written: a field wiped and written again with the same text (as an
// editor does on Enter) is no change.
bool emittedPartChanged(const ScreenModel& s, int length) {
  if (length < s.emittedColumns) return true;
  for (int i = 0; i < s.emittedColumns; ++i) {
    if (glyphOf(s.cells[i]) != glyphOf(s.emitted[i])) return true;
  }
  return false;
}

// Plain text: what of the row is not out yet; the whole row on a new line when a part already
// out has changed since.
void emitRowText(ScreenModel& s) {
  const int length = trimmedLength(s);
  if (emittedPartChanged(s, length)) {
    emitText(s, "\n", 1);
    emitCells(s, 0, length);
  } else {
    emitCells(s, s.emittedColumns, length);
  }
  std::memcpy(s.emitted, s.cells, static_cast<std::size_t>(length));
  s.emittedColumns = length;
}

void clearRow(ScreenModel& s) {
  std::memset(s.cells, kBlank, sizeof s.cells);
  s.emittedColumns = 0;
}

// Plain text: the cursor leaves the row, which is complete.
void completeRow(ScreenModel& s) {
  emitRowText(s);
  emitText(s, "\n", 1);
  clearRow(s);
}

// ---- Terminal: cells ----

ScreenCell* windowRow(ScreenModel& s, int row) {
  return s.window.data() + static_cast<std::size_t>(row - 1) * s.columns;
}
ScreenCell* shownRow(ScreenModel& s, int row) {
  return s.shown.data() + static_cast<std::size_t>(row - 1) * s.columns;
}
const ScreenCell& windowCell(const ScreenModel& s, int row, int column) {
  return s.window[static_cast<std::size_t>(row - 1) * s.columns + (column - 1)];
}

bool sameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.glyph == b.glyph && a.attribute == b.attribute;
}

// A cell the program wrote that the terminal does not show as it is.
bool cellDiffers(ScreenModel& s, int row, int column) {
  const ScreenCell& wanted = windowRow(s, row)[column - 1];
  return wanted.glyph != kUnknownGlyph && !sameCell(wanted, shownRow(s, row)[column - 1]);
}

// The attribute a cell shows in: with the colours off, every one looks alike.
std::uint8_t cellAttribute(const ScreenModel& s) { return s.colors ? s.attribute : 0; }

void allocateCells(ScreenModel& s) {
  const std::size_t count = static_cast<std::size_t>(s.rows) * s.columns;
  s.window.assign(count, ScreenCell{kUnknownGlyph, 0});
  s.shown.assign(count, ScreenCell{kUnknownGlyph, 0});
  s.rowChanged.assign(static_cast<std::size_t>(s.rows), 0);
}

// ---- Terminal: the cursor ----

// Where a part of a move leaves the terminal's cursor column.
struct ColumnState {
  int column;
  ColumnTrust trust;
};

enum class Vertical : std::uint8_t { none, reverseIndex, up, down, lineFeeds };
enum class Horizontal : std::uint8_t {
  none,
  carriageReturn,
  absolute,
  forward,
  back,
  backspaces,
  reprint,           // the cells from the cursor on printed again
  returnAndReprint,  // CR, then the cells from column 1
};

struct Move {
  Vertical vertical;
  Horizontal horizontal;
  int cost;
};

// What printing the cells [from, to) of `row` again costs, the pen changes included, with the
// pen where it ends in `pen`; -1 when they may not be printed: a cell the program never wrote,
// a glyph of uncertain width, or too many of them.
int reprintCost(const ScreenModel& s, int row, int from, int to, int& pen) {
  if (to - from > kLongestReprint) return -1;
  int cost = 0;
  char glyph[4];
  for (int column = from; column < to; ++column) {
    const ScreenCell& cell = windowCell(s, row, column);
    if (cell.glyph == kUnknownGlyph || mayBeDrawnWide(s, cell.glyph)) return -1;
    cost += penCost(s, pen, cell.attribute) + encodeCell(s, cell.glyph, glyph);
    if (s.colors) pen = cell.attribute;
  }
  return cost;
}

// The cheapest way along the row from `from` to `column`; `attribute` is that of the glyph to
// be printed there (kNoAttribute: none), whose pen change counts too.
Move planHorizontal(const ScreenModel& s, int row, ColumnState from, bool movedRows, int column,
                    int attribute) {
  const bool continuing = from.trust == ColumnTrust::inRun && !movedRows;
  const bool exact = from.trust == ColumnTrust::exact;
  const int penAfterMove = attribute == kNoAttribute ? 0 : penCost(s, s.sentAttribute, attribute);
  Move best = {Vertical::none, Horizontal::absolute, csiLength(column) + penAfterMove};
  if (column == 1) best = {Vertical::none, Horizontal::carriageReturn, 1 + penAfterMove};
  const auto consider = [&](Horizontal kind, int cost) {
    if (cost >= 0 && cost < best.cost) best = {Vertical::none, kind, cost};
  };
  if ((exact || continuing) && from.column == column) consider(Horizontal::none, penAfterMove);
  if (exact && column > from.column) {
    consider(Horizontal::forward, csiLength(column - from.column) + penAfterMove);
  }
  if (exact && column < from.column) {
    consider(Horizontal::back, csiLength(from.column - column) + penAfterMove);
    consider(Horizontal::backspaces, from.column - column + penAfterMove);
  }
  const auto reprintTotal = [&](int start) {
    int pen = s.sentAttribute;
    const int cost = reprintCost(s, row, start, column, pen);
    if (cost < 0) return -1;
    return cost + (attribute == kNoAttribute ? 0 : penCost(s, pen, attribute));
  };
  if ((exact || continuing) && column > from.column) {
    consider(Horizontal::reprint, reprintTotal(from.column));
  }
  if (column > 1) {
    const int cost = reprintTotal(1);
    if (cost >= 0) consider(Horizontal::returnAndReprint, 1 + cost);
  }
  return best;
}

int lineFeedCost(const ScreenModel& s) { return s.lineFeedReturns ? 2 : 1; }

// The cheapest way from the terminal's cursor to (row, column).
Move planMove(const ScreenModel& s, int row, int column, int attribute) {
  const int rows = row - s.terminalRow;
  const ColumnState stay = {s.terminalColumn, s.terminalColumnTrust};
  // A row move keeps the column, but not one that only followed a run of glyphs.
  const ColumnState kept = {s.terminalColumn, s.terminalColumnTrust == ColumnTrust::exact
                                                  ? ColumnTrust::exact
                                                  : ColumnTrust::unknown};
  struct Option {
    Vertical kind;
    int cost;
    ColumnState after;
  } options[2];
  int count = 0;
  if (rows == 0) {
    options[count++] = {Vertical::none, 0, stay};
  } else if (rows == -1) {
    options[count++] = {Vertical::reverseIndex, 2, kept};
  } else if (rows < 0) {
    options[count++] = {Vertical::up, csiLength(-rows), kept};
  } else {
    options[count++] = {Vertical::down, csiLength(rows), kept};
    options[count++] = {Vertical::lineFeeds, rows * lineFeedCost(s),
                        s.lineFeedReturns ? ColumnState{1, ColumnTrust::exact} : kept};
  }
  Move best = {Vertical::none, Horizontal::none, -1};
  for (int i = 0; i < count; ++i) {
    Move move = planHorizontal(s, row, options[i].after, options[i].kind != Vertical::none, column,
                               attribute);
    move.vertical = options[i].kind;
    move.cost += options[i].cost;
    if (best.cost < 0 || move.cost < best.cost) best = move;
  }
  return best;
}

// The terminal's cursor after a glyph printed at `column`.
void advancePastGlyph(ScreenModel& s, int column, std::uint8_t byte) {
  const char32_t glyph = glyphOf(byte);
  if (column == s.columns) {
    s.terminalColumnTrust = ColumnTrust::unknown;  // the deferred wrap
  } else if (mayBeDrawnWide(s, byte)) {
    s.terminalColumnTrust = ColumnTrust::unknown;
  } else if (glyph >= 0x80 && s.characterSet == CharacterSet::utf8) {
    s.terminalColumnTrust = ColumnTrust::inRun;
  }
  s.terminalColumn = column == s.columns ? column : column + 1;
}

// Prints the cell at the terminal's cursor, which stands on it.
void printCell(ScreenModel& s, int row, int column) {
  const ScreenCell cell = windowRow(s, row)[column - 1];
  syncAttribute(s, cell.attribute);
  char glyph[4];
  emit(s, glyph, static_cast<std::size_t>(encodeCell(s, cell.glyph, glyph)));
  shownRow(s, row)[column - 1] = cell;
  advancePastGlyph(s, column, cell.glyph);
}

void moveRows(ScreenModel& s, Vertical kind, int row) {
  const int rows = row - s.terminalRow;
  switch (kind) {
    case Vertical::none:
      return;
    case Vertical::reverseIndex:
      emit(s,
           "\x1b"
           "M");
      break;
    case Vertical::up:
      emitCsi(s, -rows, 'A');
      break;
    case Vertical::down:
      emitCsi(s, rows, 'B');
      break;
    case Vertical::lineFeeds:
      for (int i = 0; i < rows; ++i) emit(s, "\n");
      if (s.lineFeedReturns) {
        s.terminalColumn = 1;
        s.terminalColumnTrust = ColumnTrust::exact;
      }
      break;
  }
  s.terminalRow = row;
  if (s.terminalColumnTrust == ColumnTrust::inRun) s.terminalColumnTrust = ColumnTrust::unknown;
}

void moveTerminalCursor(ScreenModel& s, int row, int column, int attribute) {
  const Move move = planMove(s, row, column, attribute);
  moveRows(s, move.vertical, row);
  const int from = s.terminalColumn;
  switch (move.horizontal) {
    case Horizontal::none:
      return;
    case Horizontal::carriageReturn:
      emit(s, "\r");
      break;
    case Horizontal::absolute:
      emitCsi(s, column, 'G');
      break;
    case Horizontal::forward:
      emitCsi(s, column - from, 'C');
      break;
    case Horizontal::back:
      emitCsi(s, from - column, 'D');
      break;
    case Horizontal::backspaces:
      for (int i = column; i < from; ++i) emit(s, "\b");
      break;
    case Horizontal::reprint:
      // The glyphs printed leave the column as far as they are trusted.
      for (int i = from; i < column; ++i) printCell(s, row, i);
      return;
    case Horizontal::returnAndReprint:
      emit(s, "\r");
      s.terminalColumnTrust = ColumnTrust::exact;
      for (int i = 1; i < column; ++i) printCell(s, row, i);
      return;
  }
  s.terminalColumn = column;
  s.terminalColumnTrust = ColumnTrust::exact;
}

// Sends every cell that differs from what the terminal shows.
void sendChangedCells(ScreenModel& s) {
  for (int row = 1; row <= s.rows; ++row) {
    if (!s.rowChanged[static_cast<std::size_t>(row - 1)]) continue;
    s.rowChanged[static_cast<std::size_t>(row - 1)] = 0;
    for (int column = 1; column <= s.columns; ++column) {
      if (!cellDiffers(s, row, column)) continue;
      const ScreenCell& cell = windowRow(s, row)[column - 1];
      moveTerminalCursor(s, row, column, cell.attribute);
      printCell(s, row, column);
    }
  }
}

// The terminal's own colours again, when the console had set any.
void resetPen(ScreenModel& s) {
  if (s.colors && s.sentAttribute != kNoAttribute) emit(s, "\x1b[0m");
  s.sentAttribute = kNoAttribute;
}

// The window scrolls up one line: on the terminal too, with a line feed at its bottom row in the
// pen in force, so the new line is blank in it there as well. On a light terminal, whose
// background is painted only behind the text written, the line feed goes in the terminal's own
// colours instead and the new line counts as never written, as the rest of every row it shows.
void scrollWindow(ScreenModel& s) {
  if (s.rowChanged[0]) sendChangedCells(s);  // the top row leaves as it should show
  const int down = s.rows - s.terminalRow;
  if (down > 0) {
    moveRows(s, down * lineFeedCost(s) < csiLength(down) ? Vertical::lineFeeds : Vertical::down,
             s.rows);
  }
  const std::uint8_t attribute = cellAttribute(s);
  if (s.paintStartBackground) {
    resetPen(s);
  } else {
    syncAttribute(s, attribute);
  }
  emit(s, "\n");
  if (s.lineFeedReturns) {
    s.terminalColumn = 1;
    s.terminalColumnTrust = ColumnTrust::exact;
  } else if (s.terminalColumnTrust == ColumnTrust::inRun) {
    s.terminalColumnTrust = ColumnTrust::unknown;
  }
  const std::size_t rowLength = static_cast<std::size_t>(s.columns);
  const std::size_t kept = (static_cast<std::size_t>(s.rows) - 1) * rowLength;
  std::memmove(s.window.data(), s.window.data() + rowLength, kept * sizeof(ScreenCell));
  std::memmove(s.shown.data(), s.shown.data() + rowLength, kept * sizeof(ScreenCell));
  std::memmove(s.rowChanged.data(), s.rowChanged.data() + 1, s.rowChanged.size() - 1);
  const ScreenCell blank =
      s.paintStartBackground ? ScreenCell{kUnknownGlyph, 0} : ScreenCell{kBlank, attribute};
  std::fill(s.window.begin() + static_cast<std::ptrdiff_t>(kept), s.window.end(), blank);
  std::fill(s.shown.begin() + static_cast<std::ptrdiff_t>(kept), s.shown.end(), blank);
  s.rowChanged.back() = 0;
}

// ---- Both ----

void nextRow(ScreenModel& s) {
  if (s.row < s.rows) {
    ++s.row;
  } else if (s.output == ScreenOutput::terminal) {
    scrollWindow(s);  // the cursor stays on the bottom row
  }
}

void lineFeed(ScreenModel& s) {
  if (keepsText(s)) completeRow(s);
  nextRow(s);
}

void putGlyph(ScreenModel& s, std::uint8_t byte) {
  if (keepsText(s)) s.cells[s.column - 1] = byte;
  if (s.output == ScreenOutput::terminal) {
    ScreenCell& cell = windowRow(s, s.row)[s.column - 1];
    cell = {byte == 0 ? kBlank : byte, cellAttribute(s)};
    if (!sameCell(cell, shownRow(s, s.row)[s.column - 1])) {
      s.rowChanged[static_cast<std::size_t>(s.row - 1)] = 1;
    }
  }
  if (s.column < s.columns) {
    ++s.column;
  } else {
    if (keepsText(s)) completeRow(s);
    s.column = 1;
    nextRow(s);
  }
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void startScreen(ScreenModel& screen, const ScreenSetup& setup, ByteSink sink, ByteSink log) {
  screen.output = setup.output;
  screen.characterSet = setup.characterSet;
  screen.paintStartBackground = false;
  screen.log = log;
  screen.colors = setup.colors && setup.output == ScreenOutput::terminal;
  screen.linuxConsole = setup.linuxConsole && setup.output == ScreenOutput::terminal;
  screen.lineFeedReturns = setup.lineFeedReturns;
  screen.attribute = kStartAttribute;
  screen.startBackground = (kStartAttribute >> 4) & 0x07;
  screen.sentAttribute = kNoAttribute;
  screen.sink = sink;
  screen.rows = 0;
  screen.columns = 0;
  screen.row = 1;
  screen.column = 1;
  clearRow(screen);
  setScreenSize(screen, setup.rows, setup.columns);
  screen.row = screen.rows;
  screen.column = 1;
  // Where the terminal's cursor stands is not known until it says so.
  screen.terminalRow = screen.rows;
  screen.terminalColumn = 1;
  screen.terminalColumnTrust = ColumnTrust::unknown;
}

void setScreenSize(ScreenModel& screen, int rows, int columns) {
  if (rows <= 0 || columns <= 0) {
    rows = kDefaultRows;
    columns = kDefaultColumns;
  }
  const bool terminal = screen.output == ScreenOutput::terminal;
  columns = std::min(columns, kMaxColumns);
  if (terminal) rows = std::min(rows, kMaxRows);  // plain text keeps no cells of the rows
  if (rows == screen.rows && columns == screen.columns) return;
  if (terminal && !screen.window.empty()) sendChangedCells(screen);
  screen.rows = rows;
  screen.columns = columns;
  screen.row = clamp(screen.row, 1, rows);
  screen.column = clamp(screen.column, 1, columns);
  if (terminal) {
    allocateCells(screen);
    screen.terminalRow = clamp(screen.terminalRow, 1, rows);
    screen.terminalColumn = clamp(screen.terminalColumn, 1, columns);
    screen.terminalColumnTrust = ColumnTrust::unknown;
  }
}

void setScreenCursor(ScreenModel& screen, int row, int column) {
  screen.row = clamp(row, 1, screen.rows);
  screen.column = clamp(column, 1, screen.columns);
  screen.terminalRow = screen.row;
  screen.terminalColumn = screen.column;
  screen.terminalColumnTrust = ColumnTrust::exact;
}

void setScreenColor(ScreenModel& screen, int color) {
  const int c = color <= 15 ? color & 0x0F : (color & 0x0F) | kBlinkBit;
  screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x70) | c);
}

void putScreenByte(ScreenModel& screen, std::uint8_t byte) {
  switch (byte) {
    case kBell:
      ringBell(screen);
      return;
    case kBackspace:
      if (screen.column > 1) --screen.column;
      return;
    case kCarriageReturn:
      screen.column = 1;
      return;
    case kLineFeed:
      lineFeed(screen);
      return;
    default:
      putGlyph(screen, byte);
      return;
  }
}

void putScreenText(ScreenModel& screen, std::string_view text) {
  for (const char c : text) putScreenByte(screen, static_cast<std::uint8_t>(c));
}

void putScreenNumber(ScreenModel& screen, std::int32_t value, int width) {
  // Through a wider type, so the smallest value has its magnitude too.
  long long magnitude = value;
  char digits[12];
  char* end = digits;
  if (magnitude < 0) {
    *end++ = '-';
    magnitude = -magnitude;
  }
  end = appendDecimal(end, magnitude);
  const int length = static_cast<int>(end - digits);
  for (int i = length; i < width; ++i) putScreenByte(screen, kBlank);
  putScreenText(screen, std::string_view(digits, static_cast<std::size_t>(length)));
}

bool moveScreenCursor(ScreenModel& screen, int column, int row) {
  if (column < 1 || column > screen.columns || row < 1 || row > screen.rows) return false;
  // Plain text: a row once left is out; the row moved to starts blank.
  if (keepsText(screen) && row != screen.row) completeRow(screen);
  screen.row = row;
  screen.column = column;
  return true;
}

void updateTerminal(ScreenModel& screen) {
  if (screen.output != ScreenOutput::terminal) return;
  sendChangedCells(screen);
  moveTerminalCursor(screen, screen.row, screen.column, kNoAttribute);
}

void showPendingScreen(ScreenModel& screen) {
  if (keepsText(screen)) emitRowText(screen);
  updateTerminal(screen);
}

void resetScreenColors(ScreenModel& screen) {
  updateTerminal(screen);
  resetPen(screen);
}

void setLightTerminalBackground(ScreenModel& screen, bool light) {
  screen.paintStartBackground = light && screen.colors;
}

void forgetSentAttribute(ScreenModel& screen) { screen.sentAttribute = kNoAttribute; }

void setBellTone(ScreenModel& screen, int frequency, int milliseconds) {
  if (!screen.linuxConsole || frequency < 0 || milliseconds < 0) return;
  sendChangedCells(screen);
  char sequence[40] = {'\x1b', '[', '1', '0', ';'};
  char* end = appendDecimal(sequence + 5, frequency);
  end = std::strcpy(end, "]\x1b[11;") + 6;
  end = appendDecimal(end, milliseconds);
  *end++ = ']';
  emit(screen, sequence, static_cast<std::size_t>(end - sequence));
}

void resetBellTone(ScreenModel& screen) {
  if (screen.linuxConsole) emit(screen, "\x1b[10]\x1b[11]");
}

void ringBell(ScreenModel& screen) {
  if (screen.output != ScreenOutput::terminal) return;
  sendChangedCells(screen);
  emit(screen, "\a");
}
