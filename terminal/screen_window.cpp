// The window's cells. A row is marked when a cell of it may differ from what shows it, so that
// a refresh looks only at those rows: a conversion writes one row many times between two
// refreshes and no other.
#include "terminal/screen_window.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kBlank = ' ';

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void sizeWindow(ScreenWindow& window, int rows, int columns) {
  window.rows = rows;
  window.columns = columns;
  window.row = clamp(window.row, 1, rows);
  window.column = clamp(window.column, 1, columns);
  if (!window.keepsCells) return;
  window.cells.assign(static_cast<std::size_t>(rows) * columns, ScreenCell{kUnknownGlyph, 0});
  window.rowChanged.assign(static_cast<std::size_t>(rows), 0);
}

ScreenCell& writeWindowCell(ScreenWindow& window, std::uint8_t byte) {
  ScreenCell& cell = windowRow(window, window.row)[window.column - 1];
  cell = {byte == 0 ? kBlank : byte, cellAttribute(window)};
  return cell;
}

void scrollWindowUp(ScreenWindow& window, ScreenCell blank) {
  if (!window.keepsCells) return;
  const std::size_t rowLength = static_cast<std::size_t>(window.columns);
  const std::size_t kept = (static_cast<std::size_t>(window.rows) - 1) * rowLength;
  std::memmove(window.cells.data(), window.cells.data() + rowLength, kept * sizeof(ScreenCell));
  std::fill(window.cells.begin() + static_cast<std::ptrdiff_t>(kept), window.cells.end(), blank);
  std::memmove(window.rowChanged.data(), window.rowChanged.data() + 1,
               window.rowChanged.size() - 1);
  window.rowChanged.back() = 0;
}

void markEveryRowChanged(ScreenWindow& window) {
  std::fill(window.rowChanged.begin(), window.rowChanged.end(), 1);
}
