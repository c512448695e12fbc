// The window as plain text, for a file, a pipe, a dumb terminal or the log beside a terminal:
// the row in progress, given out when the cursor leaves it, trailing blanks trimmed, in the
// character set of the bytes; no escape sequence and no control byte but line feeds.
#pragma once

#include <cstdint>
#include <cstring>

#include "terminal/byte_sink.h"
#include "terminal/character_set.h"
#include "terminal/screen_window.h"

struct PlainRows {
  CharacterSet characterSet;
  // The row in progress, and the part of it already given out as it was given out.
  std::uint8_t cells[kMaxColumns];
  std::uint8_t emitted[kMaxColumns];
  int emittedColumns;
  // The cells from the left that may hold a glyph; the rest are blank. A row of text is short
  // and the row a thousand cells long: its end is looked for from here.
  int writtenColumns;
  bool crLf;  // rows end with CR LF (a CSV table, as RFC 4180 has it); false: LF alone
};

// An empty row in progress.
void clearPlainRow(PlainRows& plain);

inline void putPlainCell(PlainRows& plain, int column, std::uint8_t byte) {
  plain.cells[column - 1] = byte;
  if (column > plain.writtenColumns) plain.writtenColumns = column;
}

// `count` bytes into the cells from `column` on, all within the row.
inline void putPlainCells(PlainRows& plain, int column, const char* bytes, int count) {
  std::memcpy(plain.cells + column - 1, bytes, static_cast<std::size_t>(count));
  if (column + count - 1 > plain.writtenColumns) plain.writtenColumns = column + count - 1;
}

// What the row in progress shows and was not given out yet, without a line end, so a prompt is
// visible; the whole row on a new line when a part already out has changed since.
void emitPlainRow(PlainRows& plain, int columns, ByteSink sink);

// The cursor leaves the row, which is complete: its text and a line end; the next row starts
// blank.
void completePlainRow(PlainRows& plain, int columns, ByteSink sink);
