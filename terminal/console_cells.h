// Our own terminal sequences played onto the cells of a console that takes none: the window of a
// screen buffer, cells of a UTF-16 glyph and a PC attribute (foreground bits 0-3, background
// 4-6), the cursor in it. Pure: what it does to the console goes through the few calls of a
// `ConsoleCellsDevice` (the Windows console API, or cells in memory for a test).
#pragma once

#include <cstddef>
#include <cstdint>

#include "terminal/screen_window.h"
#include "terminal/utf8_decoder.h"

struct ConsoleCell {
  char16_t glyph;
  std::uint16_t attribute;
};

// The console's own operations, in screen buffer coordinates counted from 0.
struct ConsoleCellsDevice {
  void* context;
  // `count` cells from (column, row) on, all on that row.
  void (*write)(void* context, int column, int row, const ConsoleCell* cells, int count);
  // `count` blanks in `attribute` from (column, row) on, all on that row.
  void (*blank)(void* context, int column, int row, int count, std::uint16_t attribute);
  // The window shows the buffer from row `top` on (same size, same left edge).
  void (*showFrom)(void* context, int top);
  // Every row of the buffer one up: the first is gone, the last becomes blanks in `attribute`.
  void (*scrollBuffer)(void* context, std::uint16_t attribute);
  void (*bell)(void* context);
  // The cursor drawn or not.
  void (*showCursor)(void* context, bool visible);
};

struct ConsoleCells {
  ConsoleCellsDevice device;
  int left;  // the window's top left cell in the screen buffer
  int top;
  int rows;
  int columns;
  int bufferRows;
  int row;  // the cursor in the window, 1-based
  int column;
  bool wrapPending;
  std::uint16_t startAttribute;
  std::uint16_t attribute;
  // Sequence being parsed.
  int state;  // 0 ground, 1 after ESC, 2 in CSI
  int parameters[8];
  int parameterCount;
  bool privateMarker;  // `?` after ESC [
  // Glyph being decoded.
  Utf8Decoder utf8;
  // Glyphs of the row waiting to be written together.
  ConsoleCell run[kMaxColumns];
  int runColumn;
  int runRow;
  int runLength;
};

// The window at (left, top) of a buffer of `bufferRows` rows, of rows x columns (kept within
// kMaxColumns), with the cursor at (row, column) of the window and `attribute` as the start's.
void startConsoleCells(ConsoleCells& cells, ConsoleCellsDevice device, int left, int top, int rows,
                       int columns, int bufferRows, std::uint16_t attribute, int row, int column);

// The window moved or changed size; the cursor is put at (row, column) of it.
void moveConsoleCellsWindow(ConsoleCells& cells, int left, int top, int rows, int columns,
                            int bufferRows, int row, int column);

// Plays bytes of terminal sequences and UTF-8 glyphs onto the cells; what waits to be written
// is written before it returns, so that the cursor can be shown where `cells` has it.
void playConsoleCells(ConsoleCells& cells, const char* bytes, std::size_t length);
