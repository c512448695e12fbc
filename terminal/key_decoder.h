// Turns what a terminal sends for each key into the bytes a PC keyboard gives: ordinary keys
// as their byte, Backspace as 8, extended keys (function, cursor and Alt keys) as 0 and a scan
// code, typed characters (UTF-8, or ISO-8859-1 in such a locale) as their code page 437 byte.
// It also picks out the answers the console asks for: the cursor position report, and the
// background colour. Holds no I/O: the console feeds it what it reads.
#pragma once

#include <cstdint>

#include "terminal/character_set.h"
#include "terminal/utf8_decoder.h"

// What one call can complete: at most two keys, 4 bytes. The most is Alt-[ (or Alt-O) cut
// short by Ctrl-@: 0 26, then 0 3. An extended key is never split from its scan code.
struct KeyBytes {
  std::uint8_t bytes[4];
  int count;
};

// Zero-initialised is the ground state. An escape sequence is parsed as it arrives rather
// than stored, so a parameter run of any length takes no room.
//
// The terminal's answers to the console's questions (the cursor position, `ESC [ 6 n`, and the
// background colour, OSC 11) arrive among the keys, late, in pieces or twice. The caller says
// when they may come; the decoder takes them out of the keys whenever they come.
struct KeyDecoder {
  // Set by the caller from the moment it asks until the answers' deadline (a second later).
  // Meanwhile every `ESC [ row ; column R` (two decimal numbers) is a position report and no
  // key, although `ESC [ 1 ; m R` is also F3 with a modifier: the first while one is owed is
  // the answer, any other a copy, dropped. And ESC `]` with nothing after it within the Esc
  // wait is the start of an answer cut short, dropped, not Alt-].
  bool answersExpected;
  // Set by the caller when it asked for the cursor position and the report has not come yet.
  // The decoder clears it when it takes the report. A report cut short by the Esc wait is
  // dropped like any sequence, and stays owed; one with a number past 9999 is no report.
  bool positionReportOwed;
  // Set by the decoder when it has taken a report, with the row and column as the terminal
  // gave them (counted from 1). The decoder never clears it: the caller does, once it has
  // the numbers.
  bool positionReportSeen;
  int reportedRow;
  int reportedColumn;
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
  int oscLength;            // bytes of the OSC string so far
  bool oscStartIntact;      // its bytes so far are those that begin the colour answer
  bool oscAnswer;           // it is the colour answer: no pause cuts it
  Utf8Decoder utf8;         // the typed UTF-8 character under way
};

// An OSC string longer than this while no answer is expected is no answer of a terminal's: it
// is dropped there, and the bytes after it are keys again. While answers are expected, their
// deadline bounds it.
inline constexpr int kLongestOscString = 1024;

// Feeds one byte from the terminal; appends the key bytes it completes to `out` (4 at most,
// so a caller that empties `out` before each call never runs out of room; a key that does
// not fit is dropped whole, never split from its scan code).
void decodeKeyByte(KeyDecoder& decoder, std::uint8_t byte, KeyBytes& out);

// No more input came within the Esc wait: a lone Esc becomes 27, ESC `[` or ESC `O` alone
// becomes Alt-[ or Alt-O, ESC `]` alone Alt-] unless answers are expected; an escape sequence,
// an OSC string or a UTF-8 character left incomplete is dropped (an ESC and a character cut
// short is a lone Esc). The colour answer's string stays: only its end ends it.
void decodeKeyPause(KeyDecoder& decoder, KeyBytes& out);

// The input has ended: as a pause, and the colour answer's string is dropped too.
void decodeKeyEnd(KeyDecoder& decoder, KeyBytes& out);

// True while the decoder holds the start of a sequence, of an OSC string or of a UTF-8
// character, so the caller waits only the short Esc delay for the rest before calling
// decodeKeyPause.
bool keyDecoderPending(const KeyDecoder& decoder);

// True while what the decoder holds may be the start of an answer still to come: answers are
// expected (the second after the question) with the position report still owed, and an ESC, a
// sequence or an OSC string is under way; or the colour answer's string is, at any time. The
// caller then waits for the rest until the answers' deadline (the colour answer's string after
// it: for its end) instead of the Esc delay, so an answer in pieces is still one answer, and a
// lone ESC that is its first piece is no Esc key. An Esc typed meanwhile is the Esc key all the
// same, only later. Once the report has come (a terminal answers in order, the report last),
// nothing more is owed: an ESC waits the Esc delay, and what follows within it is Alt and a key.
bool keyDecoderAwaitsAnswer(const KeyDecoder& decoder);

// True when `byte` can be the next byte of the answer that what the decoder holds may begin:
// `[` or `]` after an ESC, the digits, `;` and `R` of a position report, any byte of an OSC
// string. A byte that cannot, and comes after a pause longer than the Esc delay, is a key of its
// own: the caller ends what is held (decodeKeyPause) before it is decoded.
bool keyDecoderContinuesAnswer(const KeyDecoder& decoder, std::uint8_t byte);
