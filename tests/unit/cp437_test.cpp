/*
 * Checks the mapping between the bytes of code page 437 and Unicode in three directions of use:
 * byte to glyph, byte to UTF-8, and typed character back to byte. Tables of hand-written values
 * pin chosen entries, while loops over byte ranges check properties such as no control code coming
 * out as a glyph. The encoder's output is compared with glyphOf through a decoder kept here, so a
 * mistake in the encoder cannot cancel itself out. The way back is run for 0x80 to 0xFF; sample
 * characters outside that half must give -1.
 */
#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads one UTF-8 character independently of the encoder; -1 when malformed or not shortest.
long decodeUtf8(const char* bytes, int length) {
  // Where char is signed, 0xC3 would read as -61 and pass the b(0) < 0x80 test below; the cast
  // keeps it at 195.
  const auto b = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
  if (length == 1 && b(0) < 0x80) return b(0);
  // The length is tested first, so b(1) is not read when the caller has only one byte.
  if (length == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, e acute.
    const long c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // A value under 0x80 fits in one byte, so C1 81, which would give 0x41, is refused as
    // overlong.
    return c >= 0x80 ? c : -1;
  }
  if (length == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    // Example: E2 96 88 gives 0x2000 | 0x580 | 0x08 = 0x2588, the full block.
    const long c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return c >= 0x800 ? c : -1;
  }
  // Lengths 0 and 4 end here too, as do bytes whose lead or continuation bits are wrong.
  return -1;
}

TEST(Cp437Test, GlyphSpotChecks) {
  static const struct {
    const char* label;
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {"NUL shows as a blank", 0x00, 0x0020},
      {"white smiling face", 0x01, 0x263A},
      {"bell byte: bullet", 0x07, 0x2022},
      {"backspace byte: inverse bullet", 0x08, 0x25D8},
      {"tab byte: white circle", 0x09, 0x25CB},
      {"line feed byte: inverse white circle", 0x0A, 0x25D9},
      {"carriage return byte: eighth note", 0x0D, 0x266A},
      {"pilcrow", 0x14, 0x00B6},
      {"ESC byte: leftwards arrow", 0x1B, 0x2190},
      {"last control: down-pointing triangle", 0x1F, 0x25BC},
      {"space", 0x20, 0x0020},
      {"ASCII letter", 0x41, 0x0041},
      {"tilde", 0x7E, 0x007E},
      {"DEL byte: house", 0x7F, 0x2302},
      {"C cedilla opens the upper half", 0x80, 0x00C7},
      {"e acute", 0x82, 0x00E9},
      {"CSI byte: cent sign", 0x9B, 0x00A2},
      {"peseta sign", 0x9E, 0x20A7},
      {"light shade", 0xB0, 0x2591},
      {"full block", 0xDB, 0x2588},
      {"alpha", 0xE0, 0x03B1},
      {"sharp s", 0xE1, 0x00DF},
      {"identical to", 0xF0, 0x2261},
      {"small black square (status mark)", 0xFE, 0x25A0},
      {"no-break space", 0xFF, 0x00A0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned long>(glyphOf(c.byte)), static_cast<unsigned long>(c.glyph))
        << c.label;
  }
}

TEST(Cp437Test, PrintableAsciiShowsAsItself) {
  // Stops before 0x7F, because DEL shows as the house and not as itself.
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(glyphOf(static_cast<std::uint8_t>(byte)), static_cast<char32_t>(byte)) << byte;
  }
}

// Whatever a record holds, the terminal must never receive a C0 or C1 control (or DEL).
TEST(Cp437Test, NoByteShowsAsAControl) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = glyphOf(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, 0x20u) << "byte " << byte;
    // 0xA0 is just outside the range on purpose: byte 0xFF shows as the no-break space.
    EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F)
        << "byte " << byte << " glyph " << static_cast<unsigned long>(glyph);
  }
}

TEST(Cp437Test, EncodedFormsSpotChecks) {
  static const struct {
    const char* label;
    std::uint8_t byte;
    std::string utf8;
  } cases[] = {
      {"NUL as a blank", 0x00, " "},
      {"ASCII letter", 0x61, "a"},
      {"e acute, two bytes", 0x82, "\xC3\xA9"},
      {"ESC byte, three bytes", 0x1B, "\xE2\x86\x90"},
      {"cent sign", 0x9B, "\xC2\xA2"},
      {"no-break space", 0xFF, "\xC2\xA0"},
      {"full block", 0xDB, "\xE2\x96\x88"},
  };
  for (const auto& c : cases) {
    char out[4] = {};
    const int length = encodeGlyph(c.byte, out);
    // A negative length would turn into a huge size_t in the string constructor, so it becomes an
    // empty string, which fails the comparison instead.
    EXPECT_EQ(std::string(out, length > 0 ? length : 0), c.utf8) << c.label;
  }
}

TEST(Cp437Test, EveryByteEncodesAsShortestUtf8OfItsGlyph) {
  for (int byte = 0; byte < 256; ++byte) {
    char out[4] = {};
    const int length = encodeGlyph(static_cast<std::uint8_t>(byte), out);
    // Fatal, so that a bad length ends the test before decodeUtf8 is given it.
    ASSERT_GE(length, 1) << "byte " << byte;
    ASSERT_LE(length, 3) << "byte " << byte;
    EXPECT_EQ(decodeUtf8(out, length), static_cast<long>(glyphOf(static_cast<std::uint8_t>(byte))))
        << "byte " << byte;
  }
}

TEST(Cp437Test, UpperHalfRoundTripsThroughTypedCharacters) {
  for (int byte = 0x80; byte < 256; ++byte) {
    char out[4] = {};
    const int length = encodeGlyph(static_cast<std::uint8_t>(byte), out);
    const long typed = decodeUtf8(out, length);
    ASSERT_GE(typed, 0) << "byte " << byte;
    EXPECT_EQ(byteForTypedCharacter(static_cast<char32_t>(typed)), byte) << "byte " << byte;
  }
}

TEST(Cp437Test, TypedCharactersOutsideTheUpperHalf) {
  static const struct {
    const char* label;
    char32_t codePoint;
    // An int, so that -1 for no byte stays apart from 0xFF, a real answer.
    int byte;
  } cases[] = {
      {"e acute", 0x00E9, 0x82},
      {"smallest code point of the upper half", 0x00A0, 0xFF},
      {"largest code point of the upper half", 0x25A0, 0xFE},
      {"ASCII arrives as itself, not through here", 0x0041, -1},
      {"NUL", 0x0000, -1},
      {"glyph of a control byte (smiley)", 0x263A, -1},
      {"glyph of the ESC byte (left arrow)", 0x2190, -1},
      {"glyph of DEL (house)", 0x2302, -1},
      {"C1 control", 0x009B, -1},
      {"euro sign, not in the code page", 0x20AC, -1},
      {"a tilde, between a circumflex and a diaeresis", 0x00E3, -1},
      {"past every entry", 0x25A1, -1},
      {"largest code point", 0x10FFFF, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(byteForTypedCharacter(c.codePoint), c.byte) << c.label;
  }
}

}  // namespace
