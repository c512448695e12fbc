// Code page 437 as the PC screen draws it. Every byte has a glyph: the controls 0x01-0x1F
// and 0x7F show their symbols (smiley, card suits, arrows, house), so no byte of a user
// record ever reaches the terminal as a control or as the start of an escape sequence.
// glibc's iconv CP437 keeps 0x00-0x1F and 0x7F as controls and cannot be used here.
#include "terminal/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

constexpr std::array<char32_t, 256> makeGlyphs() {
  std::array<char32_t, 256> glyphs{};
  constexpr char32_t controls[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00: blank, faces, suits
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08: bullets, signs, notes
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10: pointers, pilcrow
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18: arrows (1B: left)
  };
  constexpr char32_t upper[128] = {
      // 80: accented Latin letters
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
      // 90: more letters and the currency signs (9B: cent)
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
      // A0: letters, ordinals, Spanish punctuation, fractions
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
      // B0: shades and box drawing
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
      // C0: box drawing
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
      // D0: box drawing and blocks
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
      // E0: Greek letters and mathematics
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
      // F0: mathematics, degree, small square (FE), no-break space (FF)
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
  };
  for (std::size_t i = 0; i < 32; ++i) glyphs[i] = controls[i];
  for (std::size_t i = 0x20; i < 0x7F; ++i) glyphs[i] = static_cast<char32_t>(i);
  glyphs[0x7F] = 0x2302;  // house
  for (std::size_t i = 0; i < 128; ++i) glyphs[0x80 + i] = upper[i];
  return glyphs;
}

constexpr std::array<char32_t, 256> kGlyphs = makeGlyphs();

// The upper half ordered by code point, for a binary search from a typed character.
struct TypedCharacter {
  char32_t codePoint;
  std::uint8_t byte;
};

constexpr std::array<TypedCharacter, 128> makeTypedCharacters() {
  std::array<TypedCharacter, 128> typed{};
  for (std::size_t i = 0; i < 128; ++i) {
    typed[i] = {kGlyphs[0x80 + i], static_cast<std::uint8_t>(0x80 + i)};
  }
  std::sort(typed.begin(), typed.end(), [](const TypedCharacter& a, const TypedCharacter& b) {
    return a.codePoint < b.codePoint;
  });
  return typed;
}

constexpr std::array<TypedCharacter, 128> kTypedCharacters = makeTypedCharacters();

constexpr bool glyphsOfUpperHalfDistinct() {
  for (std::size_t i = 1; i < kTypedCharacters.size(); ++i) {
    if (kTypedCharacters[i - 1].codePoint == kTypedCharacters[i].codePoint) return false;
  }
  return true;
}
static_assert(glyphsOfUpperHalfDistinct(), "each typed character must map back to one byte");

}  // namespace

char32_t glyphOf(std::uint8_t byte) { return kGlyphs[byte]; }

int encodeGlyph(std::uint8_t byte, char out[4]) {
  // Every glyph lies in the Basic Multilingual Plane: three bytes at most.
  const char32_t c = kGlyphs[byte];
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

int byteForTypedCharacter(char32_t codePoint) {
  const auto* found = std::lower_bound(
      kTypedCharacters.begin(), kTypedCharacters.end(), codePoint,
      [](const TypedCharacter& entry, char32_t wanted) { return entry.codePoint < wanted; });
  if (found == kTypedCharacters.end() || found->codePoint != codePoint) return -1;
  return found->byte;
}
