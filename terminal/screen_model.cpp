// The console's screen: the window the program writes, shown on a terminal by refresh, and as
// plain text. Besides the refresh's own sequences (screen_refresh.cpp) a terminal gets:
//
//   BEL                                 the bell, at once, after what changed before it
//   ESC [ 10 ; hz ]  ESC [ 11 ; ms ]    the Linux console's bell pitch and length
//   ESC [ 10 ]  ESC [ 11 ]              their defaults again
//
// The program starts where the terminal's cursor stands and never clears the screen. Below the
// bottom row the window scrolls at once on the terminal too, so the terminal's scrollback holds
// the lines that leave.
//
// Beside a terminal the plain text goes to the log: the window is one, shown twice.
#include "terminal/screen_model.h"

#include <algorithm>
#include <cstring>

#include "terminal/decimal_text.h"
#include "terminal/key_codes.h"

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBlinkBit = 0x80;

bool isTerminal(const ScreenModel& s) { return s.output == ScreenOutput::terminal; }

// The plain text goes to the sink of a plain output, and to the log beside a terminal.
bool keepsText(const ScreenModel& s) { return !isTerminal(s) || s.log.write != nullptr; }

void writePlainText(void* context, const char* bytes, std::size_t length) {
  auto& s = *static_cast<ScreenModel*>(context);
  if (!isTerminal(s)) emit(s.sink, bytes, length);
  emit(s.log, bytes, length);
}

ByteSink textSink(ScreenModel& s) { return {writePlainText, &s}; }

void completeRow(ScreenModel& s) { completePlainRow(s.plain, s.window.columns, textSink(s)); }

void nextRow(ScreenModel& s) {
  if (s.window.row < s.window.rows) {
    ++s.window.row;
  } else if (isTerminal(s)) {
    scrollTerminal(s.window, s.shown, s.sink);  // the cursor stays on the bottom row
  }
}

void lineFeed(ScreenModel& s) {
  if (keepsText(s)) completeRow(s);
  nextRow(s);
}

void putGlyph(ScreenModel& s, std::uint8_t byte) {
  ScreenWindow& w = s.window;
  if (keepsText(s)) putPlainCell(s.plain, w.column, byte);
  if (isTerminal(s)) {
    const ScreenCell& cell = writeWindowCell(w, byte);
    const std::size_t at = static_cast<std::size_t>(w.row - 1) * w.columns + (w.column - 1);
    if (!sameCell(cell, s.shown.cells[at])) w.rowChanged[static_cast<std::size_t>(w.row - 1)] = 1;
  }
  if (w.column < w.columns) {
    ++w.column;
  } else {
    if (keepsText(s)) completeRow(s);
    w.column = 1;
    nextRow(s);
  }
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void startScreen(ScreenModel& screen, const ScreenSetup& setup, ByteSink sink, ByteSink log) {
  const bool terminal = setup.output == ScreenOutput::terminal;
  screen.output = setup.output;
  screen.linuxConsole = setup.linuxConsole && terminal;
  screen.sink = sink;
  screen.log = log;
  screen.window = {};
  screen.window.attribute = kStartAttribute;
  screen.window.colors = setup.colors && terminal;
  screen.window.keepsCells = terminal;
  screen.window.row = 1;
  screen.window.column = 1;
  screen.shown = {};
  screen.shown.colors = screen.window.colors;
  screen.shown.paintStartBackground = false;
  screen.shown.startBackground = (kStartAttribute >> 4) & 0x07;
  screen.shown.characterSet = setup.characterSet;
  screen.shown.lineFeedReturns = setup.lineFeedReturns;
  screen.shown.pen = kNoAttribute;
  screen.plain.characterSet = setup.characterSet;
  screen.plain.crLf = false;
  clearPlainRow(screen.plain);
  setScreenSize(screen, setup.rows, setup.columns);
  screen.window.row = screen.window.rows;
  screen.window.column = 1;
  // Where the terminal's cursor stands is not known until it says so.
  screen.shown.row = screen.window.rows;
  screen.shown.column = 1;
  screen.shown.columnTrust = ColumnTrust::unknown;
}

void setScreenSize(ScreenModel& screen, int rows, int columns) {
  if (rows <= 0 || columns <= 0) {
    rows = kDefaultRows;
    columns = kDefaultColumns;
  }
  const bool terminal = isTerminal(screen);
  columns = std::min(columns, kMaxColumns);
  if (terminal) rows = std::min(rows, kMaxRows);  // plain text keeps no cells of the rows
  if (rows == screen.window.rows && columns == screen.window.columns) return;
  if (terminal && !screen.window.cells.empty()) {
    sendChangedCells(screen.window, screen.shown, screen.sink);
  }
  sizeWindow(screen.window, rows, columns);
  if (terminal) sizeShownTerminal(screen.shown, rows, columns);
}

void retakeTerminal(ScreenModel& screen, TerminalChange change, int rows, int columns, int row,
                    int column) {
  if (rows <= 0 || columns <= 0) {
    rows = screen.window.rows;
    columns = screen.window.columns;
  }
  if (!isTerminal(screen)) {
    setScreenSize(screen, rows, columns);
    return;
  }
  rows = std::min(rows, kMaxRows);
  columns = std::min(columns, kMaxColumns);
  ScreenWindow& w = screen.window;
  ShownTerminal& shown = screen.shown;
  if (change == TerminalChange::continued) {
    // The stop showed the cursor (or, stopped from outside, it is as it was): shown for sure.
    shown.cursorHidden = true;
    sendCursorShown(shown, true, screen.sink);
    forgetSentAttribute(screen);
    // A continue with the cursor where it was: nobody wrote meanwhile.
    if (row == shown.row && column == shown.column && shown.columnTrust == ColumnTrust::exact &&
        rows == w.rows && columns == w.columns) {
      return;
    }
  }
  // The row the cursor is on, up to its last cell written (or the cursor, past it).
  ScreenCell line[kMaxColumns];
  const int oldColumns = w.columns;
  std::copy(windowRow(w, w.row), windowRow(w, w.row) + oldColumns, line);
  int length = oldColumns;
  while (length > 0 && line[length - 1].glyph == kUnknownGlyph) --length;
  const int cursorAt = w.column - 1;  // cells before the cursor
  const int terminalColumn = shown.column;
  // The cursor may have left the terminal's row without a byte sent yet (a line end, a move):
  // the line is as many rows from the terminal's cursor as it was. Not after a stop, when the
  // shell's lines came in between.
  const int rowsFromTerminal = change == TerminalChange::resized ? w.row - shown.row : 0;
  sizeWindow(w, rows, columns);
  sizeShownTerminal(shown, rows, columns);

  // Where the line starts now.
  int start = row > 0 ? std::min(row, rows) : std::min(shown.row, rows);
  if (row > 0) {
    shown.row = start;
    shown.column = std::min(std::max(column, 1), columns);
    shown.columnTrust = ColumnTrust::exact;
    const bool rewrapped = terminalColumn > columns && column != columns &&
                           column == (terminalColumn - 1) % columns + 1;
    // A re-wrapped row is the terminal's cursor's: a line below it starts right below its end.
    if (change == TerminalChange::resized && rewrapped && rowsFromTerminal == 0) {
      start = std::max(1, start - (terminalColumn - 1) / columns);
    }
  }
  start = std::max(1, start + rowsFromTerminal);
  // After a stop, the shell's text may stand before the cursor: the line goes below it.
  const bool belowOthers = change == TerminalChange::continued && shown.column != 1;
  const int needed = (std::max({length, cursorAt + 1, 1}) + columns - 1) / columns;
  const int firstRow = start + (belowOthers ? 1 : 0);
  const int extra = std::max(0, firstRow + needed - 1 - rows);
  if (belowOthers || extra > 0) {
    // To the bottom row and on, scrolling: the scrolled-in lines in the terminal's own colours.
    emit(screen.sink, "\r");
    sendOwnColors(shown, screen.sink);
    const int lineFeeds = std::min(rows, firstRow + needed - 1) - shown.row + extra;
    for (int i = 0; i < lineFeeds; ++i) emit(screen.sink, "\n");
    shown.row = std::min(rows, firstRow + needed - 1);
    shown.column = 1;
    shown.columnTrust = ColumnTrust::exact;
  }
  const int first = std::max(1, firstRow - extra);
  for (int i = 0; i < length; ++i) {
    const int at = first + i / columns;
    if (at > rows) break;
    windowRow(w, at)[i % columns] = line[i];
    w.rowChanged[static_cast<std::size_t>(at - 1)] = 1;
  }
  w.row = std::min(rows, first + cursorAt / columns);
  w.column = cursorAt % columns + 1;
}

void setScreenCursor(ScreenModel& screen, int row, int column) {
  screen.window.row = clamp(row, 1, screen.window.rows);
  screen.window.column = clamp(column, 1, screen.window.columns);
  screen.shown.row = screen.window.row;
  screen.shown.column = screen.window.column;
  screen.shown.columnTrust = ColumnTrust::exact;
}

void placeStartCursor(ScreenModel& screen, bool reported, int row, int column) {
  if (reported) {
    setScreenCursor(screen, row, column);
    if (column >= screen.window.columns) putScreenText(screen, "\r\n");
    return;
  }
  // Neither the row nor the column is known (the bottom row is as good a guess as any). A row of
  // blanks, then a carriage return, ends on a line of its own only where the cursor was past
  // the first column: from the first column the blanks fill the row and stop at its last
  // column, whose wrap the terminal defers until the next glyph, and the carriage return
  // cancels it. So what stands before the cursor is kept, and an empty line is no new line.
  if (isTerminal(screen)) {
    for (int i = 0; i < screen.window.columns; ++i) emit(screen.sink, " ");
    emit(screen.sink, "\r");
  }
  putScreenByte(screen, kCarriageReturn);
}

void setScreenColor(ScreenModel& screen, int color) {
  const int c = color <= 15 ? color & 0x0F : (color & 0x0F) | kBlinkBit;
  screen.window.attribute = static_cast<std::uint8_t>((screen.window.attribute & 0x70) | c);
}

void putScreenByte(ScreenModel& screen, std::uint8_t byte) {
  switch (byte) {
    case kBell:
      ringBell(screen);
      return;
    case kBackspace:
      if (screen.window.column > 1) --screen.window.column;
      return;
    case kCarriageReturn:
      screen.window.column = 1;
      return;
    case kLineFeed:
      lineFeed(screen);
      return;
    default:
      putGlyph(screen, byte);
      return;
  }
}

namespace {

bool movesTheCursor(char c) {
  return c == kBell || c == kBackspace || c == kCarriageReturn || c == kLineFeed;
}

// On plain output alone, the glyphs from the start of `text` that go into the row in progress
// before its last column, all at once: a conversion shows a name a record, a list writes a
// million rows. `glyphsOnly`: every byte is a glyph. Returns how many were put.
std::size_t putPlainRun(ScreenModel& s, std::string_view text, bool glyphsOnly) {
  if (isTerminal(s)) return 0;
  ScreenWindow& w = s.window;
  const std::size_t room = static_cast<std::size_t>(w.columns - w.column);
  const std::size_t most = std::min(room, text.size());
  std::size_t count = glyphsOnly ? most : 0;
  while (count < most && !movesTheCursor(text[count])) ++count;
  putPlainCells(s.plain, w.column, text.data(), static_cast<int>(count));
  w.column += static_cast<int>(count);
  return count;
}

}  // namespace

void putScreenText(ScreenModel& screen, std::string_view text) {
  while (!text.empty()) {
    const std::size_t run = putPlainRun(screen, text, false);
    text.remove_prefix(run);
    if (run == 0) {
      putScreenByte(screen, static_cast<std::uint8_t>(text.front()));
      text.remove_prefix(1);
    }
  }
}

void putScreenGlyphs(ScreenModel& screen, std::string_view text) {
  while (!text.empty()) {
    const std::size_t run = putPlainRun(screen, text, true);
    text.remove_prefix(run);
    if (run == 0) {
      putGlyph(screen, static_cast<std::uint8_t>(text.front()));
      text.remove_prefix(1);
    }
  }
}

void putScreenNumber(ScreenModel& screen, std::int32_t value, int width) {
  char digits[12];
  const char* end = appendDecimal(digits, digits + sizeof digits, value);
  const int length = static_cast<int>(end - digits);
  for (int i = length; i < width; ++i) putScreenByte(screen, kBlank);
  putScreenText(screen, std::string_view(digits, static_cast<std::size_t>(length)));
}

bool moveScreenCursor(ScreenModel& screen, int column, int row) {
  ScreenWindow& w = screen.window;
  if (column < 1 || column > w.columns || row < 1 || row > w.rows) return false;
  // Plain text: a row once left is out; the row moved to starts blank.
  if (keepsText(screen) && row != w.row) completeRow(screen);
  w.row = row;
  w.column = column;
  return true;
}

void updateTerminal(ScreenModel& screen) {
  if (isTerminal(screen)) refreshTerminal(screen.window, screen.shown, screen.sink);
}

void showPendingScreen(ScreenModel& screen) {
  if (keepsText(screen)) emitPlainRow(screen.plain, screen.window.columns, textSink(screen));
  updateTerminal(screen);
}

void resetScreenColors(ScreenModel& screen) {
  updateTerminal(screen);
  sendOwnColors(screen.shown, screen.sink);
}

void setLightTerminalBackground(ScreenModel& screen, bool light) {
  screen.shown.paintStartBackground = light && screen.shown.colors;
}

void showTerminalCursor(ScreenModel& screen, bool visible) {
  if (isTerminal(screen)) sendCursorShown(screen.shown, visible, screen.sink);
}

bool terminalCursorMidRow(const ScreenModel& screen) {
  if (!isTerminal(screen)) return false;
  if (screen.shown.column != 1 || screen.shown.columnTrust != ColumnTrust::exact) return true;
  // At the left edge of a row with text on it, as the progress line between two names.
  const ScreenCell* row = windowRow(screen.window, screen.shown.row);
  for (int column = 0; column < screen.window.columns; ++column) {
    if (row[column].glyph != kUnknownGlyph && row[column].glyph != kBlank) return true;
  }
  return false;
}

void paintLightBackgroundLate(ScreenModel& screen) {
  ShownTerminal& shown = screen.shown;
  if (!isTerminal(screen) || !shown.colors || shown.paintStartBackground) return;
  shown.paintStartBackground = true;
  // The pen's attribute stays, but its sequence now has the background: it goes out again.
  shown.pen = kNoAttribute;
  // The text of each row, from its first glyph written to its last: blanks beyond them are the
  // ends of rows and the lines scrolled in, which a light terminal shows in its own colours.
  ScreenWindow& w = screen.window;
  for (int row = 1; row <= w.rows; ++row) {
    const ScreenCell* cells = windowRow(w, row);
    int first = 0;
    int last = w.columns - 1;
    const auto text = [](const ScreenCell& cell) {
      return cell.glyph != kUnknownGlyph && cell.glyph != kBlank;
    };
    while (first < w.columns && !text(cells[first])) ++first;
    while (last >= first && !text(cells[last])) --last;
    ScreenCell* shownCells = shown.cells.data() + static_cast<std::size_t>(row - 1) * w.columns;
    for (int i = first; i <= last; ++i) {
      if (cells[i].glyph != kUnknownGlyph) shownCells[i] = {kUnknownGlyph, 0};
    }
  }
  markEveryRowChanged(w);
}

void forgetSentAttribute(ScreenModel& screen) { screen.shown.pen = kNoAttribute; }

void setBellTone(ScreenModel& screen, int frequency, int milliseconds) {
  if (!screen.linuxConsole || frequency < 0 || milliseconds < 0) return;
  sendChangedCells(screen.window, screen.shown, screen.sink);
  char sequence[64] = {'\x1b', '[', '1', '0', ';'};
  char* end = appendDecimal(sequence + 5, sequence + 28, frequency);
  end = std::strcpy(end, "]\x1b[11;") + 6;
  end = appendDecimal(end, sequence + 60, milliseconds);
  *end++ = ']';
  emit(screen.sink, sequence, static_cast<std::size_t>(end - sequence));
}

void resetBellTone(ScreenModel& screen) {
  if (screen.linuxConsole) emit(screen.sink, "\x1b[10]\x1b[11]");
}

void ringBell(ScreenModel& screen) {
  if (!isTerminal(screen)) return;
  sendChangedCells(screen.window, screen.shown, screen.sink);
  emit(screen.sink, "\a");
}
