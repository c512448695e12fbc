// Keys from a file or a pipe are a keyboard's: the same bytes typed at a terminal give the same
// keys, in each character set a locale may have; only a script's NUL and line ends are its own.
#include "terminal/piped_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.h"

namespace {

using Keys = std::vector<int>;

// Runs byte strings through decodePipedByte and, where the two should agree, through the
// terminal's decodeKeyByte, and compares the keys. Both helpers start a fresh decoder per call and
// feed it one byte at a time, since a character, a NUL pair or a CR LF may span several bytes.
// NULs and line ends have tests of their own that use the piped side alone.
Keys piped(CharacterSet set, std::string_view bytes, bool end = false) {
  PipedKeys keys = {};
  keys.characterSet = set;
  Keys got;
  for (const char c : bytes) {
    KeyBytes out = {};
    decodePipedByte(keys, static_cast<std::uint8_t>(c), out);
    for (int i = 0; i < out.count; ++i) got.push_back(out.bytes[i]);
  }
  // This call is given no KeyBytes, so ending the input cannot add a key to got.
  if (end) endPipedKeys(keys);
  return got;
}

Keys typed(CharacterSet set, std::string_view bytes) {
  KeyDecoder decoder = {};
  decoder.characterSet = set;
  Keys got;
  for (const char c : bytes) {
    KeyBytes out = {};
    decodeKeyByte(decoder, static_cast<std::uint8_t>(c), out);
    for (int i = 0; i < out.count; ++i) got.push_back(out.bytes[i]);
  }
  return got;
}

TEST(PipedKeysTest, BytesFromAPipeAreTheKeysTheSameBytesTypedAre) {
  static const struct {
    CharacterSet set;
    const char* label;
    // A view made from a literal stops at the first NUL, so rows holding one belong in the next
    // test. Some literals are split because a hex escape takes in any hex digit after it: \xff
    // followed by c would be read as one number.
    std::string_view bytes;
    Keys keys;
  } cases[] = {
      {CharacterSet::utf8, "UTF-8: é is one key, 0x82", "n\xc3\xa9", {'n', 0x82}},
      {CharacterSet::utf8, "UTF-8: ü and the no-break space", "\xc3\xbc\xc2\xa0", {0x81, 0xFF}},
      {CharacterSet::utf8,
       "UTF-8: € is no byte of code page 437",
       "a\xe2\x82\xac"
       "b",
       {'a', 'b'}},
      {CharacterSet::utf8,
       "UTF-8: bytes that are no UTF-8",
       "\x82\xff"
       "c",
       {'c'}},
      {CharacterSet::utf8,
       "UTF-8: a character broken off",
       "\xc3"
       "d",
       {'d'}},
      {CharacterSet::utf8,
       "Backspace as DEL and as BS",
       "AB\x7f\x08"
       "C",
       {'A', 'B', 8, 8, 'C'}},
      {CharacterSet::latin1, "ISO-8859-1: é is 0x82", "\xe9", {0x82}},
      {CharacterSet::latin1, "ISO-8859-1: UTF-8 é is two refused characters", "\xc3\xa9", {}},
      {CharacterSet::latin1,
       "ISO-8859-1: a C1 control",
       "\x9b"
       "e",
       {'e'}},
      {CharacterSet::ascii,
       "C: nothing above ASCII",
       "\xe9\xc3\xa9"
       "f",
       {'f'}},
      {CharacterSet::ascii, "C: Backspace", "g\x7f", {'g', 8}},
      {CharacterSet::utf8, "Esc and control bytes as they stand", "\x1b\x01\x03", {27, 1, 3}},
  };
  // Each row goes through both decoders against the same expected keys, so a change to only one of
  // them shows up here.
  for (const auto& c : cases) {
    EXPECT_EQ(piped(c.set, c.bytes), c.keys) << c.label;
    EXPECT_EQ(typed(c.set, c.bytes), c.keys) << c.label << ", typed at a terminal";
  }
}

TEST(PipedKeysTest, ANulAndTheByteAfterItAreOneExtendedKey) {
  static const struct {
    const char* label;
    // The length is passed explicitly because the string would otherwise end at its first NUL.
    std::string bytes;
    Keys keys;
  } cases[] = {
      {"a scan code", std::string("\0H", 2), {0, 'H'}},
      {"a scan code that is a line end, DEL or a UTF-8 byte",
       std::string("\0\n\0\x7f\0\xc3", 6),
       {0, 10, 0, 0x7F, 0, 0xC3}},
      {"a character under way is broken off", std::string("\xc3\0H", 3), {0, 'H'}},
  };
  for (const auto& c : cases) {
    // The byte after a NUL is taken as it stands, so the character set must not change the result.
    // The lone 0xC3 in the last row gives no key in any of the three sets.
    for (const CharacterSet set : {CharacterSet::utf8, CharacterSet::latin1, CharacterSet::ascii}) {
      EXPECT_EQ(piped(set, c.bytes), c.keys) << c.label;
    }
  }
  EXPECT_EQ(piped(CharacterSet::utf8, std::string("a\0", 2), true), Keys{'a'})
      << "a NUL at the end is dropped";
}

TEST(PipedKeysTest, LineEndsAreOneEnterEach) {
  // After c come CR, CR LF and LF, which make three Enters: the LF joins only the CR directly
  // before it.
  EXPECT_EQ(piped(CharacterSet::utf8, "a\nb\r\nc\r\r\n\n"),
            (Keys{'a', 13, 'b', 13, 'c', 13, 13, 13}));
  // A character between CR and LF: the LF is an Enter of its own.
  EXPECT_EQ(piped(CharacterSet::utf8, "\r\xc3\xa9\n"), (Keys{13, 0x82, 13}));
}

}  // namespace
