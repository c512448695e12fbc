// The character set the terminal takes its bytes in, as the locale names it, and code page 437
// glyphs written in it: UTF-8 as it stands, ISO-8859-1 or ASCII with stand-ins for what they
// lack. Holds no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class CharacterSet : std::uint8_t {
  utf8,    // every glyph, as UTF-8
  latin1,  // ISO-8859-1: printable ASCII and 0xA0..0xFF (0x80..0x9F are its C1 controls)
  ascii,   // printable ASCII alone: the C locale, and every other character set
};

// The set that a codeset name stands for, as nl_langinfo(CODESET) gives it or a locale name
// carries it: "UTF-8", "utf8", "ISO-8859-1", "ISO8859-1", "latin1", "ANSI_X3.4-1968". Case and
// the separators '-', '_', '.', ':' and ' ' do not count. Any name not known is ascii.
CharacterSet characterSetNamed(std::string_view codeset);

// The codeset part of a locale name: "en_US.ISO-8859-1@euro" gives "ISO-8859-1". A name
// without a '.' is taken whole up to a '@' ("UTF-8", as macOS sets LC_CTYPE; "C").
std::string_view codesetOfLocaleName(std::string_view name);

// The set of the locale that the environment names for character types when that locale is
// not installed (the C library then stays in "C"): the codeset in the name of the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty; ascii when none is. Null stands for
// a variable that is not set.
CharacterSet characterSetOfLocaleNamed(const char* lcAll, const char* lcCtype, const char* lang);

// Writes the glyph of code page 437 byte `byte` in `set` to `out` and returns its length (1 to
// 3; always 1 in an 8-bit set). A glyph the set lacks becomes a stand-in: `-` `|` `+` for box
// lines, `#` for blocks, shades and the small square 0xFE, a blank for the no-break space in
// ASCII, `?` for the rest. No byte of 0x80..0x9F is ever written in an 8-bit set.
int encodeGlyphIn(CharacterSet set, std::uint8_t byte, char out[4]);

// The code page 437 byte that a byte of 0x80 and up typed in an 8-bit set stands for: in
// ISO-8859-1 the byte of the upper half whose glyph is that character (0xE9 é gives 0x82);
// -1 when there is none, for a C1 control, and for every such byte in ASCII.
int typedByteIn(CharacterSet set, std::uint8_t byte);

// Outside text (a path as the operator typed it) as the code page 437 bytes that show it, read
// in `set`: in ISO-8859-1 each byte of 0x80 and up as typedByteIn takes it ('?' where it gives
// none); in UTF-8 and ASCII as cp437FromUtf8 does (bytes that are no UTF-8 stay as they are).
std::string cp437FromTextIn(CharacterSet set, std::string_view text);
