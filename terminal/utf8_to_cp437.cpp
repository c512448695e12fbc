#include "terminal/utf8_to_cp437.h"

#include <cstddef>
#include <cstdint>

#include "terminal/cp437.h"
#include "terminal/utf8_decoder.h"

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
  Utf8Decoder decoder = {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    // An ASCII byte alone is no character of 2 to 4 bytes.
    if (i == 0 && byte < 0x80) return 0;
    switch (decodeUtf8Byte(decoder, byte, codePoint)) {
      case Utf8Step::pending:
        continue;
      case Utf8Step::character:
        return static_cast<int>(i + 1);
      case Utf8Step::malformed:
      case Utf8Step::brokenOff:
        return 0;
    }
  }
  return 0;  // the text ends inside the character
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
