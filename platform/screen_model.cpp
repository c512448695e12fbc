// The window model and what shows it. Sequences sent to a terminal:
//
//   SGR   ESC [ 0 ; fg (; bg) (; 5) m   the pen: PC colour as ANSI, blink as 5
//   SGR0  ESC [ 0 m                     the terminal's own colours again
//   CHA   ESC [ n G                     cursor to column n of the row
//   CUU   ESC [ n A, CUD ESC [ n B      cursor n rows up or down, same column, no scrolling
//   IND   ESC D                         one row down, same column, scrolling at the bottom
//   CR LF BS BEL                        as themselves
//   ESC [ 10 ; hz ]  ESC [ 11 ; ms ]    the Linux console's bell pitch and length
//   ESC [ 10 ]  ESC [ 11 ]              their defaults again
//
// Real terminals defer the wrap at the last column: the cursor stays on the last cell until
// the next glyph. The PC moves on at once, so after the last column the model sends CR LF
// itself and the terminal never sits in that pending state. A line feed is sent as LF only at
// column 1, where output post-processing (ONLCR) cannot change its effect; elsewhere as IND.
// Some fonts draw the symbols of U+2600-26FF two cells wide, so after any glyph outside ASCII
// the column is set again explicitly.
//
// Plain text holds the row in progress and emits a row when the cursor leaves it (line feed,
// wrap, a move to another row) with trailing blanks trimmed. A row rewritten many times (the
// progress line of a conversion) costs nothing until it is complete.
#include "platform/screen_model.h"

#include <cstring>

#include "platform/cp437.h"

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kBlinkBit = 0x80;

void emit(ScreenModel& s, const char* bytes, std::size_t length) {
  if (length > 0) s.sink.write(s.sink.context, bytes, length);
}

void emit(ScreenModel& s, std::string_view text) { emit(s, text.data(), text.size()); }

// Appends the decimal digits of a non-negative value; returns the new end.
char* appendDecimal(char* out, long long value) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// ESC [ n <final>
void emitCsi(ScreenModel& s, int n, char final) {
  char sequence[16] = {'\x1b', '['};
  char* end = appendDecimal(sequence + 2, n);
  *end++ = final;
  emit(s, sequence, static_cast<std::size_t>(end - sequence));
}

// PC colours count blue, green, red from bit 0; ANSI counts red, green, blue.
int ansiColor(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void syncAttribute(ScreenModel& s) {
  if (!s.colors || s.sentAttribute == s.attribute) return;
  char sequence[24] = {'\x1b', '[', '0', ';'};
  char* end = sequence + 4;
  const int foreground = s.attribute & 0x0F;
  end = appendDecimal(end,
                      foreground < 8 ? 30 + ansiColor(foreground) : 90 + ansiColor(foreground - 8));
  // The start background stays the terminal's own, so a light theme keeps its look.
  const int background = (s.attribute >> 4) & 0x07;
  if (background != s.startBackground) {
    *end++ = ';';
    end = appendDecimal(end, 40 + ansiColor(background));
  }
  if (s.attribute & kBlinkBit) {
    *end++ = ';';
    *end++ = '5';
  }
  *end++ = 'm';
  emit(s, sequence, static_cast<std::size_t>(end - sequence));
  s.sentAttribute = s.attribute;
}

bool isBlank(std::uint8_t byte) { return glyphOf(byte) == U' '; }

int trimmedLength(const ScreenModel& s) {
  int length = s.columns;
  while (length > 0 && isBlank(s.cells[length - 1])) --length;
  return length;
}

void emitCells(ScreenModel& s, int from, int to) {
  char glyph[4];
  for (int i = from; i < to; ++i) {
    emit(s, glyph, static_cast<std::size_t>(encodeGlyph(s.cells[i], glyph)));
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
    emit(s, "\n");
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
  emit(s, "\n");
  clearRow(s);
}

void nextRow(ScreenModel& s) {
  if (s.row < s.rows) ++s.row;  // at the bottom the window scrolls and the cursor stays
}

void lineFeed(ScreenModel& s) {
  if (s.output == ScreenOutput::plain) {
    completeRow(s);
  } else {
    // The scrolled-in line is blank in the pen in force.
    if (s.row == s.rows) syncAttribute(s);
    if (s.column == 1) {
      emit(s, "\n");
    } else {
      emit(s,
           "\x1b"
           "D");
    }
  }
  nextRow(s);
}

void putGlyph(ScreenModel& s, std::uint8_t byte) {
  if (s.output == ScreenOutput::plain) {
    s.cells[s.column - 1] = byte;
    if (s.column < s.columns) {
      ++s.column;
    } else {
      completeRow(s);
      s.column = 1;
      nextRow(s);
    }
    return;
  }
  syncAttribute(s);
  char glyph[4];
  const int length = encodeGlyph(byte, glyph);
  emit(s, glyph, static_cast<std::size_t>(length));
  if (s.column < s.columns) {
    ++s.column;
    if (length > 1) emitCsi(s, s.column, 'G');
  } else {
    emit(s, "\r\n");
    s.column = 1;
    nextRow(s);
  }
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void startScreen(ScreenModel& screen, const ScreenSetup& setup, ByteSink sink) {
  screen.output = setup.output;
  screen.colors = setup.colors && setup.output == ScreenOutput::terminal;
  screen.linuxConsole = setup.linuxConsole && setup.output == ScreenOutput::terminal;
  screen.attribute = kStartAttribute;
  screen.startBackground = (kStartAttribute >> 4) & 0x07;
  screen.sentAttribute = -1;
  screen.sink = sink;
  screen.rows = kDefaultRows;
  screen.columns = kDefaultColumns;
  clearRow(screen);
  setScreenSize(screen, setup.rows, setup.columns);
  screen.row = screen.rows;
  screen.column = 1;
}

void setScreenSize(ScreenModel& screen, int rows, int columns) {
  if (rows <= 0 || columns <= 0) {
    rows = kDefaultRows;
    columns = kDefaultColumns;
  }
  if (columns > kMaxColumns) columns = kMaxColumns;
  screen.rows = rows;
  screen.columns = columns;
  screen.row = clamp(screen.row, 1, rows);
  screen.column = clamp(screen.column, 1, columns);
}

void setScreenCursor(ScreenModel& screen, int row, int column) {
  screen.row = clamp(row, 1, screen.rows);
  screen.column = clamp(column, 1, screen.columns);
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
      if (screen.column > 1) {
        --screen.column;
        if (screen.output == ScreenOutput::terminal) emit(screen, "\b");
      }
      return;
    case kCarriageReturn:
      screen.column = 1;
      if (screen.output == ScreenOutput::terminal) emit(screen, "\r");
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
  if (screen.output == ScreenOutput::plain) {
    // A row once left is out; the row moved to starts blank.
    if (row != screen.row) completeRow(screen);
  } else {
    // Relative rows and an absolute column: right even when the start row was never known.
    if (row < screen.row) emitCsi(screen, screen.row - row, 'A');
    if (row > screen.row) emitCsi(screen, row - screen.row, 'B');
    if (column != screen.column) emitCsi(screen, column, 'G');
  }
  screen.row = row;
  screen.column = column;
  return true;
}

void showRowInProgress(ScreenModel& screen) {
  if (screen.output == ScreenOutput::plain) emitRowText(screen);
}

void resetScreenColors(ScreenModel& screen) {
  if (screen.colors && screen.sentAttribute >= 0) emit(screen, "\x1b[0m");
  screen.sentAttribute = -1;
}

void forgetSentAttribute(ScreenModel& screen) { screen.sentAttribute = -1; }

void setBellTone(ScreenModel& screen, int frequency, int milliseconds) {
  if (!screen.linuxConsole || frequency < 0 || milliseconds < 0) return;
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
  if (screen.output == ScreenOutput::terminal) emit(screen, "\a");
}
