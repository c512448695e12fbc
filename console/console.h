// The colour text console of a PC, shown on a real terminal (or as plain text when the
// output is no terminal): attributes, text at a cursor, keys one byte at a time, a tone and
// the break key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "process/call_site.h"
#include "terminal/character_set.h"

// What the console is started for. A dialogue reads keys on a terminal put into raw mode and
// asks it where its cursor stands (and its background colour). Text alone, such as the answer
// to --help, is written at once as plain text, the same on a terminal as in a pipe: the
// terminal is asked nothing, so nothing waits for an answer, and its settings are not touched.
enum class ConsoleUse : std::uint8_t { dialogue, textOnly };

// Sets up the console: terminal modes, the window size, the cursor position, the signal
// handlers. Called once, after the run time has started and before the program's first step.
void startConsole(ConsoleUse use = ConsoleUse::dialogue);

// Writes what is pending, the row in progress included; returns 0, or the errno of the write
// that failed (now or at any earlier write), so the end of the program can report it.
int flushConsole();

// Writes what is pending, resets the terminal's colours and restores its settings. Safe to
// call more than once and after a failed write; reports nothing.
void stopConsole();

// True when the console's window is the program's own and closes the moment the program ends:
// the program was started from the Explorer (a double-click, a userbase dropped on it) and is
// the only process of its console, whose keys it reads. Never on a terminal.
bool consoleWindowIsOwn();

// Whether the end holds a window that is the program's own; yes until told otherwise. A
// batch run reads no key, so none holds it (a scheduled task must not wait for anyone).
void allowWindowHold(bool allowed);

// The last step of the end (handed to it, see setConsoleEnd), once everything is written: in
// a window that is the program's own, "Press a key to close this window", and a key awaited,
// so that the last lines can be read before the window closes. Elsewhere nothing.
void holdOwnWindow();

// Attribute := (attribute AND 0x70) OR c, c = colour for 0..15, (colour AND 15) OR 0x80 for 16
// and up: the background stays, blink only for colours of 16 and above.
void setTextColor(int color);

// Every byte goes to the cursor cell as its code page 437 glyph, except 7 (bell), 8 (back,
// not past the left edge), 10 (down) and 13 (left edge). Wraps past the right edge and
// scrolls below the bottom row.
void writeText(std::string_view text, CallSite where = CallSite::here());

// As writeText, but every byte shows its code page 437 glyph, 7, 8, 10 and 13 too (a glyph the
// terminal's character set lacks as its stand-in, `?` mostly): for a path or a name in a column
// of a list, whose bytes are the operator's and must never move the cursor or ring the bell.
void writeGlyphs(std::string_view text, CallSite where = CallSite::here());

// How the lines of text alone are written from now on, on a console started for text alone
// whose output is plain text (a file, a pipe): a line is never wrapped, so a list's columns
// stay whole; a table's lines (CSV) are UTF-8 whatever the locale and end with CR LF, as RFC
// 4180 has them; data's lines (JSON) are UTF-8 and end with LF. A terminal shows them as it
// shows any text. Called before anything is written.
enum class PlainLines : std::uint8_t { text, table, data };
void setPlainLines(PlainLines form);

// Where the text of a console started for text alone goes: standard output, or standard error
// for the faults of a run whose standard output carries data (a list), so that the data stays
// data wherever it is sent. What is pending goes out first, to where it was headed. Once
// standard error has been chosen, a run-time stop's report goes there too, whatever the stream
// in force when it comes.
enum class ConsoleStream : std::uint8_t { output, errors };
void sendConsoleTextTo(ConsoleStream stream);

// Sends what the console has held back (output goes out in batches) to the terminal now; a
// write that fails stops the program as any console write does. For the moment before
// something that cannot be undone: an operator who can no longer see the screen is not
// surprised by it.
void showPendingOutput(CallSite where = CallSite::here());

// 13 then 10.
void writeLine(CallSite where = CallSite::here());

// The value in decimal, right-aligned in a field of `width` (a longer number is written whole).
void writeNumber(std::int32_t value, int width, CallSite where = CallSite::here());

// Waits for a key; no echo. An ordinary key is its byte (Enter 13, Backspace 8, Esc 27); an
// extended key is 0, and on the next call its scan code.
std::uint8_t readKey(CallSite where = CallSite::here());

// Outside text, such as a path typed by the operator, as the code page 437 bytes that show it,
// read in the character set of the locale the console follows (see cp437FromTextIn).
std::string shownText(std::string_view text);

// The character set of the locale the console follows, in which typed bytes are read (and
// outside text such as an argument is taken as typed).
CharacterSet typedCharacterSet();

// The cursor's row, counted from 1 at the window's top.
int cursorRow();

// Moves the cursor; nothing happens when either value lies outside the window. A new window
// size (or a continue) is not taken here but at the next write, which carries the cursor's row
// along: a row read with cursorRow() right before still names the row it was read from.
void moveCursor(int column, int row, CallSite where = CallSite::here());

// A tone of the given pitch and length; returns after the length has passed. A tone never
// queues: while a key is already waiting, or within 50 ms after the last tone, it is left out
// and returns at once.
void playTone(int frequency, int milliseconds, CallSite where = CallSite::here());
