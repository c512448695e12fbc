// The bytes a key input has read from a terminal: the answers to the start's questions taken
// out of the keys around them, a late colour only when it came whole, the room for the next
// read made without losing what is not decoded yet.
#include "terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Feeds bytes into a TerminalInput as a read would and follows them out again. Bytes wait in raw
// between rawStart and rawEnd; from there an answer is either cut out whole, by takeStartAnswers
// or takeLateBackgroundAnswer, or goes byte by byte through decodeOne with the keys. expectAnswers
// opens the window for answers up to a deadline, and endStartWait settles which of them are still
// owed. Those owed flags decide whether a later answer is recognised, so the tests check them
// along with the bytes left over.
const std::string kLight = "\x1b]11;rgb:ffff/ffff/ffff\x1b\\";
// A cursor position report gives the row first: row 7, column 3.
const std::string kReport = "\x1b[7;3R";

void put(TerminalInput& input, std::string_view bytes) {
  // Room is made before rawEnd is read, because makeRoom may move the waiting bytes to the front
  // and change both indexes.
  const int room = makeRoom(input);
  // Stops the copy from running past raw; the assertion leaves just this helper, and the calling
  // test goes on.
  ASSERT_GE(room, static_cast<int>(bytes.size()));
  std::memcpy(input.raw + input.rawEnd, bytes.data(), bytes.size());
  input.rawEnd += static_cast<int>(bytes.size());
}

std::string left(const TerminalInput& input) {
  return std::string(reinterpret_cast<const char*>(input.raw) + input.rawStart,
                     static_cast<std::size_t>(input.rawEnd - input.rawStart));
}

TEST(TerminalInputTest, TheStartsAnswersLeaveTheKeysAroundThem) {
  static const struct {
    const char* label;
    std::string bytes;
    bool askColor;
    bool reported;
    TerminalBackground background;
    std::string keys;  // what stays to be decoded
    bool colorOwed;    // once the wait is over
  } cases[] = {
      {"colour, then report", "a" + kLight + kReport + "b", true, true, TerminalBackground::light,
       "ab", false},
      {"report, then colour", "a" + kReport + kLight + "b", true, true, TerminalBackground::light,
       "ab", false},
      {"no colour asked: its answer stays", kLight + kReport, false, true,
       TerminalBackground::unknown, kLight, false},
      {"no report yet", "a" + kLight, true, false, TerminalBackground::light, "a", false},
      {"report, no colour yet", "a" + kReport, true, true, TerminalBackground::unknown, "a", true},
  };
  for (const auto& c : cases) {
    TerminalInput input = {};
    expectAnswers(input, 1000);
    put(input, c.bytes);
    TerminalBackground background = TerminalBackground::unknown;
    bool colorTaken = false;
    PositionReport report = {};
    // A null background means that no colour was asked: a colour answer then stays among the keys,
    // while the report behind it is still taken out.
    EXPECT_EQ(takeStartAnswers(input, c.askColor ? &background : nullptr, colorTaken, report),
              c.reported)
        << c.label;
    int row = 0;
    int column = 0;
    // Ending the wait turns what did not come into debts: a missing report stays owed, and a
    // colour is owed if it was asked for and not taken.
    EXPECT_EQ(endStartWait(input, c.askColor, colorTaken, report, row, column), c.reported)
        << c.label;
    if (c.reported) {
      EXPECT_EQ(row, 7) << c.label;
      EXPECT_EQ(column, 3) << c.label;
    }
    EXPECT_EQ(input.decoder.positionReportOwed, !c.reported) << c.label;
    EXPECT_EQ(input.backgroundOwed, c.colorOwed) << c.label;
    EXPECT_EQ(background, c.background) << c.label;
    EXPECT_EQ(left(input), c.keys) << c.label;
  }
}

TEST(TerminalInputTest, DroppedTypeAheadLeavesTheAnswersOwed) {
  TerminalInput input = {};
  input.decoder.characterSet = CharacterSet::latin1;
  expectAnswers(input, 1000);
  // Leaves input at every stage for the drop: "ab" decoded to keys, ESC [ half-way through the
  // decoder and, after the next put, "cd" still raw.
  put(input, "ab\x1b[");
  while (input.rawStart < input.rawEnd) decodeOne(input, input.raw[input.rawStart++], 0);
  put(input, "cd");
  dropTypedKeys(input);
  EXPECT_EQ(left(input), "");
  // Equal indexes mean that no decoded key is waiting.
  EXPECT_EQ(input.keyStart, input.keys.count);
  EXPECT_FALSE(keyDecoderPending(input.decoder)) << "the half-decoded sequence goes too";
  EXPECT_TRUE(input.decoder.answersExpected);
  EXPECT_TRUE(input.decoder.positionReportOwed);
  EXPECT_EQ(input.decoder.characterSet, CharacterSet::latin1);
  // The report still owed is taken out of the keys when it comes, not typed.
  put(input, kReport);
  while (input.rawStart < input.rawEnd) decodeOne(input, input.raw[input.rawStart++], 10);
  EXPECT_EQ(input.keyStart, input.keys.count);
  EXPECT_FALSE(input.decoder.positionReportOwed);
}

TEST(TerminalInputTest, ALateColourIsKeptOnlyWhenItCameWhole) {
  TerminalInput input = {};
  input.backgroundOwed = true;
  put(input, "x");
  // The first nine bytes end just after "rgb:", so the answer has begun but holds no colour yet.
  put(input, kLight.substr(0, 9));
  EXPECT_FALSE(takeLateBackgroundAnswer(input));  // in pieces: the decoder's to drop
  // Nothing was decoded in between, so the two pieces now lie together in raw and the answer is
  // whole.
  put(input, kLight.substr(9) + "y");
  TerminalBackground background = TerminalBackground::unknown;
  EXPECT_FALSE(takeKeptBackground(input, background));
  ASSERT_TRUE(takeLateBackgroundAnswer(input));
  EXPECT_EQ(left(input), "xy");
  ASSERT_TRUE(takeKeptBackground(input, background));
  EXPECT_EQ(background, TerminalBackground::light);
  EXPECT_FALSE(takeKeptBackground(input, background)) << "kept once";
  put(input, kLight);
  EXPECT_FALSE(takeLateBackgroundAnswer(input)) << "no longer owed";
}

TEST(TerminalInputTest, RoomIsMadeBehindWhatIsNotDecodedYet) {
  TerminalInput input = {};
  put(input, "abcdef");
  input.rawStart = 4;  // "abcd" decoded
  // The room counts the four decoded bytes as free again; just "ef" still takes space, hence the
  // 2.
  EXPECT_EQ(makeRoom(input), static_cast<int>(sizeof input.raw) - 2);
  EXPECT_EQ(input.rawStart, 0);
  EXPECT_EQ(left(input), "ef");
}

TEST(TerminalInputTest, TheAnswerWindowClosesAtItsDeadline) {
  TerminalInput input = {};
  expectAnswers(input, 1000);
  EXPECT_FALSE(closeAnswerWindowWhenDue(input, 999));
  EXPECT_TRUE(input.decoder.answersExpected);
  // The owed report ends with its R: only then is it no longer owed.
  for (char byte : kReport.substr(0, kReport.size() - 1)) {
    // False while the report is incomplete; the R below gives true.
    EXPECT_FALSE(decodeOne(input, static_cast<std::uint8_t>(byte), 500));
  }
  EXPECT_TRUE(decodeOne(input, 'R', 500));
  EXPECT_EQ(input.keys.count, 0) << "a report is no key";
  // The deadline itself counts as due: 999 leaves the window open, 1000 closes it.
  EXPECT_TRUE(closeAnswerWindowWhenDue(input, 1000));
  EXPECT_FALSE(input.decoder.answersExpected);
  EXPECT_FALSE(closeAnswerWindowWhenDue(input, 2000)) << "closed once";
}

}  // namespace
