// Code page 437 glyphs in the terminal's character set. In a terminal that follows an 8-bit
// locale the bytes of a UTF-8 glyph are characters of their own, and those of 0x80..0x9F are
// C1 controls: 0x9B is CSI there, so the last byte of "╛" (E2 95 9B) followed by "2J" erases
// the screen. An 8-bit set therefore gets one byte per glyph, never one of 0x80..0x9F.
#include "terminal/character_set.h"

#include <cstddef>
#include <string>

#include "terminal/cp437.h"
#include "terminal/utf8_to_cp437.h"

namespace {

// 0x80..0x9F are the C1 controls of ISO-8859-1; its characters start here.
constexpr std::uint8_t kFirstLatin1Graphic = 0xA0;

// The name in small letters, separators left out.
std::string fold(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == '.' || c == ':' || c == ' ') continue;
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded;
}

// A stand-in of printable ASCII for a glyph that the set lacks.
char standIn(char32_t glyph) {
  switch (glyph) {
    case 0x2500:  // ─
    case 0x2550:  // ═
      return '-';
    case 0x2502:  // │
    case 0x2551:  // ║
      return '|';
    case 0x00A0:  // no-break space
      return ' ';
    default:
      break;
  }
  if (glyph >= 0x2500 && glyph <= 0x257F) return '+';  // corners, tees and crossings
  if (glyph >= 0x2580 && glyph <= 0x25A0) return '#';  // blocks, shades, the small square
  return '?';
}

}  // namespace

CharacterSet characterSetNamed(std::string_view codeset) {
  const std::string name = fold(codeset);
  if (name == "utf8") return CharacterSet::utf8;
  for (const std::string_view latin1 : {"iso88591", "iso885911987", "latin1", "l1", "isoir100",
                                        "cp819", "ibm819", "csisolatin1", "88591"}) {
    if (name == latin1) return CharacterSet::latin1;
  }
  return CharacterSet::ascii;
}

std::string_view codesetOfLocaleName(std::string_view name) {
  name = name.substr(0, name.find('@'));
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

CharacterSet characterSetOfLocaleNamed(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* name : {lcAll, lcCtype, lang}) {
    if (name != nullptr && *name != '\0') return characterSetNamed(codesetOfLocaleName(name));
  }
  return CharacterSet::ascii;
}

int encodeGlyphIn(CharacterSet set, std::uint8_t byte, char out[4]) {
  if (set == CharacterSet::utf8) return encodeGlyph(byte, out);
  const char32_t glyph = glyphOf(byte);
  if (glyph >= 0x20 && glyph < 0x7F) {
    out[0] = static_cast<char>(glyph);
  } else if (set == CharacterSet::latin1 && glyph >= kFirstLatin1Graphic && glyph <= 0xFF) {
    out[0] = static_cast<char>(glyph);
  } else {
    out[0] = standIn(glyph);
  }
  return 1;
}

int typedByteIn(CharacterSet set, std::uint8_t byte) {
  if (set != CharacterSet::latin1 || byte < kFirstLatin1Graphic) return -1;
  return byteForTypedCharacter(byte);
}

std::string cp437FromTextIn(CharacterSet set, std::string_view text) {
  if (set != CharacterSet::latin1) return cp437FromUtf8(text);
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const int typed = byte < 0x80 ? byte : typedByteIn(set, byte);
    shown.push_back(typed >= 0 ? static_cast<char>(typed) : '?');
  }
  return shown;
}
