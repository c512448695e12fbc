// A terminal rendered in memory by libvterm, as a real one renders what a program sends: bytes
// in; cells, cursor, bells and the lines that scrolled off the top out. For tests of the screen
// model without a pseudo-terminal.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal/screen_model.h"

struct VtermOptions {
  int rows = 25;
  int columns = 80;
  // As a terminal driver with ONLCR does, each line feed arrives as CR LF.
  bool lineFeedReturns = false;
  // As a terminal whose font draws these glyphs two cells wide does, the cursor moves one cell
  // further after each of them (given as UTF-8, each a whole glyph written on its own).
  std::vector<std::string> wideGlyphs;
  // As a terminal in an ISO-8859-1 locale does, bytes are taken as ISO-8859-1: 0xA0..0xFF are
  // characters, 0x80..0x9F the C1 controls (0x9B is CSI).
  bool latin1 = false;
};

class VtermTerminal {
 public:
  explicit VtermTerminal(const VtermOptions& options = {});
  ~VtermTerminal();
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  // Bytes as a program writes them; what the terminal receives is kept in received().
  void write(std::string_view bytes);
  // A sink that writes to this terminal.
  ByteSink sink();
  const std::string& received() const { return received_; }
  int rows() const { return options_.rows; }

  // The UTF-8 text of row `row` (1-based), trailing blanks removed.
  std::string row(int row) const;
  // Palette index of a cell's colour; -1 when it is the terminal's own.
  int foreground(int row, int column) const;
  int background(int row, int column) const;
  bool blink(int row, int column) const;
  // The character of a cell; a blank for one never written.
  char32_t glyph(int row, int column) const;
  // Every cell with its glyph, colours and blink, row by row: two terminals that show the same
  // give the same text. A blank that was written and one never written look alike.
  std::string cells() const;
  // The lines that scrolled off the top, oldest first, each described as cells() does, and
  // their text alone, trailing blanks removed.
  const std::vector<std::string>& scrolledOff() const { return scrolledOff_; }
  const std::vector<std::string>& scrolledOffText() const { return scrolledOffText_; }
  // The cursor as (row, column), 1-based.
  std::pair<int, int> cursor() const;
  int bells() const { return static_cast<int>(cellsAtBells_.size()); }
  // What cells() gave when each bell rang.
  const std::vector<std::string>& cellsAtBells() const { return cellsAtBells_; }

 private:
  VTermScreenCell cell(int row, int column) const;

  VTerm* terminal_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_ = {};
  VtermOptions options_;
  std::string received_;
  std::vector<std::string> scrolledOff_;
  std::vector<std::string> scrolledOffText_;
  std::vector<std::string> cellsAtBells_;
};
