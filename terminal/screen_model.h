// The PC text window of the console and what shows it: for a real terminal, the cells that
// changed since the terminal was last brought up to date (screen_refresh.h); for a file, a pipe
// or a dumb terminal, plain text row by row (plain_rows.h); both at once when a terminal shows
// the window and a log takes its text. Holds no I/O: what it emits goes to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/byte_sink.h"
#include "terminal/character_set.h"
#include "terminal/plain_rows.h"
#include "terminal/screen_refresh.h"
#include "terminal/screen_window.h"

enum class ScreenOutput {
  terminal,  // cursor moves, colours and glyphs for an ANSI/xterm terminal
  plain,     // the text of the rows, no escape sequence and no control byte but line feeds
};

struct ScreenModel {
  ScreenOutput output;
  bool linuxConsole;
  ScreenWindow window;  // what the program wrote
  ShownTerminal shown;  // what the terminal shows (terminal output only)
  PlainRows plain;      // the row in progress as text (plain output, or beside a terminal a log)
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

// The terminal's background is light after all, said after the program had started writing:
// from now on as setLightTerminalBackground, and the text written so far (each row from its
// first glyph to its last) is sent again at the next update, with the PC's black behind it.
// Nothing without colours, or when already light.
void paintLightBackgroundLate(ScreenModel& screen);

// The window changed size; the cursor is kept inside it. A terminal gets what changed before,
// and what it shows afterwards counts as unknown: a terminal may move its text as it resizes.
void setScreenSize(ScreenModel& screen, int rows, int columns);

// How the terminal changed under the program.
enum class TerminalChange {
  resized,    // the window has a new size (the terminal may have re-wrapped its rows)
  continued,  // the program was stopped, and others (the shell) wrote meanwhile
};

// The terminal changed under the program: the window is now rows x columns and the terminal's
// cursor stands at (row, column), as it reported it (0: not known). The row the program's cursor
// is on (the prompt, the progress line) is shown again at the next update, from the terminal's
// row (after a resize, from where the terminal's own re-wrapping put its start, or as many rows
// from the terminal's cursor as a line end or a move not yet sent had taken the program's; after
// a stop, on a line of its own), wrapped at the new width, with the cursor where it waited in it;
// scrolls at the bottom go out at once. The rows above it stay as the terminal keeps them and
// count as never written. Plain text only takes the size.
void retakeTerminal(ScreenModel& screen, TerminalChange change, int rows, int columns, int row,
                    int column);

// Where the terminal reported its cursor, for the model and the terminal alike; emits nothing.
// Values outside the window are clamped.
void setScreenCursor(ScreenModel& screen, int row, int column);

// Where the program starts on a terminal, after it asked where the cursor is: where the
// terminal reported it (`reported`, at `row` and `column`), on a line of its own when that is
// past the last column (a line of exactly the window's width, whose wrap the terminal still
// owes); without a report, at the first column of the row the cursor is on when it stands
// there, else of the row below it, so that nothing before the cursor is written over.
void placeStartCursor(ScreenModel& screen, bool reported, int row, int column);

// The text attribute for colour `color`: the background stays, blink for 16 and above.
void setScreenColor(ScreenModel& screen, int color);

// One byte of text at the cursor: bell, backspace, carriage return, line feed, or a glyph. On a
// terminal a glyph or a move sends nothing yet; a bell goes out at once, after what changed
// before it, and so does each scroll at the bottom, so the terminal's scrollback keeps the
// lines that leave the window.
void putScreenByte(ScreenModel& screen, std::uint8_t byte);
void putScreenText(ScreenModel& screen, std::string_view text);
// Every byte as its glyph, the four that putScreenByte acts on too: text from outside (a path, a
// name in a column of a list), which must never move the cursor or ring the bell.
void putScreenGlyphs(ScreenModel& screen, std::string_view text);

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

// A terminal's cursor drawn or hidden, sent at once when it changes; nothing in plain text.
void showTerminalCursor(ScreenModel& screen, bool visible);

// Whether the terminal's cursor, as the bytes emitted so far leave it, may stand on a row with
// the program's text, where what others write next would land on it. False in plain text.
bool terminalCursorMidRow(const ScreenModel& screen);

// The terminal's pen is no longer known (someone else used the terminal meanwhile): the next
// glyph sends its attribute again.
void forgetSentAttribute(ScreenModel& screen);

// The Linux console's bell pitch and length, and their reset; nothing on other outputs.
void setBellTone(ScreenModel& screen, int frequency, int milliseconds);
void resetBellTone(ScreenModel& screen);
// The terminal's bell, after the cells that changed before it (nothing in plain text).
void ringBell(ScreenModel& screen);
