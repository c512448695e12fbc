/*
 * Feeds program output to libvterm and turns what it then shows into text that tests can compare.
 * write() adapts the bytes to the options, logs them and hands them on; during that call libvterm
 * calls back for bells and for lines leaving the top, and both are recorded on the spot. The other
 * queries read the live screen. Positions are 1-based here and become libvterm's 0-based ones in
 * cell().
 */
#include "tests/support/vterm_terminal.h"

#include <cstdint>

#include "tests/support/utf8.h"

namespace {

int colorIndex(const VTermColor& color, bool foreground) {
  // The default flag is asked first because a default colour carries an index or RGB value as
  // well. -2 stands for a direct RGB colour, which has no palette index.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    return -1;
  }
  return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -2;
}

void appendText(std::string& out, const VTermScreenCell& cell) {
  if (cell.chars[0] == static_cast<std::uint32_t>(-1)) return;
  appendUtf8(out, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
}

void trimTrailingBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

void describe(std::string& out, const VTermScreenCell& cell) {
  // The right half of a wide glyph has no character of its own.
  if (cell.chars[0] == static_cast<std::uint32_t>(-1)) return;
  appendUtf8(out, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
  // An A in colour 7 on the terminal's own background gives A{7,-1}, and A{7,-1,blink} when it
  // blinks.
  out += '{' + std::to_string(colorIndex(cell.fg, true)) + ',' +
         std::to_string(colorIndex(cell.bg, false)) + (cell.attrs.blink ? ",blink}" : "}");
}

}  // namespace

VtermTerminal::VtermTerminal(const VtermOptions& options)
    : terminal_(vterm_new(options.rows, options.columns)), options_(options) {
  vterm_set_utf8(terminal_, 1);
  screen_ = vterm_obtain_screen(terminal_);
  callbacks_.bell = [](void* user) {
    auto* self = static_cast<VtermTerminal*>(user);
    self->cellsAtBells_.push_back(self->cells());
    return 1;
  };
  callbacks_.sb_pushline = [](int columns, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<VtermTerminal*>(user);
    std::string line;
    std::string text;
    for (int i = 0; i < columns; ++i) {
      describe(line, cells[i]);
      appendText(text, cells[i]);
    }
    trimTrailingBlanks(text);
    self->scrolledOff_.push_back(line);
    self->scrolledOffText_.push_back(text);
    return 1;
  };
  // libvterm keeps both pointers, so callbacks_ and this object must stay in place as long as
  // terminal_ lives.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);  // libvterm 0.1.4 crashes on input before a reset
}

VtermTerminal::~VtermTerminal() { vterm_free(terminal_); }

void VtermTerminal::write(std::string_view bytes) {
  std::string arriving;
  for (const char c : bytes) {
    if (c == '\n' && options_.lineFeedReturns) arriving += '\r';
    arriving += c;
  }
  for (const std::string& glyph : options_.wideGlyphs) {
    // The whole write must equal the glyph: one inside a longer text adds no cursor move.
    if (arriving == glyph) arriving += "\x1b[C";
  }
  // Logged with the added returns and cursor moves but before the ISO-8859-1 conversion, so
  // received() holds 0x9B and not ESC [.
  received_ += arriving;
  if (options_.latin1) arriving = latin1AsTerminalInput(arriving);
  vterm_input_write(terminal_, arriving.data(), arriving.size());
}

ByteSink VtermTerminal::sink() {
  return {[](void* context, const char* bytes, std::size_t length) {
            static_cast<VtermTerminal*>(context)->write(std::string_view(bytes, length));
          },
          this};
}

VTermScreenCell VtermTerminal::cell(int row, int column) const {
  // Zeroed first, so that a position off the screen, which libvterm leaves unfilled, reads as a
  // blank.
  VTermScreenCell found = {};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &found);
  return found;
}

std::string VtermTerminal::row(int row) const {
  std::string text;
  for (int column = 1; column <= options_.columns; ++column) appendText(text, cell(row, column));
  trimTrailingBlanks(text);
  return text;
}

int VtermTerminal::foreground(int row, int column) const {
  return colorIndex(cell(row, column).fg, true);
}

int VtermTerminal::background(int row, int column) const {
  return colorIndex(cell(row, column).bg, false);
}

bool VtermTerminal::blink(int row, int column) const { return cell(row, column).attrs.blink; }

char32_t VtermTerminal::glyph(int row, int column) const {
  // Unlike row() and cells(), this does not skip the right half of a wide glyph: it comes back as
  // 0xFFFFFFFF.
  const std::uint32_t character = cell(row, column).chars[0];
  return character == 0 ? U' ' : static_cast<char32_t>(character);
}

std::string VtermTerminal::cells() const {
  std::string text;
  for (int row = 1; row <= options_.rows; ++row) {
    for (int column = 1; column <= options_.columns; ++column) describe(text, cell(row, column));
    text += '\n';
  }
  return text;
}

std::pair<int, int> VtermTerminal::cursor() const {
  VTermPos position = {};
  vterm_state_get_cursorpos(vterm_obtain_state(terminal_), &position);
  return {position.row + 1, position.col + 1};
}
