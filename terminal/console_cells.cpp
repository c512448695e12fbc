// Sequences taken (as the screen model sends them, and the few more any caller of such a
// console would expect):
//
//   SGR  ESC [ ... m    0 start attribute; 30-37 90-97 foreground; 40-47 100-107 background;
//                       39 49 the start's own; 1 22 bright foreground on and off; 5 25 blink,
//                       which the console lacks
//   CUU CUD CUF CUB     ESC [ n A / B / C / D, within the window, no scrolling
//   CHA  ESC [ n G      column n;   CUP ESC [ r ; c H   row r, column c
//   EL   ESC [ n K      0 to the end of the row, 1 from its start, 2 the whole row
//   DECTCEM ESC [ ? 25 l / h   the cursor hidden, shown
//   IND  ESC D          one row down, scrolling at the bottom, as LF
//   RI   ESC M          one row up (never sent at the top row)
//   CR BS BEL           as themselves; other sequences are dropped whole
//
// Like a terminal, the cursor stays on the last column after a glyph there until the next
// glyph wraps (the model sends CR LF itself first).
#include "terminal/console_cells.h"

#include "terminal/key_codes.h"

namespace {

constexpr std::uint16_t kBrightForeground = 0x08;

int ansiToPc(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

void writeRun(ConsoleCells& c) {
  if (c.runLength == 0) return;
  c.device.write(c.device.context, c.left + c.runColumn - 1, c.top + c.runRow - 1, c.run,
                 c.runLength);
  c.runLength = 0;
}

// Blanks in the current attribute over `count` cells of window row `row` from `column`.
void blank(ConsoleCells& c, int row, int column, int count) {
  if (count <= 0) return;
  c.device.blank(c.device.context, c.left + column - 1, c.top + row - 1, count, c.attribute);
}

void lineFeedCells(ConsoleCells& c) {
  writeRun(c);
  c.wrapPending = false;
  if (c.row < c.rows) {
    ++c.row;
    return;
  }
  // Below the bottom row. Where the screen buffer goes on below the window, the window moves
  // down a row, so the lines above stay in the buffer's history; at the buffer's end its whole
  // content moves up a row instead, as the console itself scrolls.
  if (c.top + c.rows < c.bufferRows) {
    ++c.top;
    c.device.showFrom(c.device.context, c.top);
  } else {
    c.device.scrollBuffer(c.device.context, c.attribute);
  }
  // The new line is blank in the current attribute.
  blank(c, c.rows, 1, c.columns);
}

// One row up, same column. The model never sends it at the top row, where a terminal would
// scroll the window down; there it does nothing.
void reverseIndex(ConsoleCells& c) {
  writeRun(c);
  c.wrapPending = false;
  if (c.row > 1) --c.row;
}

void putGlyphCell(ConsoleCells& c, char32_t codePoint) {
  if (c.wrapPending) {
    writeRun(c);
    c.column = 1;
    lineFeedCells(c);
  }
  if (c.runLength > 0 && (c.runRow != c.row || c.runColumn + c.runLength != c.column)) {
    writeRun(c);
  }
  if (c.runLength == 0) {
    c.runRow = c.row;
    c.runColumn = c.column;
  }
  c.run[c.runLength++] = {static_cast<char16_t>(codePoint), c.attribute};
  if (c.column < c.columns) {
    ++c.column;
  } else {
    c.wrapPending = true;
  }
}

int parameter(const ConsoleCells& c, int index, int otherwise) {
  if (index >= c.parameterCount || c.parameters[index] <= 0) return otherwise;
  return c.parameters[index];
}

int clampTo(int value, int low, int high) {
  return value < low ? low : value > high ? high : value;
}

void selectGraphics(ConsoleCells& c) {
  if (c.parameterCount == 0) c.parameterCount = 1;  // ESC [ m is ESC [ 0 m
  for (int i = 0; i < c.parameterCount; ++i) {
    const int p = c.parameters[i];
    std::uint16_t& a = c.attribute;
    if (p == 0) {
      a = c.startAttribute;
    } else if (p == 1) {
      a |= kBrightForeground;
    } else if (p == 22) {
      a &= static_cast<std::uint16_t>(~kBrightForeground);
    } else if (p >= 30 && p <= 37) {
      a = static_cast<std::uint16_t>((a & 0xF0) | ansiToPc(p - 30));
    } else if (p >= 90 && p <= 97) {
      a = static_cast<std::uint16_t>((a & 0xF0) | 8 | ansiToPc(p - 90));
    } else if (p == 39) {
      a = static_cast<std::uint16_t>((a & 0xF0) | (c.startAttribute & 0x0F));
    } else if (p >= 40 && p <= 47) {
      a = static_cast<std::uint16_t>((a & 0x0F) | (ansiToPc(p - 40) << 4));
    } else if (p >= 100 && p <= 107) {
      a = static_cast<std::uint16_t>((a & 0x0F) | ((8 | ansiToPc(p - 100)) << 4));
    } else if (p == 49) {
      a = static_cast<std::uint16_t>((a & 0x0F) | (c.startAttribute & 0xF0));
    }
    // 5 and 25 (blink): the console has none.
  }
}

void eraseInRow(ConsoleCells& c) {
  writeRun(c);
  const int mode = c.parameterCount > 0 ? c.parameters[0] : 0;
  if (mode == 0) blank(c, c.row, c.column, c.columns - c.column + 1);
  if (mode == 1) blank(c, c.row, 1, c.column);
  if (mode == 2) blank(c, c.row, 1, c.columns);
}

// Glyphs that follow each other on a row stay one run even when the model sets the column again
// in between (it does after every glyph outside ASCII): only a cursor that really moves away
// writes the run out (putGlyphCell).
void finishSequence(ConsoleCells& c, std::uint8_t final) {
  c.state = 0;
  if (c.privateMarker) {
    if ((final == 'l' || final == 'h') && c.parameterCount == 1 && c.parameters[0] == 25) {
      writeRun(c);
      c.device.showCursor(c.device.context, final == 'h');
    }
    return;  // no other private mode is taken
  }
  if (final != 'm' && final != 'K') c.wrapPending = false;
  switch (final) {
    case 'm':
      selectGraphics(c);
      break;
    case 'A':
      c.row = clampTo(c.row - parameter(c, 0, 1), 1, c.rows);
      break;
    case 'B':
      c.row = clampTo(c.row + parameter(c, 0, 1), 1, c.rows);
      break;
    case 'C':
      c.column = clampTo(c.column + parameter(c, 0, 1), 1, c.columns);
      break;
    case 'D':
      c.column = clampTo(c.column - parameter(c, 0, 1), 1, c.columns);
      break;
    case 'G':
      c.column = clampTo(parameter(c, 0, 1), 1, c.columns);
      break;
    case 'H':
      c.row = clampTo(parameter(c, 0, 1), 1, c.rows);
      c.column = clampTo(parameter(c, 1, 1), 1, c.columns);
      break;
    case 'K':
      eraseInRow(c);
      break;
    default:
      break;  // a sequence this console does not take
  }
}

void controlByte(ConsoleCells& c, std::uint8_t byte) {
  switch (byte) {
    case '\r':
      c.column = 1;
      c.wrapPending = false;
      break;
    case '\n':
      lineFeedCells(c);
      break;
    case '\b':
      c.wrapPending = false;
      if (c.column > 1) --c.column;
      break;
    case '\a':
      writeRun(c);
      c.device.bell(c.device.context);
      break;
    default:
      break;
  }
}

void playByte(ConsoleCells& c, std::uint8_t byte) {
  if (c.state == 1) {
    if (byte == '[') {
      c.state = 2;
      c.parameterCount = 0;
      c.privateMarker = false;
      for (int& p : c.parameters) p = 0;
      return;
    }
    c.state = 0;
    if (byte == 'D') lineFeedCells(c);
    if (byte == 'M') reverseIndex(c);
    return;  // ESC and one byte: IND, RI, or one this console does not take
  }
  if (c.state == 2) {
    if (byte >= '0' && byte <= '9') {
      if (c.parameterCount == 0) c.parameterCount = 1;
      int& p = c.parameters[c.parameterCount - 1];
      if (p < 10000) p = p * 10 + (byte - '0');
    } else if (byte == '?' && c.parameterCount == 0) {
      c.privateMarker = true;
    } else if (byte == ';') {
      if (c.parameterCount == 0) c.parameterCount = 1;
      if (c.parameterCount < 8) c.parameters[c.parameterCount++] = 0;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      finishSequence(c, byte);
    } else if (byte < 0x20 || byte >= 0x80) {
      c.state = 0;  // broken off
    }
    return;
  }
  if (c.utf8.remaining > 0 || byte >= 0x80) {
    char32_t character = 0;
    Utf8Step step = decodeUtf8Byte(c.utf8, byte, character);
    if (step == Utf8Step::brokenOff && byte >= 0x80) step = decodeUtf8Byte(c.utf8, byte, character);
    if (step == Utf8Step::character) {
      putGlyphCell(c, character);
      return;
    }
    if (step != Utf8Step::brokenOff) return;  // more to come, or no character
    // Broken off: the byte counts afresh.
  }
  if (byte == kEsc) {
    c.state = 1;
  } else if (byte < 0x20) {
    controlByte(c, byte);
  } else {
    putGlyphCell(c, byte);
  }
}

}  // namespace

void startConsoleCells(ConsoleCells& cells, ConsoleCellsDevice device, int left, int top, int rows,
                       int columns, int bufferRows, std::uint16_t attribute, int row, int column) {
  cells.device = device;
  cells.startAttribute = attribute;
  cells.attribute = attribute;
  cells.state = 0;
  cells.utf8 = {};
  cells.runLength = 0;
  moveConsoleCellsWindow(cells, left, top, rows, columns, bufferRows, row, column);
}

void moveConsoleCellsWindow(ConsoleCells& cells, int left, int top, int rows, int columns,
                            int bufferRows, int row, int column) {
  writeRun(cells);
  cells.left = left;
  cells.top = top;
  cells.rows = rows;
  cells.columns = columns > kMaxColumns ? kMaxColumns : columns;
  cells.bufferRows = bufferRows;
  cells.row = clampTo(row, 1, rows);
  cells.column = clampTo(column, 1, cells.columns);
  cells.wrapPending = false;
}

void playConsoleCells(ConsoleCells& cells, const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) playByte(cells, static_cast<std::uint8_t>(bytes[i]));
  writeRun(cells);
}
