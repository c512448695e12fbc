// The PC text window as the program sees it (size, cursor, attribute) and the bytes that show
// it: terminal sequences for a real terminal, or plain text row by row for a file, a pipe or a
// dumb terminal. Holds no I/O: what it emits goes to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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
// Light grey on black, as the PC's text mode starts.
inline constexpr std::uint8_t kStartAttribute = 0x07;

struct ScreenModel {
  ScreenOutput output;
  bool colors;  // colour sequences allowed (a terminal without NO_COLOR)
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
  ByteSink sink;
};

struct ScreenSetup {
  ScreenOutput output;
  bool colors;
  bool linuxConsole;  // TERM=linux: the bell takes a pitch and a length
  int rows;           // 0 or less: unknown
  int columns;
};

// A window of the given size (unknown: 80 x 25) with the cursor at the bottom left and the
// start attribute.
void startScreen(ScreenModel& screen, const ScreenSetup& setup, ByteSink sink);

// The window changed size; the cursor is kept inside it.
void setScreenSize(ScreenModel& screen, int rows, int columns);

// Where the terminal reported its cursor; emits nothing. Values outside the window are clamped.
void setScreenCursor(ScreenModel& screen, int row, int column);

// The text attribute for colour `color`: the background stays, blink for 16 and above.
void setScreenColor(ScreenModel& screen, int color);

// One byte of text at the cursor: bell, backspace, carriage return, line feed, or a glyph.
void putScreenByte(ScreenModel& screen, std::uint8_t byte);
void putScreenText(ScreenModel& screen, std::string_view text);

// `value` in decimal after as many blanks as make up `width`.
void putScreenNumber(ScreenModel& screen, std::int32_t value, int width);

// Moves the cursor; false (and nothing moves) when either value lies outside the window.
bool moveScreenCursor(ScreenModel& screen, int column, int row);

// Plain text: emits what the row in progress shows and was not emitted yet, without a line
// end, so a prompt is visible before the program waits. Nothing for a terminal.
void showRowInProgress(ScreenModel& screen);

// Gives the terminal back its own colours when the console had set any.
void resetScreenColors(ScreenModel& screen);

// The terminal's pen is no longer known (someone else used the terminal meanwhile): the next
// glyph sends its attribute again.
void forgetSentAttribute(ScreenModel& screen);

// The Linux console's bell pitch and length, and their reset; nothing on other outputs.
void setBellTone(ScreenModel& screen, int frequency, int milliseconds);
void resetBellTone(ScreenModel& screen);
// The terminal's bell (nothing in plain text).
void ringBell(ScreenModel& screen);
