// Turns what a terminal sends for each key into the bytes a PC keyboard gives: ordinary keys
// as their byte, Backspace as 8, extended keys as 0 and a scan code, typed UTF-8 characters
// as their code page 437 byte. Holds no I/O: the console feeds it what it reads.
#pragma once

#include <cstdint>

// What one call can complete: at most one key (2 bytes for an extended key) plus, after a
// pending Esc that turned out to stand alone, that Esc.
struct KeyBytes {
  std::uint8_t bytes[4];
  int count;
};

// Zero-initialised is the ground state. An escape sequence is parsed as it arrives rather
// than stored, so a parameter run of any length takes no room.
struct KeyDecoder {
  int state;                // what the bytes so far have started (ground, Esc, sequence, UTF-8)
  std::uint8_t introducer;  // '[' (CSI) or 'O' (SS3) of the sequence under way
  bool linuxBracket;        // the Linux console's `ESC [ [` function-key form
  bool hasParameter;        // a digit of the first parameter has come
  bool parameterEnded;      // the first parameter is complete (a ';' has come)
  bool unknown;             // the sequence already can be no key we know
  int parameter;            // value of the first parameter so far
  char32_t codePoint;       // bits of the UTF-8 character so far
  int utf8Remaining;        // continuation bytes still to come
  int utf8Length;           // bytes of the whole UTF-8 character
};

// Feeds one byte from the terminal; appends the key bytes it completes to `out` (3 at most,
// so a caller that empties `out` before each call never runs out of room; a key that does
// not fit is dropped whole, never split from its scan code).
void decodeKeyByte(KeyDecoder& decoder, std::uint8_t byte, KeyBytes& out);

// No more input came within the Esc wait: a lone Esc becomes 27; an escape sequence or a
// UTF-8 character left incomplete is dropped.
void decodeKeyPause(KeyDecoder& decoder, KeyBytes& out);

// True while the decoder holds the start of a sequence (or of a UTF-8 character), so the
// caller waits only the short Esc delay for the rest before calling decodeKeyPause.
bool keyDecoderPending(const KeyDecoder& decoder);
