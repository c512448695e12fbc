// Code page 437: the glyph of every byte (controls included), as the PC screen draws it, and
// the way back from a typed character to its byte.
#pragma once

#include <cstdint>

// The Unicode code point of the glyph of `byte`; byte 0 is a blank.
char32_t glyphOf(std::uint8_t byte);

// Writes the UTF-8 form of the glyph of `byte` to `out` and returns its length (1 to 3).
int encodeGlyph(std::uint8_t byte, char out[4]);

// The byte of the upper half (0x80..0xFF) whose glyph is `codePoint`, or -1 when there is
// none. Typed characters map back only through the upper half: ASCII arrives as itself.
int byteForTypedCharacter(char32_t codePoint);
