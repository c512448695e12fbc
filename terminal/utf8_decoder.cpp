/*
 * Builds a character across calls: the lead byte sets how many continuation bytes are due, each
 * adds six bits, and the finished value is checked before it is handed out.
 */
#include "terminal/utf8_decoder.h"

namespace {

void start(Utf8Decoder& d, char32_t bits, int remaining) {
  d.codePoint = bits;
  d.remaining = remaining;
  d.length = remaining + 1;
}

}  // namespace

Utf8Step decodeUtf8Byte(Utf8Decoder& d, std::uint8_t byte, char32_t& character) {
  if (d.remaining > 0) {
    if ((byte & 0xC0) != 0x80) {
      d = {};
      return Utf8Step::brokenOff;
    }
    d.codePoint = (d.codePoint << 6) | (byte & 0x3F);
    if (--d.remaining > 0) return Utf8Step::pending;
    const char32_t c = d.codePoint;
    const int length = d.length;
    d = {};
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The length picks the smallest value allowed: E0 80 AF gives 0x2F in three bytes, below
    // 0x800, so it is malformed.
    if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      return Utf8Step::malformed;
    }
    character = c;
    return Utf8Step::character;
  }
  if (byte < 0x80) {
    character = byte;
    return Utf8Step::character;
  }
  // 0xC0 and 0xC1 could only begin overlong forms.
  if (byte >= 0xC2 && byte <= 0xDF) {
    start(d, byte & 0x1F, 1);
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    start(d, byte & 0x0F, 2);
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    start(d, byte & 0x07, 3);
  } else {
    return Utf8Step::malformed;
  }
  return Utf8Step::pending;
}
