// UTF-8 decoded one byte at a time, as bytes arrive: a read, a batch or a text may end inside
// a character, whose rest comes with the next one.
#pragma once

#include <cstdint>

// Zero-initialised is the ground state: between characters.
struct Utf8Decoder {
  char32_t codePoint;  // bits of the character so far
  int remaining;       // continuation bytes still to come
  int length;          // bytes of the whole character
};

enum class Utf8Step : std::uint8_t {
  pending,    // the byte began or continued a character
  character,  // `character` holds a whole, well-formed character (an ASCII byte included)
  malformed,  // the byte ends no character: a stray continuation byte, 0xC0, 0xC1, 0xF5 and
              // up, or the last byte of an overlong form, a surrogate or a value past U+10FFFF
  brokenOff,  // the character under way broke off before this byte, which was not taken:
              // feed it again
};

// Feeds one byte; back in the ground state after every step but pending.
Utf8Step decodeUtf8Byte(Utf8Decoder& decoder, std::uint8_t byte, char32_t& character);
