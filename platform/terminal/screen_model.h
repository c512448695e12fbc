// The PC text window as the program sees it (size, cursor, attribute, cells) and the bytes that
// show it: for a real terminal, the cells that changed since the terminal was last brought up to
// date, with the cheapest cursor moves; for a file, a pipe or a dumb terminal, plain text row by
// row; both at once when a terminal shows the window and a log takes its text. Glyphs go out in
// the terminal's character set. Holds no I/O: what it emits goes to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal/character_set.h"

// Where the emitted bytes go.
struct ByteSink {
  void (*write)(void* context, const char* bytes, std::size_t length);
  void* context;
};

enum class ScreenOutput {
  terminal,  // cursor moves, colours and glyphs for an ANSI/xterm terminal
  plain,     // the text of the rows, no escape sequence and no control byte but line feeds
};

inline constexpr int kDefaultRows = 25;
inline constexpr int kDefaultColumns = 80;
// The widest window kept: the plain text of a row is held in a fixed array.
inline constexpr int kMaxColumns = 1024;
// The tallest window whose cells a terminal keeps.
inline constexpr int kMaxRows = 1024;
// Light grey on black, as the PC's text mode starts.
inline constexpr std::uint8_t kStartAttribute = 0x07;

// One cell of the window: a code page 437 byte (0 is kept as the blank it shows) and its
// attribute. Glyph 0 marks a cell whose content the console does not know: in the window, one
// the program never wrote (the shell's text above the start row, say), which is never sent; in
// what the terminal shows, one that has to be sent before it is known.
struct ScreenCell {
  std::uint8_t glyph;
  std::uint8_t attribute;
};

// How far the terminal's cursor column is known.
enum class ColumnTrust : std::uint8_t {
  exact,
  // Right after a glyph outside ASCII, which most terminals draw one cell wide and East Asian
  // ones may draw two: the next glyph may follow it, but no move counts from this column.
  inRun,
  // After a glyph that fonts may draw two cells wide, at the deferred wrap of the last column,
  // after a resize, and until the terminal has said where its cursor stands.
  unknown,
};

struct ScreenModel {
  ScreenOutput output;
  CharacterSet characterSet;
  bool colors;  // colour sequences allowed (a terminal without NO_COLOR)
  // The terminal's own background is light: the start background (the PC's black) is sent too.
  bool paintStartBackground;
  bool linuxConsole;
  int rows;
  int columns;
  int row;     // cursor, 1-based
  int column;  // cursor, 1-based
  std::uint8_t attribute;
  std::uint8_t startBackground;
  int sentAttribute;  // the attribute of the terminal's pen; -1 while it is the terminal's own
  // Plain text: the row in progress, and the part of it already emitted as it was emitted.
  std::uint8_t cells[kMaxColumns];
  std::uint8_t emitted[kMaxColumns];
  int emittedColumns;
  // Terminal: the window's cells as the program wrote them and as the terminal shows them, row
  // after row, and which rows may differ.
  std::vector<ScreenCell> window;
  std::vector<ScreenCell> shown;
  std::vector<std::uint8_t> rowChanged;
  int terminalRow;  // where the terminal's cursor stands
  int terminalColumn;
  ColumnTrust terminalColumnTrust;
  bool lineFeedReturns;
  ByteSink sink;
  ByteSink log;  // the plain text beside a terminal; no write function: none
};

struct ScreenSetup {
  ScreenOutput output;
  bool colors;
  bool linuxConsole;  // TERM=linux: the bell takes a pitch and a length
  int rows;           // 0 or less: unknown
  int columns;
  // The terminal driver sends a line feed as CR LF (ONLCR): a line feed alone ends a line.
  bool lineFeedReturns;
  // What the bytes sent stand for, to the terminal and in the plain text alike (zero: UTF-8).
  CharacterSet characterSet;
};

// A window of the given size (unknown: 80 x 25) with the cursor at the bottom left and the
// start attribute. Beside a terminal output, a `log` with a write function gets the plain text
// of the rows, as a plain output would, while the terminal shows them.
void startScreen(ScreenModel& screen, const ScreenSetup& setup, ByteSink sink, ByteSink log = {});

// The terminal said its background is light (or not): from now on the PC's black background is
// painted behind the text written, so that white labels stay readable. Nothing without colours.
void setLightTerminalBackground(ScreenModel& screen, bool light);

// The window changed size; the cursor is kept inside it. A terminal gets what changed before,
// and what it shows afterwards counts as unknown: a terminal may move its text as it resizes.
void setScreenSize(ScreenModel& screen, int rows, int columns);

// Where the terminal reported its cursor, for the model and the terminal alike; emits nothing.
// Values outside the window are clamped.
void setScreenCursor(ScreenModel& screen, int row, int column);

// The text attribute for colour `color`: the background stays, blink for 16 and above.
void setScreenColor(ScreenModel& screen, int color);

// One byte of text at the cursor: bell, backspace, carriage return, line feed, or a glyph. On a
// terminal a glyph or a move sends nothing yet; a bell goes out at once, after what changed
// before it, and so does each scroll at the bottom, so the terminal's scrollback keeps the
// lines that leave the window.
void putScreenByte(ScreenModel& screen, std::uint8_t byte);
void putScreenText(ScreenModel& screen, std::string_view text);

// `value` in decimal after as many blanks as make up `width`.
void putScreenNumber(ScreenModel& screen, std::int32_t value, int width);

// Moves the cursor; false (and nothing moves) when either value lies outside the window.
bool moveScreenCursor(ScreenModel& screen, int column, int row);

// A terminal: sends the cells that differ from what it shows and puts its cursor where the
// model's is. Nothing in plain text, whose rows go out as they are complete.
void updateTerminal(ScreenModel& screen);

// Everything before the program waits or ends: on a terminal as updateTerminal; in plain text
// (and in the log) what the row in progress shows and was not emitted yet, without a line end,
// so a prompt is visible.
void showPendingScreen(ScreenModel& screen);

// Brings a terminal up to date and gives it back its own colours when the console had set any.
void resetScreenColors(ScreenModel& screen);

// The terminal's pen is no longer known (someone else used the terminal meanwhile): the next
// glyph sends its attribute again.
void forgetSentAttribute(ScreenModel& screen);

// The Linux console's bell pitch and length, and their reset; nothing on other outputs.
void setBellTone(ScreenModel& screen, int frequency, int milliseconds);
void resetBellTone(ScreenModel& screen);
// The terminal's bell, after the cells that changed before it (nothing in plain text).
void ringBell(ScreenModel& screen);
