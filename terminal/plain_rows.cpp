// A row rewritten many times (the progress line of a conversion) costs nothing until it is
// complete. A row given out in part before a key read (a prompt) is continued, not repeated.
#include "terminal/plain_rows.h"

#include <cstring>

#include "terminal/cp437.h"

namespace {

bool isBlank(std::uint8_t byte) { return glyphOf(byte) == U' '; }

int trimmedLength(const PlainRows& plain, int columns) {
  int length = plain.writtenColumns < columns ? plain.writtenColumns : columns;
  while (length > 0 && isBlank(plain.cells[length - 1])) --length;
  return length;
}

// The glyphs go to the sink a piece of a row at a time, not one by one: a list is a million
// rows of seventy cells.
void emitCells(const PlainRows& plain, int from, int to, ByteSink sink) {
  char glyphs[256];
  std::size_t length = 0;
  for (int i = from; i < to; ++i) {
    if (length + 4 > sizeof glyphs) {
      emit(sink, glyphs, length);
      length = 0;
    }
    length += static_cast<std::size_t>(
        encodeGlyphIn(plain.characterSet, plain.cells[i], glyphs + length));
  }
  if (length > 0) emit(sink, glyphs, length);
}

// Whether a part of the row already out shows differently now. Compared when the row goes
// out, not when a cell is written: a field wiped and written again with the same text (as an
// editor does on Enter) is no change.
bool emittedPartChanged(const PlainRows& plain, int length) {
  if (length < plain.emittedColumns) return true;
  for (int i = 0; i < plain.emittedColumns; ++i) {
    if (glyphOf(plain.cells[i]) != glyphOf(plain.emitted[i])) return true;
  }
  return false;
}

}  // namespace

void clearPlainRow(PlainRows& plain) {
  std::memset(plain.cells, ' ', sizeof plain.cells);
  plain.emittedColumns = 0;
  plain.writtenColumns = 0;
}

void emitPlainRow(PlainRows& plain, int columns, ByteSink sink) {
  const int length = trimmedLength(plain, columns);
  if (emittedPartChanged(plain, length)) {
    emit(sink, "\n");
    emitCells(plain, 0, length, sink);
  } else {
    emitCells(plain, plain.emittedColumns, length, sink);
  }
  std::memcpy(plain.emitted, plain.cells, static_cast<std::size_t>(length));
  plain.emittedColumns = length;
}

void completePlainRow(PlainRows& plain, int columns, ByteSink sink) {
  emitPlainRow(plain, columns, sink);
  emit(sink, plain.crLf ? "\r\n" : "\n");
  clearPlainRow(plain);
}
