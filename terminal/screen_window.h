// The PC text window as the program writes it: its size, the cursor, the text attribute and
// every cell written, with the rows that may differ from what the terminal last showed.
// Knows nothing of what shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kDefaultRows = 25;
inline constexpr int kDefaultColumns = 80;
// The widest window kept: the plain text of a row is held in a fixed array.
inline constexpr int kMaxColumns = 1024;
// The tallest window whose cells a terminal keeps.
inline constexpr int kMaxRows = 1024;
// Light grey on black, as the PC's text mode starts.
inline constexpr std::uint8_t kStartAttribute = 0x07;
// The glyph of a cell whose content is not known: in the window, one the program never wrote
// (the shell's text above the start row, say), which is never sent; in what the terminal shows,
// one that has to be sent before it is known.
inline constexpr std::uint8_t kUnknownGlyph = 0;

// One cell: a code page 437 byte (0 is kept as the blank it shows) and its attribute.
struct ScreenCell {
  std::uint8_t glyph;
  std::uint8_t attribute;
};

inline bool sameCell(const ScreenCell& a, const ScreenCell& b) {
  return a.glyph == b.glyph && a.attribute == b.attribute;
}

struct ScreenWindow {
  int rows;
  int columns;
  int row;  // cursor, 1-based
  int column;
  std::uint8_t attribute;
  // With the colours off every cell is written in attribute 0: they all look alike.
  bool colors;
  // Whether the cells are kept at all (a terminal shows them; plain text keeps none).
  bool keepsCells;
  std::vector<ScreenCell> cells;  // row after row
  // A cell of the row may differ from what shows it: marked by whoever writes a cell, cleared
  // by the refresh.
  std::vector<std::uint8_t> rowChanged;
};

// A window of `rows` x `columns` with no cell written; the cursor stays where it was, kept
// inside.
void sizeWindow(ScreenWindow& window, int rows, int columns);

inline ScreenCell* windowRow(ScreenWindow& window, int row) {
  return window.cells.data() + static_cast<std::size_t>(row - 1) * window.columns;
}
inline const ScreenCell* windowRow(const ScreenWindow& window, int row) {
  return window.cells.data() + static_cast<std::size_t>(row - 1) * window.columns;
}

// The attribute a cell is written in now.
inline std::uint8_t cellAttribute(const ScreenWindow& window) {
  return window.colors ? window.attribute : 0;
}

// The glyph at the cursor (0 is kept as a blank); the cursor does not move. Returns the cell.
ScreenCell& writeWindowCell(ScreenWindow& window, std::uint8_t byte);

// The window's rows one up: the top row leaves, the bottom row becomes `blank` cells.
void scrollWindowUp(ScreenWindow& window, ScreenCell blank);

// Every row marked, so that the next refresh compares all of them.
void markEveryRowChanged(ScreenWindow& window);
