// Keys from a file or a pipe (a script), read as a keyboard's: the bytes are what a terminal's
// keyboard would have sent, in the locale's character set, without escape sequences. A UTF-8
// character is one key (é is 0x82 in a UTF-8 locale, as typed), 0x7F and 0x08 are Backspace (8),
// a byte a keyboard's would be refused is refused (above ASCII in the C locale, a character code
// page 437 lacks). A line end is Enter: LF alone and CR LF each count as one. Esc (27) is the Esc
// key at once: a script has no Esc delay. A NUL and the byte after it are one extended key, as a
// PC keyboard gives it: the byte after it is the scan code, taken as it stands.
#pragma once

#include <cstdint>

#include "terminal/character_set.h"
#include "terminal/key_decoder.h"
#include "terminal/line_ends.h"
#include "terminal/utf8_decoder.h"

// Zero, with the character set, is the start of the input.
struct PipedKeys {
  CharacterSet characterSet;
  LineEndFold lineEnds;
  bool scanCodeNext;  // a NUL came: the next byte is its scan code
  Utf8Decoder utf8;   // the character under way
};

// Feeds one byte; appends the key bytes it completes to `out` (2 at most).
void decodePipedByte(PipedKeys& keys, std::uint8_t byte, KeyBytes& out);

// The input has ended: a character or an extended key left incomplete is dropped.
void endPipedKeys(PipedKeys& keys);
