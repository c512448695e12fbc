#include "platform/terminal/utf8_to_cp437.h"

#include <cstdint>

#include "platform/terminal/cp437.h"

namespace {

// The byte whose glyph is `codePoint`, controls' symbols included (U+263A is byte 1); -1 when
// there is none. Byte 0, drawn as a blank, is never chosen: a blank is byte 32.
int byteForGlyph(char32_t codePoint) {
  if (const int upper = byteForTypedCharacter(codePoint); upper >= 0) return upper;
  for (int byte = 1; byte < 0x80; ++byte) {
    if (glyphOf(static_cast<std::uint8_t>(byte)) == codePoint) return byte;
  }
  return -1;
}

}  // namespace

int decodeUtf8Character(std::string_view text, char32_t& codePoint) {
  if (text.empty()) return 0;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  int length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < static_cast<std::size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
      codePoint > 0x10FFFF) {
    return 0;
  }
  return length;
}

std::string cp437FromUtf8(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    char32_t codePoint = 0;
    const int length =
        static_cast<std::uint8_t>(text[0]) < 0x80 ? 0 : decodeUtf8Character(text, codePoint);
    if (length == 0) {
      shown.push_back(text[0]);
      text.remove_prefix(1);
      continue;
    }
    const int byte = byteForGlyph(codePoint);
    shown.push_back(byte >= 0 ? static_cast<char>(byte) : '?');
    text.remove_prefix(static_cast<std::size_t>(length));
  }
  return shown;
}
