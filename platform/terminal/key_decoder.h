// Turns what a terminal sends for each key into the bytes a PC keyboard gives: ordinary keys
// as their byte, Backspace as 8, extended keys (function, cursor and Alt keys) as 0 and a scan
// code, typed characters (UTF-8, or ISO-8859-1 in such a locale) as their code page 437 byte.
// It also picks out the answers the console asks for: the cursor position report, and the
// background colour. Holds no I/O: the console feeds it what it reads.
#pragma once

#include <cstdint>

#include "platform/terminal/character_set.h"

// What one call can complete: at most two keys, 4 bytes. The most is Alt-[ (or Alt-O) cut
// short by Ctrl-@: 0 26, then 0 3. An extended key is never split from its scan code.
struct KeyBytes {
  std::uint8_t bytes[4];
  int count;
};

// Zero-initialised is the ground state. An escape sequence is parsed as it arrives rather
// than stored, so a parameter run of any length takes no room.
struct KeyDecoder {
  // Set by the caller from the moment it asks for the cursor position (`ESC [ 6 n`) until the
  // report comes. While it is set, a complete `ESC [ row ; column R` (two decimal numbers) is
  // that report and no key, although `ESC [ 1 ; m R` is also F3 with a modifier. The decoder
  // clears it when it takes the report. A report cut short by the Esc wait is dropped like any
  // sequence, and stays owed; one with a number past 9999 is no report.
  bool positionReportOwed;
  // Set by the decoder when it has taken a report, with the row and column as the terminal
  // gave them (counted from 1). The decoder never clears it: the caller does, once it has
  // the numbers.
  bool positionReportSeen;
  int reportedRow;
  int reportedColumn;
  // Set by the caller when it asked for the background colour (OSC 11) and no answer came
  // while it waited. While it is set, ESC `]` starts that answer, an OSC string, which gives no
  // key: everything up to its BEL or `ESC \` is dropped (an ESC with anything else after it
  // ends the string and starts a sequence of its own, so Esc still works). The decoder clears
  // it when it takes such a string, and when it takes the position report, which the terminal
  // sends after the colour: an answer that has not come by then never comes. With nothing
  // after ESC `]` within the Esc wait, it was Alt-].
  bool backgroundReportOwed;
  // What typed bytes of 0x80 and up are: UTF-8 (zero, the default), ISO-8859-1 characters, or
  // nothing at all in ASCII.
  CharacterSet characterSet;

  // Decoding state below, for the decoder alone.
  int state;  // what the bytes so far have started (ground, Esc, sequence, OSC string, UTF-8)
  std::uint8_t introducer;  // '[' (CSI) or 'O' (SS3) of the sequence under way
  bool introducerOnly;      // nothing has come after the introducer (or OSC's `]`) yet
  bool linuxBracket;        // the Linux console's `ESC [ [` function-key form
  bool unknown;             // the sequence already can be no key and no report we know
  int separators;           // the ';' so far (0 or 1; a second one makes the sequence unknown)
  int parameters[2];        // values of the first two parameters so far
  bool parameterGiven[2];   // a digit of that parameter has come
  char32_t codePoint;       // bits of the UTF-8 character so far
  int utf8Remaining;        // continuation bytes still to come
  int utf8Length;           // bytes of the whole UTF-8 character
};

// Feeds one byte from the terminal; appends the key bytes it completes to `out` (4 at most,
// so a caller that empties `out` before each call never runs out of room; a key that does
// not fit is dropped whole, never split from its scan code).
void decodeKeyByte(KeyDecoder& decoder, std::uint8_t byte, KeyBytes& out);

// No more input came within the Esc wait: a lone Esc becomes 27, ESC `[` or ESC `O` alone
// becomes Alt-[ or Alt-O (and ESC `]` Alt-] while the background colour is owed); an escape
// sequence or a UTF-8 character left incomplete is dropped. An OSC string under way goes on.
void decodeKeyPause(KeyDecoder& decoder, KeyBytes& out);

// True while the decoder holds the start of a sequence (or of a UTF-8 character), so the
// caller waits only the short Esc delay for the rest before calling decodeKeyPause. False
// inside an OSC string once more than its `]` has come: its end is waited for as keys are.
bool keyDecoderPending(const KeyDecoder& decoder);
