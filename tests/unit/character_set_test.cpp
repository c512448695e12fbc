// Code page 437 glyphs in the terminal's character set, the set a locale names, and typed bytes
// of an 8-bit set.
#include "terminal/character_set.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/cp437.h"

namespace {

std::string encoded(CharacterSet set, std::uint8_t byte) {
  char out[4];
  const int length = encodeGlyphIn(set, byte, out);
  return std::string(out, static_cast<std::size_t>(length));
}

TEST(CharacterSetTest, NamesOfTheSets) {
  static const struct {
    const char* name;
    CharacterSet set;
  } cases[] = {
      {"UTF-8", CharacterSet::utf8},
      {"utf8", CharacterSet::utf8},
      {"Utf_8", CharacterSet::utf8},
      {"ISO-8859-1", CharacterSet::latin1},  // as nl_langinfo gives it
      {"iso88591", CharacterSet::latin1},    // as locale names carry it
      {"ISO8859-1", CharacterSet::latin1},
      {"ISO_8859-1:1987", CharacterSet::latin1},
      {"LATIN1", CharacterSet::latin1},
      {"l1", CharacterSet::latin1},
      {"CP819", CharacterSet::latin1},
      {"ANSI_X3.4-1968", CharacterSet::ascii},  // the C locale
      {"ISO-8859-15", CharacterSet::ascii},     // other 8-bit sets: ASCII alone
      {"KOI8-R", CharacterSet::ascii},
      {"CP1252", CharacterSet::ascii},
      {"ISO-8859-11", CharacterSet::ascii},
      {"", CharacterSet::ascii},
  };
  for (const auto& c : cases) EXPECT_EQ(characterSetNamed(c.name), c.set) << c.name;
}

TEST(CharacterSetTest, TheLocaleNamedWhenItIsNotInstalled) {
  static const struct {
    const char* label;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    CharacterSet set;
  } cases[] = {
      {"LANG", nullptr, nullptr, "de_DE.ISO-8859-1", CharacterSet::latin1},
      {"a modifier after the codeset", nullptr, nullptr, "de_DE.ISO-8859-1@euro",
       CharacterSet::latin1},
      {"LC_CTYPE before LANG", nullptr, "en_US.UTF-8", "de_DE.ISO-8859-1", CharacterSet::utf8},
      {"LC_ALL before both", "C", "en_US.UTF-8", "en_US.UTF-8", CharacterSet::ascii},
      {"an empty one counts as not set", "", "", "fr_FR.utf8", CharacterSet::utf8},
      {"a codeset alone, as macOS sets LC_CTYPE", nullptr, "UTF-8", nullptr, CharacterSet::utf8},
      {"no codeset in the name", nullptr, nullptr, "de_DE", CharacterSet::ascii},
      {"nothing set", nullptr, nullptr, nullptr, CharacterSet::ascii},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(characterSetOfLocaleNamed(c.lcAll, c.lcCtype, c.lang), c.set) << c.label;
  }
}

TEST(CharacterSetTest, AnEightBitSetGetsEveryGlyphItHasAndAStandInForTheRest) {
  for (const CharacterSet set : {CharacterSet::latin1, CharacterSet::ascii}) {
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t glyph = glyphOf(static_cast<std::uint8_t>(byte));
      const std::string out = encoded(set, static_cast<std::uint8_t>(byte));
      ASSERT_EQ(out.size(), 1u) << byte;
      const auto sent = static_cast<unsigned char>(out[0]);
      // Never a control: not C0, not DEL, not C1 (0x9B would be CSI).
      EXPECT_TRUE(sent >= 0x20 && sent != 0x7F && (sent < 0x80 || sent >= 0xA0)) << byte;
      const bool setHasIt = (glyph >= 0x20 && glyph < 0x7F) ||
                            (set == CharacterSet::latin1 && glyph >= 0xA0 && glyph <= 0xFF);
      if (setHasIt) {
        EXPECT_EQ(sent, glyph) << "byte " << byte;
      } else {
        EXPECT_NE(std::string_view("-|+#? ").find(out[0]), std::string_view::npos) << byte;
      }
    }
  }
}

TEST(CharacterSetTest, StandInsSpotChecks) {
  static const struct {
    std::uint8_t byte;
    const char* latin1;
    const char* ascii;
  } cases[] = {
      {0x82, "\xE9", "?"},  // é
      {0x9B, "\xA2", "?"},  // ¢, whose UTF-8 form ends in 0x9B
      {0x14, "\xB6", "?"},  // ¶ among the control glyphs
      {0xFF, "\xA0", " "},  // no-break space
      {0xF8, "\xB0", "?"},  // degree
      {0xC4, "-", "-"},     // the rule line
      {0xCD, "-", "-"},     // double line
      {0xB3, "|", "|"},     // vertical line
      {0xBA, "|", "|"},     // double vertical line
      {0xDA, "+", "+"},     // corner
      {0xBE, "+", "+"},     // ╛
      {0xC5, "+", "+"},     // crossing
      {0xFE, "#", "#"},     // the status mark
      {0xB0, "#", "#"},     // shade
      {0xDB, "#", "#"},     // full block
      {0x01, "?", "?"},     // face
      {0xE0, "?", "?"},     // alpha
      {0x00, " ", " "},     // shown as a blank
      {'A', "A", "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoded(CharacterSet::latin1, c.byte), c.latin1) << int{c.byte};
    EXPECT_EQ(encoded(CharacterSet::ascii, c.byte), c.ascii) << int{c.byte};
  }
  char out[4];
  EXPECT_EQ(encodeGlyphIn(CharacterSet::utf8, 0xC4, out), 3);  // as it always was
  EXPECT_EQ(std::string(out, 3), "\u2500");
}

TEST(CharacterSetTest, TypedBytesOfAnEightBitSet) {
  static const struct {
    std::uint8_t typed;
    int latin1;
  } cases[] = {
      {0xE9, 0x82},  // é
      {0xC4, 0x8E},  // Ä
      {0xFC, 0x81},  // ü
      {0xDF, 0xE1},  // ß
      {0xA0, 0xFF},  // no-break space
      {0xB0, 0xF8},  // degree
      {0xA7, -1},    // § is a control glyph there: typed characters take only the upper half
      {0xC3, -1},    // Ã: none
      {0x9B, -1},    // C1 control
      {0x80, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typedByteIn(CharacterSet::latin1, c.typed), c.latin1) << int{c.typed};
    EXPECT_EQ(typedByteIn(CharacterSet::ascii, c.typed), -1) << int{c.typed};
  }
  // Each one the way back of what is sent.
  for (int byte = 0x80; byte < 256; ++byte) {
    const int typed = typedByteIn(CharacterSet::latin1, static_cast<std::uint8_t>(byte));
    if (typed < 0) continue;
    EXPECT_EQ(encoded(CharacterSet::latin1, static_cast<std::uint8_t>(typed)),
              std::string(1, static_cast<char>(byte)));
  }
}

}  // namespace
