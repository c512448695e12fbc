/*
 * Feeds the decoder bytes as a terminal sends them and compares the PC key bytes that come out:
 * one byte for an ordinary key, 0 and a scan code for an extended one. A KeyDecoder carries the
 * state from call to call; decodeKeyByte takes one byte, decodeKeyPause reports that the Esc wait
 * ran out, and decodeKeyEnd that the input is over. Tests set its character set and the flags for
 * expected terminal answers directly, and assign {} to start afresh. Two queries tell whether held
 * bytes wait for an answer, and whether a byte would continue one.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/pc_keys.h"

namespace {

using Keys = std::vector<int>;

// Feeds bytes one call each, as a terminal read of any size is handed on, and gathers the
// key bytes. Each call starts with an empty `out`, as the console uses it.
class KeyDecoderTest : public ::testing::Test {
 protected:
  // An empty result means that the bytes were swallowed or are still held; pending() tells the two
  // apart.
  Keys feed(std::string_view bytes) {
    Keys keys;
    for (char c : bytes) {
      KeyBytes out{};
      decodeKeyByte(decoder_, static_cast<std::uint8_t>(c), out);
      collect(out, keys);
    }
    return keys;
  }

  // Stands for the Esc wait running out with no new byte. Held bytes may come out as a key, be
  // dropped, or stay held when they belong to the colour answer's string.
  Keys pause() {
    Keys keys;
    KeyBytes out{};
    decodeKeyPause(decoder_, out);
    collect(out, keys);
    return keys;
  }

  // True in the middle of a sequence, a string or a UTF-8 character, also when what is being read
  // will be swallowed in the end.
  bool pending() const { return keyDecoderPending(decoder_); }

  // Fresh for each test, since gtest builds the fixture anew, but carried from row to row inside a
  // test. Tables that do not reset it rely on the row before having left nothing pending.
  KeyDecoder decoder_{};

 private:
  // Returns void and fills a parameter because the ASSERT macros need a void function. A failed
  // one leaves only this function, and the test goes on with the keys gathered so far.
  static void collect(const KeyBytes& out, Keys& keys) {
    ASSERT_GE(out.count, 0);
    // Checked before the loop, so a wrong count cannot make it read past the array.
    ASSERT_LE(out.count, static_cast<int>(sizeof out.bytes));
    for (int i = 0; i < out.count; ++i) keys.push_back(out.bytes[i]);
  }
};

// Terminals send the same key in different forms, and all of them must meet in one scan code: Up
// is 0, 72 whether it comes as ESC [ A or as ESC O A.
TEST_F(KeyDecoderTest, EveryFormOfTheKeyTable) {
  static const struct {
    const char* label;
    std::string_view sequence;
    int scanCode;
  } cases[] = {
      {"Up CSI", "\x1b[A", 72},     {"Down CSI", "\x1b[B", 80},  {"Right CSI", "\x1b[C", 77},
      {"Left CSI", "\x1b[D", 75},   {"Up SS3", "\x1bOA", 72},    {"Down SS3", "\x1bOB", 80},
      {"Right SS3", "\x1bOC", 77},  {"Left SS3", "\x1bOD", 75},  {"Home CSI H", "\x1b[H", 71},
      {"Home SS3 H", "\x1bOH", 71}, {"Home 1~", "\x1b[1~", 71},  {"Home 7~", "\x1b[7~", 71},
      {"End CSI F", "\x1b[F", 79},  {"End SS3 F", "\x1bOF", 79}, {"End 4~", "\x1b[4~", 79},
      {"End 8~", "\x1b[8~", 79},    {"PgUp", "\x1b[5~", 73},     {"PgDn", "\x1b[6~", 81},
      {"Ins", "\x1b[2~", 82},       {"Del", "\x1b[3~", 83},      {"F1 SS3", "\x1bOP", 59},
      {"F2 SS3", "\x1bOQ", 60},     {"F3 SS3", "\x1bOR", 61},    {"F4 SS3", "\x1bOS", 62},
      {"F1 11~", "\x1b[11~", 59},   {"F2 12~", "\x1b[12~", 60},  {"F3 13~", "\x1b[13~", 61},
      {"F4 14~", "\x1b[14~", 62},   {"F1 Linux", "\x1b[[A", 59}, {"F2 Linux", "\x1b[[B", 60},
      {"F3 Linux", "\x1b[[C", 61},  {"F4 Linux", "\x1b[[D", 62}, {"F5 15~", "\x1b[15~", 63},
      {"F5 Linux", "\x1b[[E", 63},  {"F6", "\x1b[17~", 64},      {"F7", "\x1b[18~", 65},
      {"F8", "\x1b[19~", 66},       {"F9", "\x1b[20~", 67},      {"F10", "\x1b[21~", 68},
      {"F11", "\x1b[23~", 133},     {"F12", "\x1b[24~", 134},    {"Shift-Tab", "\x1b[Z", 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.sequence), (Keys{0, c.scanCode})) << c.label;
    // The final byte must end the sequence at once, without waiting for a pause, or the next row
    // would start in the middle of this one.
    EXPECT_FALSE(pending()) << c.label;
  }
}

TEST_F(KeyDecoderTest, ModifiedKeysGiveThePCScanCodes) {
  // The scan code for one key under each kind of modifier. Shift changes the function keys (F1
  // goes from 59 to 84) but leaves keys such as Home at their plain code, which is why those rows
  // repeat the first number.
  struct Codes {
    int plain;
    int shift;
    int ctrl;
    int alt;
  };
  // The modifier goes between `before` and `after`.
  static const struct {
    const char* label;
    std::string_view before;
    std::string_view after;
    Codes codes;
  } keys[] = {
      {"F1 SS3", "\x1bO", "P", {59, 84, 94, 104}},
      {"F1 CSI", "\x1b[1;", "P", {59, 84, 94, 104}},
      {"F1 11~", "\x1b[11;", "~", {59, 84, 94, 104}},
      {"F2 SS3", "\x1bO", "Q", {60, 85, 95, 105}},
      {"F2 CSI", "\x1b[1;", "Q", {60, 85, 95, 105}},
      {"F2 12~", "\x1b[12;", "~", {60, 85, 95, 105}},
      {"F3 SS3", "\x1bO", "R", {61, 86, 96, 106}},
      {"F3 CSI, no report owed", "\x1b[1;", "R", {61, 86, 96, 106}},
      {"F3 13~", "\x1b[13;", "~", {61, 86, 96, 106}},
      {"F4 SS3", "\x1bO", "S", {62, 87, 97, 107}},
      {"F4 CSI", "\x1b[1;", "S", {62, 87, 97, 107}},
      {"F4 14~", "\x1b[14;", "~", {62, 87, 97, 107}},
      {"F5", "\x1b[15;", "~", {63, 88, 98, 108}},
      {"F6", "\x1b[17;", "~", {64, 89, 99, 109}},
      {"F7", "\x1b[18;", "~", {65, 90, 100, 110}},
      {"F8", "\x1b[19;", "~", {66, 91, 101, 111}},
      {"F9", "\x1b[20;", "~", {67, 92, 102, 112}},
      {"F10", "\x1b[21;", "~", {68, 93, 103, 113}},
      {"F11", "\x1b[23;", "~", {133, 135, 137, 139}},
      {"F12", "\x1b[24;", "~", {134, 136, 138, 140}},
      {"Home CSI", "\x1b[1;", "H", {71, 71, 119, 151}},
      {"Home SS3", "\x1bO", "H", {71, 71, 119, 151}},
      {"Home 1~", "\x1b[1;", "~", {71, 71, 119, 151}},
      {"Home 7~", "\x1b[7;", "~", {71, 71, 119, 151}},
      {"Up CSI", "\x1b[1;", "A", {72, 72, 141, 152}},
      {"Up SS3", "\x1bO", "A", {72, 72, 141, 152}},
      {"PgUp", "\x1b[5;", "~", {73, 73, 132, 153}},
      {"Left CSI", "\x1b[1;", "D", {75, 75, 115, 155}},
      {"Left SS3", "\x1bO", "D", {75, 75, 115, 155}},
      {"Right CSI", "\x1b[1;", "C", {77, 77, 116, 157}},
      {"Right SS3", "\x1bO", "C", {77, 77, 116, 157}},
      {"End CSI", "\x1b[1;", "F", {79, 79, 117, 159}},
      {"End SS3", "\x1bO", "F", {79, 79, 117, 159}},
      {"End 4~", "\x1b[4;", "~", {79, 79, 117, 159}},
      {"End 8~", "\x1b[8;", "~", {79, 79, 117, 159}},
      {"Down CSI", "\x1b[1;", "B", {80, 80, 145, 160}},
      {"Down SS3", "\x1bO", "B", {80, 80, 145, 160}},
      {"PgDn", "\x1b[6;", "~", {81, 81, 118, 161}},
      {"Ins", "\x1b[2;", "~", {82, 82, 146, 162}},
      {"Del", "\x1b[3;", "~", {83, 83, 147, 163}},
      {"Shift-Tab", "\x1b[1;", "Z", {15, 15, 148, 165}},
  };
  // xterm's parameter is 1 + Shift 1, Alt 2, Ctrl 4, Meta 8; Alt (or Meta) wins over Ctrl,
  // Ctrl over Shift.
  static const struct {
    const char* label;
    // Kept as text, so that forms such as the leading zero in 05 reach the decoder as they are.
    std::string_view parameter;
    // A pointer to member picks the column, so one list of modifiers serves every key: for F1,
    // &Codes::ctrl selects 94.
    int Codes::*column;
  } modifiers[] = {
      {"none", "1", &Codes::plain},
      {"Shift", "2", &Codes::shift},
      {"Alt", "3", &Codes::alt},
      {"Shift+Alt", "4", &Codes::alt},
      {"Ctrl", "5", &Codes::ctrl},
      {"Ctrl+Shift", "6", &Codes::ctrl},
      {"Alt+Ctrl", "7", &Codes::alt},
      {"Shift+Alt+Ctrl", "8", &Codes::alt},
      {"Meta", "9", &Codes::alt},
      {"Meta+Shift", "10", &Codes::alt},
      {"Meta+Ctrl", "13", &Codes::alt},
      {"all four", "16", &Codes::alt},
      {"leading zero", "05", &Codes::ctrl},
  };
  for (const auto& key : keys) {
    for (const auto& modifier : modifiers) {
      // Example: ESC [ 1 ; then 5 then P is Ctrl-F1 and must give 0, 94.
      const std::string sequence =
          std::string(key.before) + std::string(modifier.parameter) + std::string(key.after);
      EXPECT_EQ(feed(sequence), (Keys{0, key.codes.*modifier.column}))
          << key.label << ", " << modifier.label;
      EXPECT_FALSE(pending()) << key.label << ", " << modifier.label;
    }
  }
}

// An omitted number counts as 1, so ESC [ ; 5 C reads like ESC [ 1 ; 5 C and gives Ctrl-Right,
// 116.
TEST_F(KeyDecoderTest, EmptyParametersStandForOne) {
  static const struct {
    const char* label;
    std::string_view sequence;
    int scanCode;
  } cases[] = {
      {"empty modifier", "\x1b[1;C", 77},
      {"empty first parameter before a modifier", "\x1b[;5C", 116},
      {"first parameter 1 without a modifier", "\x1b[1A", 72},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.sequence), (Keys{0, c.scanCode})) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

// Accepted modifiers run from 1 to 16. Anything else voids the whole sequence and does not fall
// back to the plain key. The big number is 2^32 + 5, which would pass for Ctrl if a 32-bit sum
// were left to wrap.
TEST_F(KeyDecoderTest, BadModifiersAreSwallowedWhole) {
  static const struct {
    const char* label;
    std::string sequence;  // owns the long run built below
  } cases[] = {
      {"modifier 0", "\x1b[1;0C"},
      {"modifier 17", "\x1b[1;17C"},
      {"modifier 0 on a tilde key", "\x1b[3;0~"},
      {"modifier past 16 on a tilde key", "\x1b[24;99~"},
      {"SS3 modifier 0", "\x1bO0P"},
      {"SS3 modifier 17", "\x1bO17P"},
      {"third parameter", "\x1b[1;5;2C"},
      {"third parameter on a tilde key", "\x1b[5;5;1~"},
      {"empty third parameter", "\x1b[1;2;R"},
      {"second parameter after SS3", "\x1bO1;5P"},
      {"modifier that would wrap a 32-bit value to 5", "\x1b[1;4294967301C"},
      {"a long modifier run", "\x1b[1;" + std::string(500, '5') + "C"},
      {"modifier on the Linux console form", "\x1b[[5A"},
  };
  for (const auto& c : cases) {
    // Nothing may leak: had the swallowing stopped early, the rest of the sequence would show up
    // here as typed characters.
    EXPECT_EQ(feed(c.sequence), Keys{}) << c.label;
    EXPECT_FALSE(pending()) << c.label;
    // The opposite check: had the swallowing gone on past the final byte, this x would be lost.
    EXPECT_EQ(feed("x"), Keys{'x'}) << c.label;
  }
}

// A 0 announces an extended key, so a bare NUL would make the reader take the next key for a scan
// code; Ctrl-@ therefore comes as the pair 0, 3. Its input needs an explicit length, because a
// string_view made from a literal alone stops at the first NUL.
TEST_F(KeyDecoderTest, OrdinaryBytes) {
  static const struct {
    const char* label;
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"letter", "a", {'a'}},
      {"Enter in raw mode", "\r", {13}},
      {"Backspace as DEL (the erase character)", "\x7f", {8}},
      {"Backspace as BS", "\x08", {8}},
      {"Tab", "\t", {9}},
      {"the introducers alone are plain keys", "O[", {'O', '['}},
      {"Ctrl-@ is NUL with scan code 3, never a bare 0", std::string_view("\0", 1), {0, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

// One ESC byte can be the Esc key or the start of a sequence, and only the silence after it
// decides. Until then it is held and no key is reported.
TEST_F(KeyDecoderTest, LoneEscWaitsForThePause) {
  EXPECT_EQ(feed("\x1b"), Keys{});
  EXPECT_TRUE(pending());
  EXPECT_EQ(pause(), Keys{27});
  EXPECT_FALSE(pending());
  // The Esc is over: what comes next is no sequence.
  EXPECT_EQ(feed("A"), Keys{'A'});
  // Nothing is held any more, so a second pause must not repeat the Esc.
  EXPECT_EQ(pause(), Keys{});
}

TEST_F(KeyDecoderTest, AltWithEveryTypingKey) {
  // Alt-key arrives as ESC and the key's byte; capital and small letters give the same code.
  static const struct {
    std::string_view keys;
    // Codes rise by one along a row of the keyboard, so key i has firstScanCode + i: e is third in
    // its row, 16 + 2 = 18.
    int firstScanCode;
  } rows[] = {
      {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890", 120}, {"-=", 130},
      {"[]", 26},         {";'`", 39},       {"\\", 43},      {",./", 51},
  };
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      const char small = row.keys[i];
      const int scanCode = row.firstScanCode + static_cast<int>(i);
      std::string forms(1, small);
      // Only letters get a second form here. The shifted symbols have no Alt code of their own and
      // are tested further down.
      if (small >= 'a' && small <= 'z') forms += static_cast<char>(small - 'a' + 'A');
      for (const char key : forms) {
        const std::string label = std::string("Alt-") + key;
        const Keys keys = feed(std::string{'\x1b', key});
        // Only the capital O is held, since ESC O opens the SS3 keys; ESC with a small o gives its
        // key at once.
        if (key == '[' || key == 'O' || key == ']') {
          // These start a sequence (or an OSC string) too: the key is known only when nothing
          // follows.
          EXPECT_EQ(keys, Keys{}) << label;
          // The pause turns the held introducer into its Alt key: ESC O becomes 0, 24 and ESC [
          // becomes 0, 26.
          EXPECT_EQ(pause(), (Keys{0, scanCode})) << label;
        } else {
          EXPECT_EQ(keys, (Keys{0, scanCode})) << label;
        }
        EXPECT_FALSE(pending()) << label;
      }
    }
  }
}

TEST_F(KeyDecoderTest, AltWithBackspaceEnterEscAndTab) {
  // Some literals are split because a hex escape takes all hex digits that follow: written in one
  // piece, the a after \x1b would become part of the number.
  static const struct {
    const char* label;
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"Alt-Backspace as DEL", "\x1b\x7f", {0, 14}},
      {"Alt-Backspace as BS", "\x1b\x08", {0, 14}},
      {"Alt-Enter as CR", "\x1b\r", {0, 28}},
      {"Alt-Enter as LF", "\x1b\n", {0, 28}},
      {"Alt-Esc", "\x1b\x1b", {0, 1}},
      {"Alt-Tab", "\x1b\t", {0, 165}},
      {"Alt-A, then Up",
       "\x1b"
       "a\x1b[A",
       {0, 30, 0, 72}},
      {"Alt-Esc, then Up", "\x1b\x1b\x1b[A", {0, 1, 0, 72}},
      {"Alt-Esc, then Alt-X",
       "\x1b\x1b\x1b"
       "x",
       {0, 1, 0, 45}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

TEST_F(KeyDecoderTest, AltWithAPrintableKeyWithoutAnAltCodeIsOneExtendedKey) {
  // Every printable ASCII byte that has no Alt scan code and starts no sequence: Alt with a
  // shifted symbol or space is never Esc and never the symbol.
  int printable = 0;
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    // These three start a sequence or a string, so they would be held and not give a key at once.
    if (byte == '[' || byte == 'O' || byte == ']') continue;
    // Bytes with an Alt code of their own belong to the test of the typing keys.
    if (altScanCode(static_cast<std::uint8_t>(byte)) != kNoScanCode) continue;
    decoder_ = {};
    const std::string input = {'\x1b', static_cast<char>(byte)};
    EXPECT_EQ(feed(input), (Keys{0, kAltOtherScanCode})) << "ESC " << static_cast<char>(byte);
    EXPECT_FALSE(pending()) << byte;
    ++printable;
  }
  // Guards against a filter that skips too much. Of 95 printable bytes, 62 are letters and digits
  // and 11 are symbols with an Alt code, which leaves 22.
  EXPECT_EQ(printable, 22);  // space ! " # $ % & ( ) * + : < > ? @ ^ _ { | } ~
  static const struct {
    // Decides how many bytes make one character: é is two bytes in UTF-8 but one in ISO-8859-1,
    // and either way Alt with it must give a single key.
    CharacterSet set;
    const char* label;
    std::string_view input;
  } characters[] = {
      {CharacterSet::utf8, "é", "\x1b\xc3\xa9"},
      {CharacterSet::utf8, "ü", "\x1b\xc3\xbc"},
      {CharacterSet::utf8, "€, which code page 437 lacks", "\x1b\xe2\x82\xac"},
      {CharacterSet::latin1, "é in ISO-8859-1", "\x1b\xe9"},
      {CharacterSet::ascii, "a byte above ASCII in the C locale", "\x1b\xe9"},
  };
  for (const auto& c : characters) {
    decoder_ = {};
    // Set after the reset, which would otherwise put the default character set back.
    decoder_.characterSet = c.set;
    EXPECT_EQ(feed(c.input), (Keys{0, kAltOtherScanCode})) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
  // Cut short by the Esc wait, or broken off, the character was never typed: Esc alone.
  decoder_ = {};
  EXPECT_EQ(feed("\x1b\xe2\x82"), Keys{});
  // The euro sign lacks its third byte when the wait ends, so the part is dropped and the Esc
  // before it comes out alone.
  EXPECT_EQ(pause(), Keys{27});
  // C3 asks for a continuation byte and y is none: the Esc goes out first, then y as an ordinary
  // key.
  EXPECT_EQ(feed("\x1b\xc3y"), (Keys{27, 'y'}));
}

// A control byte after ESC does not make an Alt key here: both are reported, Esc first. Bytes that
// cannot start a character are dropped, yet the Esc before them must survive. Enter, Tab,
// Backspace and a second ESC are the exceptions, tested above.
TEST_F(KeyDecoderTest, EscBeforeAControlByteStaysEscThenThatByte) {
  static const struct {
    const char* label;
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"Esc then a control byte", "\x1b\x01", {27, 1}},
      {"Esc then Ctrl-C", "\x1b\x03", {27, 3}},
      {"Esc then Ctrl-@", std::string_view("\x1b\0", 2), {27, 0, 3}},
      {"Esc then a byte never in UTF-8", "\x1b\xff", {27}},
      {"Esc then a stray continuation byte", "\x1b\xa9", {27}},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
  decoder_ = {};
  decoder_.characterSet = CharacterSet::latin1;
  // In ISO-8859-1, 9B is a whole character, but a control one, so it is dropped like the invalid
  // bytes above and does not become Alt with a character.
  EXPECT_EQ(feed("\x1b\x9b"), Keys{27}) << "a C1 control of ISO-8859-1";
}

TEST_F(KeyDecoderTest, EscAndTheFollowingKeyComeInOneCall) {
  // The console hands on every byte of one call before it reads again: the Esc must not be
  // held back while the key after it goes out.
  feed("\x1b");
  // A fresh buffer, so the count shows what this one call delivers: the Esc held since the call
  // before, and then the new key.
  KeyBytes out{};
  decodeKeyByte(decoder_, 1, out);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.bytes[0], 27);
  EXPECT_EQ(out.bytes[1], 1);
}

TEST_F(KeyDecoderTest, EscEscIsAltEscAndEndsTheWait) {
  EXPECT_EQ(feed("\x1b\x1b"), (Keys{0, 1}));
  EXPECT_FALSE(pending());
  // The third ESC must start a wait of its own. If the pair before it had left anything behind,
  // this one would complete a key instead.
  EXPECT_EQ(feed("\x1b"), Keys{});
  EXPECT_TRUE(pending());
  EXPECT_EQ(pause(), Keys{27});
}

// When the byte after ESC [ or ESC O cannot go on with a sequence, the introducer is taken for the
// Alt key it also stands for, and the new byte is decoded from the start. So ESC [ Enter gives 0,
// 26 for Alt-[ and then 13.
TEST_F(KeyDecoderTest, IntroducerCutShortIsAltKeyThenTheByte) {
  static const struct {
    const char* label;
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"ESC [ Enter", "\x1b[\r", {0, 26, 13}},
      {"ESC O Backspace", "\x1bO\x7f", {0, 24, 8}},
      {"ESC [ Tab", "\x1b[\t", {0, 26, 9}},
      {"ESC O e acute", "\x1bO\xc3\xa9", {0, 24, 0x82}},
      {"ESC [ Ctrl-@", std::string_view("\x1b[\0", 3), {0, 26, 0, 3}},
      {"ESC [ then Up", "\x1b[\x1b[A", {0, 26, 0, 72}},
      {"ESC O then Alt-Esc", "\x1bO\x1b\x1b", {0, 24, 0, 1}},
  };
  // A new ESC cuts an introducer short in the same way, but opens a sequence itself: ESC [ ESC [ A
  // is Alt-[ followed by Up.
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

TEST_F(KeyDecoderTest, IntroducerCutShortByEscLeavesThatEscWaiting) {
  // Alt-[ is certain as soon as the second ESC arrives and goes out at once, while that ESC is
  // still undecided and stays held.
  EXPECT_EQ(feed("\x1b[\x1b"), (Keys{0, 26}));
  EXPECT_TRUE(pending());
  EXPECT_EQ(pause(), Keys{27});
}

TEST_F(KeyDecoderTest, LongestOutputOfOneCallFits) {
  // Alt-[ cut short by Ctrl-@ completes two extended keys in one call.
  feed("\x1b[");
  KeyBytes out{};
  decodeKeyByte(decoder_, 0, out);
  // Both pairs must fit into one KeyBytes, so its array needs room for at least four bytes.
  ASSERT_EQ(out.count, 4);
  EXPECT_EQ(out.bytes[0], 0);
  EXPECT_EQ(out.bytes[1], 26);
  EXPECT_EQ(out.bytes[2], 0);
  EXPECT_EQ(out.bytes[3], 3);
}

// A read from the terminal may end anywhere, so the numbers gathered so far must outlast the call.
// Only the final byte brings out the key.
TEST_F(KeyDecoderTest, SequenceSplitOverCalls) {
  EXPECT_EQ(feed("\x1b"), Keys{});
  EXPECT_EQ(feed("[1"), Keys{});
  EXPECT_TRUE(pending());
  EXPECT_EQ(feed(";"), Keys{});
  EXPECT_EQ(feed("5"), Keys{});
  EXPECT_TRUE(pending());
  EXPECT_EQ(feed("C"), (Keys{0, 116}));  // Ctrl-Right
  EXPECT_FALSE(pending());
}

// Once anything has followed the introducer, the bytes can no longer be an Alt key, so a pause
// drops them without a trace, unlike a lone ESC or a bare ESC [.
TEST_F(KeyDecoderTest, PauseDropsAPartialSequence) {
  static const struct {
    const char* label;
    std::string_view partial;
  } cases[] = {
      {"ESC [ 1 ;", "\x1b[1;"},
      {"ESC [ [", "\x1b[["},
      {"ESC O with a modifier", "\x1bO5"},
      {"a position report cut short", "\x1b[12;4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.partial), Keys{}) << c.label;
    EXPECT_TRUE(pending()) << c.label;
    EXPECT_EQ(pause(), Keys{}) << c.label;
    EXPECT_FALSE(pending()) << c.label;
    // The rest, arriving late, is ordinary keys again.
    EXPECT_EQ(feed("A~"), (Keys{'A', '~'})) << c.label;
  }
}

// An unknown sequence must vanish up to and including its final byte; otherwise ESC [ 2 A would
// leave a stray A among the typed keys. In the Linux console form the byte after the second
// bracket already ends it, be it another bracket. The big number is 2^32 + 1.
TEST_F(KeyDecoderTest, UnknownSequencesAreSwallowedWhole) {
  static const struct {
    const char* label;
    std::string_view sequence;
  } cases[] = {
      {"cursor position report", "\x1b[12;40R"},
      {"letter key with a first parameter other than 1", "\x1b[2A"},
      {"unused tilde number between F5 and F6", "\x1b[16~"},
      {"tilde number past F12", "\x1b[99~"},
      {"tilde without a number", "\x1b[~"},
      {"unknown CSI letter", "\x1b[E"},
      {"unknown SS3 letter", "\x1bOX"},
      {"device attributes reply (private marker)", "\x1b[?1;2c"},
      {"SGR mouse report", "\x1b[<0;10;5M"},
      {"sub-parameter in the first parameter", "\x1b[1:5C"},
      {"intermediate byte", "\x1b[1 q"},
      {"Linux console form past F5", "\x1b[[F"},
      {"parameter in the Linux console form", "\x1b[[1A"},
      {"third bracket", "\x1b[[["},
      {"first parameter that would wrap a 32-bit value to 1 (Home)", "\x1b[4294967297~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.sequence), Keys{}) << c.label;
    EXPECT_FALSE(pending()) << c.label;
    // Shows that the swallowing ended exactly with the sequence and did not take the next key
    // along.
    EXPECT_EQ(feed("x"), Keys{'x'}) << c.label;
  }
}

TEST_F(KeyDecoderTest, NeverEndingParameterRunIsSwallowedUntilItsFinalByte) {
  // Far longer than any real parameter, to show that the length of a run neither ends the sequence
  // early nor turns its digits into keys.
  const std::string digits(100000, '1');
  EXPECT_EQ(feed("\x1b[" + digits), Keys{});
  EXPECT_TRUE(pending());
  // The final byte ends the sequence, but the number matches no key, so nothing comes out.
  EXPECT_EQ(feed("~"), Keys{});
  EXPECT_FALSE(pending());
  // A run of separators is a run of parameters: no key has more than two.
  EXPECT_EQ(feed("\x1b[" + std::string(100000, ';') + "A"), Keys{});
  EXPECT_EQ(feed("\x1b[1;" + std::string(100000, '5') + "C"), Keys{});
  EXPECT_FALSE(pending());
  // After all those runs a plain Up still works: no leftover number or count reaches the next
  // sequence.
  EXPECT_EQ(feed("\x1b[A"), (Keys{0, 72}));
}

// Here a parameter has already followed the introducer, so breaking off drops the sequence and
// gives no Alt key. Compare ESC [ Enter, which gives 0, 26, 13, with ESC [ 1 Enter, which gives
// only 13. The byte that broke it off is then decoded on its own.
TEST_F(KeyDecoderTest, ByteThatCannotStandInASequenceBreaksItOff) {
  static const struct {
    const char* label;
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"Enter inside", "\x1b[1\r", {13}},
      {"Backspace inside", "\x1b[2\x7f", {8}},
      {"new sequence inside", "\x1b[1\x1b[B", {0, 80}},
      {"Esc pressed after a garbled sequence", "\x1b[3\x1b\x01", {27, 1}},
      {"typed character inside", "\x1bO5\xc3\xa9", {0x82}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

// A typed character becomes its byte in the upper half of code page 437, or nothing. The smiley is
// the glyph of byte 1, but passing that byte on would look like a control key, so the character is
// ignored.
TEST_F(KeyDecoderTest, TypedUtf8Characters) {
  static const struct {
    const char* label;
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"e acute, 2 bytes", "\xc3\xa9", {0x82}},
      {"C cedilla, 2 bytes", "\xc3\x87", {0x80}},
      {"no-break space, 2 bytes", "\xc2\xa0", {0xFF}},
      {"light shade, 3 bytes", "\xe2\x96\x91", {0xB0}},
      {"black square, 3 bytes", "\xe2\x96\xa0", {0xFE}},
      {"between ASCII",
       "a\xc3\xbc"
       "b",
       {'a', 0x81, 'b'}},
      {"euro sign: no byte, ignored",
       "\xe2\x82\xac"
       "z",
       {'z'}},
      {"smiley: a control's glyph, ignored",
       "\xe2\x98\xba"
       "z",
       {'z'}},
      {"emoji, 4 bytes: ignored",
       "\xf0\x9f\x98\x80"
       "z",
       {'z'}},
      {"C1 control U+009B: ignored",
       "\xc2\x9b"
       "z",
       {'z'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

// Each row ends in a valid key, which must come through whatever stood before it. C1 81 would give
// A and E0 83 A9 would give é if overlong forms were let in; ED A0 80 stands for U+D800 and F4 90
// 80 80 for U+110000, neither of them a character. A byte that breaks a character off is not lost
// with it but starts anew, as C3 does after E2 96.
TEST_F(KeyDecoderTest, InvalidUtf8IsIgnoredAndTheDecoderResynchronises) {
  static const struct {
    const char* label;
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"stray continuation byte", "\xa9z", {'z'}},
      {"overlong A", "\xc1\x81z", {'z'}},
      {"overlong e acute in 3 bytes", "\xe0\x83\xa9z", {'z'}},
      {"surrogate", "\xed\xa0\x80z", {'z'}},
      {"past U+10FFFF", "\xf4\x90\x80\x80z", {'z'}},
      {"byte never in UTF-8", "\xffz", {'z'}},
      {"lead byte cut short by ASCII", "\xc3z", {'z'}},
      {"3-byte lead cut short by a new character", "\xe2\x96\xc3\xa9", {0x82}},
      {"lead byte cut short by Esc", "\xc3\x1b[A", {0, 72}},
      {"extra continuation after a character", "\xc3\xa9\xa9z", {0x82, 'z'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

TEST_F(KeyDecoderTest, Utf8CharacterSplitOverCalls) {
  EXPECT_EQ(feed("\xe2"), Keys{});
  // A half character counts as pending as well, so the caller knows that a pause still has
  // something to clear.
  EXPECT_TRUE(pending());
  EXPECT_EQ(feed("\x96"), Keys{});
  // E2 96 88 is U+2588, the full block, which is byte DB.
  EXPECT_EQ(feed("\x88"), Keys{0xDB});
  EXPECT_FALSE(pending());
}

TEST_F(KeyDecoderTest, PauseDropsAPartialUtf8Character) {
  EXPECT_EQ(feed("\xe2\x96"), Keys{});
  // Without an Esc before it there is no key to fall back on, so the half character disappears.
  EXPECT_EQ(pause(), Keys{});
  EXPECT_FALSE(pending());
  // The late continuation byte is stray now.
  EXPECT_EQ(feed("\x91z"), Keys{'z'});
}

// ESC [ 1 ; 5 R is both a cursor report and Ctrl-F3, and the bytes alone cannot tell which. The
// positionReportOwed flag decides: while it is set, the sequence fills in the row and column and
// gives no key.
TEST_F(KeyDecoderTest, PositionReportIsTakenWhileOwed) {
  static const struct {
    const char* label;
    std::string_view sequence;
    int row;
    int column;
  } cases[] = {
      {"middle of the window", "\x1b[12;40R", 12, 40},
      {"row 1, the form of Ctrl-F3", "\x1b[1;5R", 1, 5},
      {"row 1, column 2, the form of Shift-F3", "\x1b[1;2R", 1, 2},
      {"leading zeros", "\x1b[025;080R", 25, 80},
      {"numbers past any modifier", "\x1b[300;9999R", 300, 9999},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    // Set after the reset, since {} clears it.
    decoder_.positionReportOwed = true;
    EXPECT_EQ(feed(c.sequence), Keys{}) << c.label;
    EXPECT_TRUE(decoder_.positionReportSeen) << c.label;
    EXPECT_EQ(decoder_.reportedRow, c.row) << c.label;
    EXPECT_EQ(decoder_.reportedColumn, c.column) << c.label;
    // Taking the report settles the debt, so a later sequence of the same form is judged afresh.
    EXPECT_FALSE(decoder_.positionReportOwed) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

// With the flags at their defaults the same form falls under the ordinary rules: a first number of
// 1 makes it F3 with a modifier, and any other makes it an unknown sequence.
TEST_F(KeyDecoderTest, PositionReportFormIsAKeyOrNothingWhenNoneIsOwed) {
  static const struct {
    const char* label;
    std::string_view sequence;
    Keys keys;
  } cases[] = {
      {"row 1: Ctrl-F3", "\x1b[1;5R", {0, 96}},
      {"row 1: Shift-F3", "\x1b[1;2R", {0, 86}},
      {"another row: no key", "\x1b[12;40R", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.sequence), c.keys) << c.label;
    EXPECT_FALSE(decoder_.positionReportSeen) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

// A report needs ESC [, two numbers that are both written out, and a final R. An empty row counts
// as 1 for a key but not for a report, so ESC [ ; 5 R stays Ctrl-F3. A column of 9999 is accepted
// in the test above, while 99999 is not.
TEST_F(KeyDecoderTest, WhileAReportIsOwedOtherSequencesKeepTheirMeaning) {
  static const struct {
    const char* label;
    std::string_view sequence;
    Keys keys;
  } cases[] = {
      {"Up", "\x1b[A", {0, 72}},
      {"Ctrl-F3 after SS3, never a report", "\x1bO5R", {0, 96}},
      {"F3 without parameters", "\x1b[R", {0, 61}},
      {"one parameter", "\x1b[1R", {0, 61}},
      {"empty row", "\x1b[;5R", {0, 96}},
      {"three parameters", "\x1b[12;40;1R", {}},
      {"private marker", "\x1b[?12;40R", {}},
      {"a number too long for any window", "\x1b[12;99999R", {}},
      {"other final byte", "\x1b[12;40H", {}},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    decoder_.positionReportOwed = true;
    EXPECT_EQ(feed(c.sequence), c.keys) << c.label;
    EXPECT_FALSE(decoder_.positionReportSeen) << c.label;
    // The report is still to come, so none of these sequences may use up the debt.
    EXPECT_TRUE(decoder_.positionReportOwed) << c.label;
  }
}

TEST_F(KeyDecoderTest, PositionReportSplitOverCallsAmongTypedKeys) {
  decoder_.positionReportOwed = true;
  // The typed a goes out at once, although the same input ends in the middle of the report.
  EXPECT_EQ(feed("a\x1b[2"), Keys{'a'});
  EXPECT_TRUE(pending());
  EXPECT_EQ(feed("4;8"), Keys{});
  EXPECT_EQ(feed("0"), Keys{});
  // All digits are in, but without the R the report is not complete and must not be announced.
  EXPECT_FALSE(decoder_.positionReportSeen);
  EXPECT_EQ(feed("Rb"), Keys{'b'});
  EXPECT_TRUE(decoder_.positionReportSeen);
  EXPECT_EQ(decoder_.reportedRow, 24);
  EXPECT_EQ(decoder_.reportedColumn, 80);
  // Taken once: the same form later is the key again.
  EXPECT_EQ(feed("\x1b[1;5R"), (Keys{0, 96}));
  // The key must not overwrite the row and column taken earlier.
  EXPECT_EQ(decoder_.reportedRow, 24);
}

// A string opens with ESC ] and ends with BEL or with ST, which is ESC and a backslash. All
// between them is swallowed, even bytes that are keys elsewhere, such as DEL or a UTF-8 character.
TEST_F(KeyDecoderTest, AnOscStringIsNeverAKey) {
  // Whether or not an answer is expected: only the terminal sends OSC strings.
  static const struct {
    const char* label;
    std::string_view bytes;
    Keys keys;
  } cases[] = {
      {"ended by ST, keys around it", "a\x1b]11;rgb:ffff/ffff/ffff\x1b\\b", {'a', 'b'}},
      {"ended by BEL", "\x1b]11;rgb:0/0/0\ax", {'x'}},
      {"doubled", "\x1b]11;rgb:0/0/0\a\x1b]11;rgb:0/0/0\x1b\\z", {'z'}},
      // Every byte up to the terminator, whatever it is.
      {"a form not asked for", "\x1b]11;rgba:ffff/ffff/ffff/8000 \x7f\xc3\xa9\a", {}},
      {"another OSC, cut short", "\x1b]x", {}},
      // An ESC without ST ends the string and starts a sequence of its own.
      {"not ended by ST, Up after it", "\x1b]11;rgb:f/f/f\x1b[Ay", {0, 72, 'y'}},
  };
  for (const bool expected : {false, true}) {
    for (const auto& c : cases) {
      // Needed here because one row ends inside a string, which would swallow the row after it.
      // For the same reason pending() is not checked.
      decoder_ = {};
      decoder_.answersExpected = expected;
      EXPECT_EQ(feed(c.bytes), c.keys) << c.label << (expected ? ", expected" : "");
    }
  }
}

TEST_F(KeyDecoderTest, AColourBeforeOrAfterTheReportIsTakenOutAndTheReportStillLands) {
  static const struct {
    const char* label;
    std::string_view bytes;
  } cases[] = {
      {"colour, then report", "\x1b]11;rgb:0/0/0\x1b\\\x1b[7;3R"},
      {"report, then colour", "\x1b[7;3R\x1b]11;rgb:0/0/0\x1b\\"},
      {"colour ended by the report's ESC", "\x1b]11;rgb:0/0/0\x1b[7;3R"},
      {"report twice", "\x1b[7;3R\x1b[7;3R"},
      {"a bare ESC ] before the report", "\x1b]\x1b[7;3R"},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    // The two flags do different work: this one covers the whole time in which answers may arrive,
    // including a second copy of the report, while positionReportOwed covers the one report that
    // is to be stored.
    decoder_.answersExpected = true;
    decoder_.positionReportOwed = true;
    // One byte a call, and with keys typed around the answers. Appended, not joined with +:
    // GCC 12 at -O3 warns of an overlap that cannot happen in "a" + std::string(...).
    std::string bytes = "a";
    bytes += c.bytes;
    bytes += 'b';
    // Only the keys typed before and after may come out. In the row with the doubled report the
    // second copy would otherwise be a candidate for a key.
    EXPECT_EQ(feed(bytes), (Keys{'a', 'b'})) << c.label;
    EXPECT_TRUE(decoder_.positionReportSeen) << c.label;
    EXPECT_EQ(decoder_.reportedRow, 7) << c.label;
    EXPECT_EQ(decoder_.reportedColumn, 3) << c.label;
  }
}

TEST_F(KeyDecoderTest, AnswersSplitAtEveryByteAreStillNoKeys) {
  // Wherever a read ends, what the decoder holds waits for the answers' deadline, not for the
  // Esc wait, so no pause comes between the pieces. Once the report has come nothing more is
  // owed (a terminal answers in order, the report last): what follows it waits the Esc delay,
  // the colour answer's string once its `ESC ] 1 1 ;` has come whole.
  const std::string reportFirst = "\x1b[24;80R\x1b]11;rgb:0/0/0\a";
  const std::string answers[] = {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[24;80R", reportFirst};
  for (const std::string& both : answers) {
    // Runs from 1 to one short of the end, so that neither piece is empty.
    for (std::size_t at = 1; at < both.size(); ++at) {
      decoder_ = {};
      decoder_.answersExpected = true;
      decoder_.positionReportOwed = true;
      EXPECT_EQ(feed(both.substr(0, at)), Keys{}) << at;
      // The report takes 8 bytes. At a cut of 8 nothing is held; from 9 to 12 the start of the
      // colour answer is held without its semicolon; at 13 the start is whole and waits for its
      // end again.
      const bool afterTheReport = both == reportFirst && at >= 9 && at < 13;
      // True when nothing is held or when what is held waits for an answer. It must be false just
      // for the four cuts worked out above.
      EXPECT_EQ(!pending() || keyDecoderAwaitsAnswer(decoder_), !afterTheReport) << at;
      // An a typed straight after the last answer must be the only key, which shows that the
      // second piece was joined to the first.
      EXPECT_EQ(feed(both.substr(at) + "a"), Keys{'a'}) << at;
      EXPECT_TRUE(decoder_.positionReportSeen) << at;
      EXPECT_EQ(decoder_.reportedRow, 24) << at;
    }
  }
}

TEST_F(KeyDecoderTest, AStringPastItsLengthIsGivenUpAndTheBytesAfterItAreKeys) {
  // The bytes after `]` up to the bound belong to it; the next one gives it up, and is dropped.
  const std::string tooLong = "\x1b]" + std::string(kLongestOscString, '0') + "yz\r";
  // The zeros fill the bound exactly, y is the one byte too many and is dropped with the string,
  // and z and Enter are keys again.
  EXPECT_EQ(feed(tooLong), (Keys{'z', 13}));
  EXPECT_FALSE(pending());
  // While an answer is expected only its end (or its deadline) ends it.
  decoder_.answersExpected = true;
  // Now y, z and the first Enter all still belong to the string. The BEL ends it, and only the
  // Enter after that is a key.
  EXPECT_EQ(feed(tooLong + "\a\r"), Keys{13});
}

// None of these strings has reached the full start of a colour answer, so a pause ends them all.
// In the first row 27 follows a 0 and is the scan code of Alt-]; in the last it stands alone and
// is the Esc key.
TEST_F(KeyDecoderTest, APauseInsideAnOscString) {
  static const struct {
    const char* label;
    bool expected;
    std::string_view before;  // then the Esc wait runs out
    Keys atPause;
  } cases[] = {
      {"bare ESC ], nothing expected: Alt-]", false, "\x1b]", {0, 27}},
      {"bare ESC ], an answer expected: its start, dropped", true, "\x1b]", {}},
      {"a string cut short", false, "\x1b]12;rg", {}},
      {"a string cut short, expected", true, "\x1b]12;rg", {}},
      {"the colour's start cut short", false, "\x1b]11", {}},
      // Esc typed in the middle of a string ends it and is the Esc key.
      {"Esc inside it", false, "\x1b]1\x1b", {27}},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    decoder_.answersExpected = c.expected;
    // Both flags go together here, as while the question to the terminal is still open.
    decoder_.positionReportOwed = c.expected;
    EXPECT_EQ(feed(c.before), Keys{}) << c.label;
    EXPECT_TRUE(pending()) << c.label;
    // A string without the colour answer's full start counts as an answer only while one is
    // expected.
    EXPECT_EQ(keyDecoderAwaitsAnswer(decoder_), c.expected) << c.label;
    EXPECT_EQ(pause(), c.atPause) << c.label;
    EXPECT_FALSE(pending()) << c.label;
    // Nothing freezes: what comes after it is keys again.
    EXPECT_EQ(feed("b:0\x1b[A"), (Keys{'b', ':', '0', 0, 72})) << c.label;
  }
}

TEST_F(KeyDecoderTest, TheColourAnswersStringOutlastsEveryPause) {
  // `ESC ] 1 1 ;` together, as a terminal sends it: its string is taken until its end, however
  // long its pieces are apart, also when no answer is expected any more (a slow link).
  static const struct {
    const char* label;
    std::string_view first;  // then the Esc wait runs out, more than once
    std::string_view rest;
    Keys keys;  // of the rest
  } cases[] = {
      {"ended by ST", "\x1b]11;", "rgb:ff/ff/ff\x1b\\x", {'x'}},
      {"ended by BEL", "\x1b]11;rgb:f", "f/ff/ff\ax", {'x'}},
      {"split inside ST", "\x1b]11;rgb:ff/ff/ff\x1b", "\\x", {'x'}},
      {"an ESC that is no ST ends it", "\x1b]11;rgb", "\x1b[Ax", {0, 72, 'x'}},
  };
  for (const bool expected : {false, true}) {
    for (const auto& c : cases) {
      decoder_ = {};
      decoder_.answersExpected = expected;
      EXPECT_EQ(feed(c.first), Keys{}) << c.label;
      EXPECT_TRUE(keyDecoderAwaitsAnswer(decoder_)) << c.label;
      // The pause is asked for twice, so that neither the first nor a repeated one ends the
      // string. In the row split inside ST even the held ESC must not turn into the Esc key.
      EXPECT_EQ(pause(), Keys{}) << c.label;
      EXPECT_EQ(pause(), Keys{}) << c.label;
      EXPECT_TRUE(pending()) << c.label;
      // The first piece is still known after both pauses: its string goes on to its end, and just
      // the keys after that come out.
      EXPECT_EQ(feed(c.rest), c.keys) << c.label;
      EXPECT_FALSE(pending()) << c.label;
    }
  }
  // Past its bound, while no answer is expected, it is given up (the byte past it dropped) and
  // what follows is keys again.
  decoder_ = {};
  // The bound counts from the byte after the bracket, so 11; uses up three of it and the f bytes
  // fill the rest. Then y is one too many and z is a key.
  EXPECT_EQ(feed("\x1b]11;" + std::string(kLongestOscString - 3, 'f') + "yz"), (Keys{'z'}));
  // The end of the input ends it.
  decoder_ = {};
  feed("\x1b]11;rgb");
  KeyBytes out{};
  // Unlike a pause, the end of the input must clear even this string, since no terminator can come
  // any more. No key is made from it.
  decodeKeyEnd(decoder_, out);
  EXPECT_EQ(out.count, 0);
  EXPECT_FALSE(pending());
  EXPECT_FALSE(keyDecoderAwaitsAnswer(decoder_));
}

TEST_F(KeyDecoderTest, WhileAnswersAreExpectedAReportIsNeverAKey) {
  // An unasked report on row 1 has the form of F3 with a modifier; within the second after the
  // question it is a copy of the answer, dropped, and only later F3 again.
  static const struct {
    const char* label;
    std::string_view sequence;
    Keys outside;  // when no answer is expected
  } cases[] = {
      {"row 1, column 3: Alt-F3", "\x1b[1;3R", {0, 106}},
      {"row 1, column 2: Shift-F3", "\x1b[1;2R", {0, 86}},
      {"row 2", "\x1b[2;5R", {}},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    decoder_.answersExpected = true;
    // positionReportOwed is left unset, so the sequence is recognised by its form alone and
    // dropped without being stored.
    EXPECT_EQ(feed(c.sequence), Keys{}) << c.label;
    EXPECT_FALSE(decoder_.positionReportSeen) << c.label;  // none was owed
    // Only the flag changes, with no reset, to show that the same bytes turn back into a key as
    // soon as it is cleared.
    decoder_.answersExpected = false;
    EXPECT_EQ(feed(c.sequence), c.outside) << c.label;
  }
  // Only sequences of the report's form: keys keep their meaning meanwhile.
  decoder_ = {};
  decoder_.answersExpected = true;
  // Ctrl-Up has two numbers but another final byte, and F3 as ESC O R has no numbers, so neither
  // looks like a report.
  EXPECT_EQ(feed("\x1b[1;5A\x1bOR"), (Keys{0, 141, 0, 61}));
}

// Tells apart two kinds of waiting: bytes that may be the start of an answer wait for the answers'
// deadline, others for the short Esc wait. Half a UTF-8 character can only have been typed, so it
// does not hold out for an answer.
TEST_F(KeyDecoderTest, WhileAnswersAreExpectedWhatCouldStartOneWaitsForItsDeadline) {
  static const struct {
    const char* label;
    std::string_view bytes;
    bool awaits;
  } cases[] = {
      {"a lone ESC while the report is owed", "\x1b", true},
      {"ESC [", "\x1b[", true},
      {"half a report", "\x1b[12;", true},
      {"an OSC string", "\x1b]11", true},
      {"half a typed character", "\xc3", false},
      {"nothing", "", false},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    decoder_.answersExpected = true;
    decoder_.positionReportOwed = true;
    feed(c.bytes);
    EXPECT_EQ(keyDecoderAwaitsAnswer(decoder_), c.awaits) << c.label;
    // The bytes are still held and the report is still owed, yet clearing this flag alone must end
    // the long wait.
    decoder_.answersExpected = false;
    EXPECT_FALSE(keyDecoderAwaitsAnswer(decoder_)) << c.label;
  }
  // Once the report has come nothing more is owed: a lone ESC, or ESC [, waits only the Esc
  // delay (a copy of the report that still comes is dropped all the same).
  decoder_ = {};
  decoder_.answersExpected = true;
  feed("\x1b");
  EXPECT_FALSE(keyDecoderAwaitsAnswer(decoder_));
  feed("[");
  EXPECT_FALSE(keyDecoderAwaitsAnswer(decoder_));
  // Outside this time the sequence would be Shift-F3, 0, 86. The short wait for its start does not
  // change that it is dropped as a copy of the report.
  EXPECT_EQ(feed("1;2R"), Keys{});
}

// An answer is either an OSC string or digits, one semicolon, digits and R after ESC [. A byte
// that fits neither at its place must have been typed, as with the A of an arrow key or an R that
// comes after a single number.
TEST_F(KeyDecoderTest, OnlyBytesThatContinueAnAnswerAreAnswersAfterAPause) {
  static const struct {
    const char* label;
    std::string_view held;
    std::string_view next;
    bool continues;
  } cases[] = {
      {"ESC, then [", "\x1b", "[", true},
      {"ESC, then ]", "\x1b", "]", true},
      {"ESC, then n", "\x1b", "n", false},
      {"ESC, then Enter", "\x1b", "\r", false},
      {"ESC, then O", "\x1b", "O", false},
      {"ESC [, then a digit", "\x1b[", "2", true},
      {"ESC [, then A", "\x1b[", "A", false},
      {"ESC [ 12, then ;", "\x1b[12", ";", true},
      {"ESC [ 12 ; 3, then R", "\x1b[12;3", "R", true},
      {"ESC [ 12 ; 3, then a second ;", "\x1b[12;3", ";", false},
      {"ESC [ 12, then R", "\x1b[12", "R", false},
      {"ESC [ 12 ; 3, then ~", "\x1b[12;3", "~", false},
      {"ESC [ [, then A", "\x1b[[", "A", false},
      {"ESC O, then R", "\x1bO", "R", false},
      {"an OSC string, then anything", "\x1b]11;rgb", "y", true},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    decoder_.answersExpected = true;
    decoder_.positionReportOwed = true;
    feed(c.held);
    // Only asks about the byte and does not feed it; the decoder holds just the bytes in held.
    EXPECT_EQ(keyDecoderContinuesAnswer(decoder_, static_cast<std::uint8_t>(c.next[0])),
              c.continues)
        << c.label;
  }
}

// In ISO-8859-1 one byte is one character with the same number in Unicode, so E9 is é and gives
// 82, and A0 gives FF. In the ASCII set bytes above 7F stand for nothing and are dropped. Escape
// sequences are pure ASCII and work the same in both.
TEST_F(KeyDecoderTest, TypedBytesOfAnEightBitLocale) {
  static const struct {
    CharacterSet set;
    const char* label;
    std::string_view typed;
    Keys keys;
  } cases[] = {
      {CharacterSet::latin1,
       "é Ä, C1 ignored, no-break space",
       "\xe9\xc4\x9b\xa0"
       "A",
       {0x82, 0x8E, 0xFF, 'A'}},
      // Bytes of UTF-8 are two characters there: Ã and ©, neither in code page 437.
      {CharacterSet::latin1, "UTF-8 é", "\xc3\xa9", {}},
      {CharacterSet::latin1, "Esc before é: Alt with it", "\x1b\xe9", {0, kAltOtherScanCode}},
      {CharacterSet::latin1, "keys keep their sequences", "\x1b[A\x7f\r", {0, 72, 8, 13}},
      {CharacterSet::ascii,
       "nothing above ASCII",
       "\xe9\xc3\xa9\x9b"
       "A",
       {'A'}},
  };
  for (const auto& c : cases) {
    decoder_ = {};
    decoder_.characterSet = c.set;
    EXPECT_EQ(feed(c.typed), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

TEST_F(KeyDecoderTest, KeyThatDoesNotFitIsNotSplitFromItsScanCode) {
  KeyBytes out{};
  // Leaves room for one byte, while Up needs two.
  out.count = static_cast<int>(sizeof out.bytes) - 1;
  for (char c : std::string_view("\x1b[A")) {
    decodeKeyByte(decoder_, static_cast<std::uint8_t>(c), out);
  }
  // The count has not moved: the key is dropped whole. A 0 stored alone would make the reader take
  // the next key for its scan code.
  EXPECT_EQ(out.count, static_cast<int>(sizeof out.bytes) - 1);
  // The decoder has still finished the sequence, so the lost key does not disturb the bytes after
  // it.
  EXPECT_FALSE(pending());
}

}  // namespace
