// Outside text in UTF-8 (a path as the operator typed it) turned into the code page 437 bytes
// whose glyphs show it, so that the console draws what was typed.
#pragma once

#include <string>
#include <string_view>

// Each UTF-8 character becomes the byte whose glyph it is, or '?' when code page 437 has no
// such glyph; ASCII stays as it is. A byte that is no part of a well-formed UTF-8 character
// (a Latin-1 name, a broken sequence) is kept as it stands and shows as its own glyph.
std::string cp437FromUtf8(std::string_view text);

// Length of the well-formed UTF-8 character of 2 to 4 bytes at the start of `text`, with its
// code point in `codePoint`; 0 when the bytes there are none (an ASCII byte, a broken or
// overlong sequence, a surrogate, a value past U+10FFFF, an empty text).
int decodeUtf8Character(std::string_view text, char32_t& codePoint);
