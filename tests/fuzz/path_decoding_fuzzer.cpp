// Feeds arbitrary bytes through the decoding of a path as typed (cp437FromTextIn) in each
// character set, against a decoder of its own, and traps on any byte that does not show what
// was typed.
//
// Data layout: the first byte, modulo 3, picks the character set of the path (UTF-8,
// ISO-8859-1, ASCII); the rest is the path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/character_set.h"
#include "terminal/cp437.h"

namespace {

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// The length of the well-formed UTF-8 character at the start of `text` (2 to 4 bytes), with its
// code point; 0 when there is none there. Written from the standard's table of well-formed
// byte sequences, not from the program's decoder.
int wellFormed(std::string_view text, char32_t& codePoint) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto trailing = [&](std::size_t i, std::uint8_t low, std::uint8_t high) {
    return i < text.size() && at(i) >= low && at(i) <= high;
  };
  const std::uint8_t lead = at(0);
  int length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = trailing(1, 0x80, 0xBF) ? 2 : 0;
  } else if (lead == 0xE0) {
    length = trailing(1, 0xA0, 0xBF) && trailing(2, 0x80, 0xBF) ? 3 : 0;
  } else if (lead == 0xED) {
    length = trailing(1, 0x80, 0x9F) && trailing(2, 0x80, 0xBF) ? 3 : 0;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    length = trailing(1, 0x80, 0xBF) && trailing(2, 0x80, 0xBF) ? 3 : 0;
  } else if (lead == 0xF0) {
    length = trailing(1, 0x90, 0xBF) && trailing(2, 0x80, 0xBF) && trailing(3, 0x80, 0xBF) ? 4 : 0;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    length = trailing(1, 0x80, 0xBF) && trailing(2, 0x80, 0xBF) && trailing(3, 0x80, 0xBF) ? 4 : 0;
  } else if (lead == 0xF4) {
    length = trailing(1, 0x80, 0x8F) && trailing(2, 0x80, 0xBF) && trailing(3, 0x80, 0xBF) ? 4 : 0;
  }
  if (length == 0) return 0;
  constexpr std::uint8_t kLeadBits[5] = {0, 0, 0x1F, 0x0F, 0x07};
  codePoint = lead & kLeadBits[length];
  for (int i = 1; i < length; ++i) codePoint = (codePoint << 6) | (at(i) & 0x3F);
  return length;
}

// UTF-8 (and ASCII, which reads paths the same way): one byte per character, an ASCII byte and
// a byte that starts no character as they stand, a character as the byte whose glyph it is, or
// '?' when code page 437 has none.
void checkUtf8(std::string_view path, const std::string& shown) {
  std::size_t next = 0;
  while (!path.empty()) {
    check(next < shown.size());
    const auto byte = static_cast<std::uint8_t>(shown[next++]);
    char32_t codePoint = 0;
    const int length = static_cast<std::uint8_t>(path[0]) < 0x80 ? 0 : wellFormed(path, codePoint);
    if (length == 0) {
      check(byte == static_cast<std::uint8_t>(path[0]));
      path.remove_prefix(1);
      continue;
    }
    // The glyph drawn is the character typed; '?' only for one that code page 437 lacks (or
    // for '?' itself, which is ASCII and never gets here).
    check(byte != '?' ? byte != 0 && glyphOf(byte) == codePoint
                      : byteForTypedCharacter(codePoint) < 0);
    path.remove_prefix(static_cast<std::size_t>(length));
  }
  check(next == shown.size());
}

// ISO-8859-1: one byte per byte; ASCII as it stands, a character of the upper half as the byte
// whose glyph it is, or '?'.
void checkLatin1(std::string_view path, const std::string& shown) {
  check(shown.size() == path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto typed = static_cast<std::uint8_t>(path[i]);
    const auto byte = static_cast<std::uint8_t>(shown[i]);
    if (typed < 0x80) {
      check(byte == typed);
    } else if (byte != '?') {
      // A Latin-1 byte is its own code point; C1 controls (0x80..0x9F) are no characters.
      check(typed >= 0xA0 && glyphOf(byte) == typed);
    } else {
      check(typed < 0xA0 || byteForTypedCharacter(typed) < 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr CharacterSet kSets[] = {CharacterSet::utf8, CharacterSet::latin1,
                                           CharacterSet::ascii};
  const CharacterSet set = kSets[data[0] % 3];
  const std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string shown = cp437FromTextIn(set, path);
  if (set == CharacterSet::latin1) {
    checkLatin1(path, shown);
  } else {
    checkUtf8(path, shown);
  }
  return 0;
}
