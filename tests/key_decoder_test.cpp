/*
 * Checks, byte by byte, how terminal input becomes DOS-style key bytes: a plain key gives one
 * byte, an extended key gives 0 and then its scan code, and a typed UTF-8 character gives its code
 * page 437 byte. feed() and pause() drive one decoder that lives as long as the test, so whatever
 * a call leaves unfinished is carried into the next. A pause turns a lone Esc into 27 and drops
 * other unfinished input. Table tests run their cases on the same decoder, so they also check that
 * nothing is pending after each case.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using Keys = std::vector<int>;

// Feeds bytes one call each, as a terminal read of any size is handed on, and gathers the
// key bytes. Each call starts with an empty `out`, as the console uses it.
class KeyDecoderTest : public ::testing::Test {
 protected:
  // The result joins the output of all the bytes, so a test sees the order of the keys but not
  // which byte released them.
  Keys feed(std::string_view bytes) {
    Keys keys;
    for (char c : bytes) {
      KeyBytes out{};
      // The cast gives 195 for \xc3 also where char is signed.
      decodeKeyByte(decoder_, static_cast<std::uint8_t>(c), out);
      collect(out, keys);
    }
    return keys;
  }

  // Stands for the silence after a read: no byte arrives, so the decoder must settle what it
  // holds. After a lone Esc this gives {27}; with nothing held it gives an empty list.
  Keys pause() {
    Keys keys;
    KeyBytes out{};
    decodeKeyPause(decoder_, out);
    collect(out, keys);
    return keys;
  }

  // True after an Esc, inside an unfinished sequence and inside a partial UTF-8 character.
  bool pending() const { return keyDecoderPending(decoder_); }

  // Not reset between feed() calls or table rows; GoogleTest builds a new fixture, and so a fresh
  // decoder, for each TEST_F.
  KeyDecoder decoder_{};

 private:
  // The ASSERT_ macros return without a value, which needs a void function; hence the keys go out
  // through the reference. The bounds are checked first, so that a bad count stops here before the
  // loop reads outside the array.
  static void collect(const KeyBytes& out, Keys& keys) {
    ASSERT_GE(out.count, 0);
    ASSERT_LE(out.count, static_cast<int>(sizeof out.bytes));
    for (int i = 0; i < out.count; ++i) keys.push_back(out.bytes[i]);
  }
};

// Different spellings of one key must meet in one scan code: Home comes as CSI H, SS3 H, 1~ and
// 7~, and each gives {0, 71}.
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
    // The parentheses keep the comma inside the braces from splitting the macro argument.
    EXPECT_EQ(feed(c.sequence), (Keys{0, c.scanCode})) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

// The modifier is read past and not reported: 1;5C gives {0, 77}, just as a plain ESC [ C does. In
// the tilde form the first number is the key, so 5;5~ is PgUp with Ctrl and still gives 73.
TEST_F(KeyDecoderTest, ModifiersGiveThePlainKey) {
  static const struct {
    const char* label;
    std::string sequence;  // owns the long run built below
    int scanCode;
  } cases[] = {
      {"Ctrl-Right", "\x1b[1;5C", 77},
      {"Shift-Up", "\x1b[1;2A", 72},
      {"Alt-Home", "\x1b[1;3H", 71},
      {"Ctrl-PgUp", "\x1b[5;5~", 73},
      {"Shift-Del", "\x1b[3;2~", 83},
      {"Shift-F1, CSI form", "\x1b[1;2P", 59},
      {"Shift-F3, not a cursor report", "\x1b[1;2R", 61},
      {"Ctrl-F5", "\x1b[15;5~", 63},
      {"Ctrl-Alt-Shift-F12", "\x1b[24;8~", 134},
      {"modifier in SS3 (older xterm)", "\x1bO5C", 77},
      {"a long modifier run", "\x1b[1;" + std::string(500, '5') + "C", 77},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.sequence), (Keys{0, c.scanCode})) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

TEST_F(KeyDecoderTest, OrdinaryBytes) {
  static const struct {
    const char* label;
    // A string_view made from a plain literal ends at the first NUL, so the Ctrl-@ case states its
    // length of 1; otherwise it would feed nothing.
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

TEST_F(KeyDecoderTest, LoneEscWaitsForThePause) {
  EXPECT_EQ(feed("\x1b"), Keys{});
  EXPECT_TRUE(pending());
  // Only the lack of a further byte tells the Esc key from the start of a sequence, so the 27
  // comes from the pause and not from the byte.
  EXPECT_EQ(pause(), Keys{27});
  EXPECT_FALSE(pending());
  // The Esc is over: what comes next is no sequence.
  EXPECT_EQ(feed("A"), Keys{'A'});
  // With nothing held, a pause must not invent a key.
  EXPECT_EQ(pause(), Keys{});
}

// In ESC ESC [ A the first Esc is released as 27 once the second arrives, and the second opens the
// Up sequence, which gives 0 and 72.
TEST_F(KeyDecoderTest, EscBeforeAByteThatStartsNoSequence) {
  static const struct {
    const char* label;
    // A literal is split after \x1b where a hex digit follows, since \x1ba would be read as one
    // escape with three digits.
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"Esc then a letter",
       "\x1b"
       "a",
       {27, 'a'}},
      {"Esc then Enter", "\x1b\r", {27, 13}},
      {"Esc then Backspace", "\x1b\x7f", {27, 8}},
      {"Esc then e acute", "\x1b\xc3\xa9", {27, 0x82}},
      {"Esc Esc, then Up", "\x1b\x1b[A", {27, 0, 72}},
      {"Esc Esc Esc, then a letter",
       "\x1b\x1b\x1b"
       "x",
       {27, 27, 27, 'x'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

TEST_F(KeyDecoderTest, EscAndTheFollowingKeyComeInOneCall) {
  // The console hands on every byte of one call before it reads again: the Esc must not be
  // held back while the key after it goes out.
  feed("\x1b");
  // A buffer for the second byte alone shows that this one call releases both keys.
  KeyBytes out{};
  decodeKeyByte(decoder_, 'q', out);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.bytes[0], 27);
  EXPECT_EQ(out.bytes[1], 'q');
}

TEST_F(KeyDecoderTest, SecondEscStartsAnew) {
  // One 27 comes out for two Esc bytes: the second is still held, as it may open a sequence, until
  // the pause releases it.
  EXPECT_EQ(feed("\x1b\x1b"), Keys{27});
  EXPECT_TRUE(pending());
  EXPECT_EQ(pause(), Keys{27});
}

TEST_F(KeyDecoderTest, SequenceSplitOverCalls) {
  EXPECT_EQ(feed("\x1b"), Keys{});
  // A cut may fall inside the parameters: the 1, the semicolon and the 5 arrive in three calls
  // without a key, and only the C completes Right.
  EXPECT_EQ(feed("[1"), Keys{});
  EXPECT_TRUE(pending());
  EXPECT_EQ(feed(";"), Keys{});
  EXPECT_EQ(feed("5"), Keys{});
  EXPECT_TRUE(pending());
  EXPECT_EQ(feed("C"), (Keys{0, 77}));
  EXPECT_FALSE(pending());
}

TEST_F(KeyDecoderTest, PauseDropsAPartialSequence) {
  static const struct {
    const char* label;
    std::string_view partial;
  } cases[] = {
      {"ESC [", "\x1b["},
      {"ESC O", "\x1bO"},
      {"ESC [ 1 ;", "\x1b[1;"},
      {"ESC [ [", "\x1b[["},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.partial), Keys{}) << c.label;
    EXPECT_TRUE(pending()) << c.label;
    // Unlike a lone Esc, a sequence that has begun gives no 27 on the pause.
    EXPECT_EQ(pause(), Keys{}) << c.label;
    EXPECT_FALSE(pending()) << c.label;
    // The rest, arriving late, is ordinary keys again.
    EXPECT_EQ(feed("A~"), (Keys{'A', '~'})) << c.label;
  }
}

// The final byte ends a sequence even when no key belongs to it, so its characters do not show up
// as typed text.
TEST_F(KeyDecoderTest, UnknownSequencesAreSwallowedWhole) {
  static const struct {
    const char* label;
    // 4294967297 is 2^32 + 1, so a number kept modulo 2^32 would become 1 and wrongly give Home.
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
    // If the decoder still stood inside the sequence, it would take this x for a part of it.
    EXPECT_EQ(feed("x"), Keys{'x'}) << c.label;
  }
}

TEST_F(KeyDecoderTest, NeverEndingParameterRunIsSwallowedUntilItsFinalByte) {
  // The number has far more digits than a built-in integer can hold, and the tilde after it must
  // match no key.
  const std::string digits(100000, '1');
  EXPECT_EQ(feed("\x1b[" + digits), Keys{});
  EXPECT_TRUE(pending());
  EXPECT_EQ(feed("~"), Keys{});
  EXPECT_FALSE(pending());
  // Empty parameters count as the default, so the A still means Up however many semicolons stand
  // before it.
  EXPECT_EQ(feed("\x1b[" + std::string(100000, ';') + "A"), (Keys{0, 72}));
  // A short sequence straight after shows that the long runs leave no trace.
  EXPECT_EQ(feed("\x1b[A"), (Keys{0, 72}));
}

// The unfinished sequence gives nothing, and the byte that broke it is handled afresh: in ESC [ 1
// ESC [ B the second Esc opens a sequence of its own, which gives Down.
TEST_F(KeyDecoderTest, ByteThatCannotStandInASequenceBreaksItOff) {
  static const struct {
    const char* label;
    std::string_view input;
    Keys keys;
  } cases[] = {
      {"Enter inside", "\x1b[1\r", {13}},
      {"Backspace inside", "\x1b[\x7f", {8}},
      {"new sequence inside", "\x1b[1\x1b[B", {0, 80}},
      {"Esc pressed after a garbled sequence",
       "\x1b[3\x1b"
       "a",
       {27, 'a'}},
      {"typed character inside", "\x1bO\xc3\xa9", {0x82}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

// Having a place in code page 437 is not enough: the smiley is byte 1 there, which as a key would
// be Ctrl-A, so it gives nothing.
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

// The overlong forms would give real characters if their length went unchecked: C1 81 works out to
// 65, the letter A, and E0 83 A9 to 233, e acute.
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
  // A byte that cuts a character short is not lost with it: E2 96 is dropped, but C3 starts a new
  // character, which A9 completes to 0x82.
  for (const auto& c : cases) {
    EXPECT_EQ(feed(c.input), c.keys) << c.label;
    EXPECT_FALSE(pending()) << c.label;
  }
}

TEST_F(KeyDecoderTest, Utf8CharacterSplitOverCalls) {
  EXPECT_EQ(feed("\xe2"), Keys{});
  EXPECT_TRUE(pending());
  EXPECT_EQ(feed("\x96"), Keys{});
  // E2 96 88 is U+2588, the full block, which is 0xDB in code page 437.
  EXPECT_EQ(feed("\x88"), Keys{0xDB});
  EXPECT_FALSE(pending());
}

TEST_F(KeyDecoderTest, PauseDropsAPartialUtf8Character) {
  EXPECT_EQ(feed("\xe2\x96"), Keys{});
  EXPECT_EQ(pause(), Keys{});
  EXPECT_FALSE(pending());
  // The late continuation byte is stray now.
  EXPECT_EQ(feed("\x91z"), Keys{'z'});
}

TEST_F(KeyDecoderTest, KeyThatDoesNotFitIsNotSplitFromItsScanCode) {
  KeyBytes out{};
  // One free byte is left, but Up needs two, 0 and 72. Neither may be stored: after a 0 alone, a
  // reader would take the next key for a scan code.
  out.count = static_cast<int>(sizeof out.bytes) - 1;
  // feed() empties the buffer for each byte, so here the bytes go to the decoder directly.
  for (char c : std::string_view("\x1b[A")) {
    decodeKeyByte(decoder_, static_cast<std::uint8_t>(c), out);
  }
  EXPECT_EQ(out.count, static_cast<int>(sizeof out.bytes) - 1);
  // The key is dropped and not kept for a later call.
  EXPECT_FALSE(pending());
}

}  // namespace
