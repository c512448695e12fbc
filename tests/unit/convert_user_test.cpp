// Tests the conversion of a Quillmark user record into a USERS.DAT record, byte by byte.
//
// Offsets are written out as numbers here rather than taken from the layout headers, and the
// expected bytes are spelled out, so that a wrong constant or a wrong helper shows as a failure.
#include "records/convert_user.h"
#include "tests/support/record_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/source_user.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A counted string at `offset`: the length byte, then the characters.
void putText(SourceUser& source, std::size_t offset, std::string_view text) {
  // The length is stored in one byte, so a text must not exceed 255 characters. No terminator is
  // written, and the bytes after the text keep what they held, which the tests with filled records
  // rely on.
  source.bytes[offset] = static_cast<std::uint8_t>(text.size());
  std::memcpy(source.bytes.data() + offset + 1, text.data(), text.size());
}

// A 16-bit value, least significant byte first.
void putWord(SourceUser& source, std::size_t offset, std::uint16_t value) {
  // Split by shifting, so the stored order does not depend on the machine running the test: 1000
  // is 0x03E8 and is stored as 0xE8, 0x03.
  source.bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  source.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putBytes(SourceUser& source, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  // The offset is the function's own copy and serves as the write position, so the caller's value
  // does not move.
  for (const std::uint8_t byte : bytes) source.bytes[offset++] = byte;
}

// Copies the range from offset up to, but not including, offset + count. Nothing checks the range,
// so the caller must keep it inside the record.
Bytes targetBytes(const TargetUser& target, std::size_t offset, std::size_t count) {
  return Bytes(target.bytes.begin() + offset, target.bytes.begin() + offset + count);
}

Bytes sourceBytes(const SourceUser& source, std::size_t offset, std::size_t count) {
  return Bytes(source.bytes.begin() + offset, source.bytes.begin() + offset + count);
}

// A length byte and characters, as a counted string looks in a record.
Bytes counted(std::uint8_t length, std::string_view characters) {
  // The length byte is given apart from the characters because the two may disagree on purpose:
  // counted(3, "BOBXANDER") is ten bytes, a length of 3 followed by nine characters, six of them
  // left from an earlier text.
  Bytes bytes(1 + characters.size());
  bytes[0] = length;
  std::copy(characters.begin(), characters.end(), bytes.begin() + 1);
  return bytes;
}

// GoogleTest builds a new fixture for each test, so every test starts with zeroed records. Within
// one test the target is kept between calls to convert(), just as one buffer serves successive
// records; tests that need a clean target reset it themselves.
class ConvertUserTest : public ::testing::Test {
 protected:
  void convert() { convertUser(source, options, target); }

  SourceUser source{};
  ConversionOptions options{};
  TargetUser target{};  // zero, as the run's buffer is before its first record
};

// --- The user's name as the driver shows it ----------------------------------------------

TEST(SourceUserTest, NameRunsAsFarAsItsLengthByte) {
  SourceUser source{};
  // Fills bytes 1 to 299 with letters, enough for the largest length byte of 255 to be followed
  // without leaving the filled part.
  for (std::size_t i = 1; i < 300; ++i) source.bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
  static const struct {
    const char* label;
    std::uint8_t length;
  } cases[] = {
      {"empty", 0},
      {"a typical name", 12},
      {"filling the field", 30},
      {"running on into the field at 31", 40},
      {"the largest length byte", 255},
  };
  for (const auto& c : cases) {
    source.bytes[0] = c.length;
    // The view is not cut at the 30 characters of the name's field: a length of 40 gives 40
    // characters, reaching into the alias at 31. The conversion differs here, since it caps the
    // stored name at 30.
    const std::string_view name = userName(source);
    ASSERT_EQ(name.size(), c.length) << c.label;
    // Compares addresses and not characters, so the view has to point into the record itself. It
    // is therefore valid only as long as the record is, and shows later changes to it.
    EXPECT_EQ(static_cast<const void*>(name.data()), static_cast<const void*>(&source.bytes[1]))
        << c.label;
  }
}

// --- One complete record -------------------------------------------------------------------

// The image of the record below, built by hand from the USERS.DAT layout.
std::array<std::uint8_t, 1000> goldenImage() {
  // Starts from zero, so each byte not set below is expected to be zero. That matches a first
  // record, whose target buffer is zero before the conversion.
  std::array<std::uint8_t, 1000> image{};
  const auto put = [&image](std::size_t offset, const Bytes& bytes) {
    for (const std::uint8_t byte : bytes) image[offset++] = byte;
  };
  // Both ends belong to the range: fill(486, 504, 1) sets 19 bytes.
  const auto fill = [&image](std::size_t first, std::size_t last, std::uint8_t value) {
    for (std::size_t i = first; i <= last; ++i) image[i] = value;
  };
  // The one source name is written to three places, 0, 62 and 93, each with its own length byte.
  put(0, counted(12, "Jan Kowalski"));
  put(31, counted(5, "Kowal"));
  put(62, counted(12, "Jan Kowalski"));
  put(93, counted(12, "Jan Kowalski"));
  put(124, counted(6, "Gdansk"));
  put(140, counted(11, "058-3012345"));
  put(171, counted(11, "pentium-166"));
  put(202, counted(3, "100"));         // level 1000, first three characters
  put(206, {0xFE, 0xFF, 0xFF, 0xFF});  // -2 sign-extended
  put(210, {0x33});                    // source 955
  put(211, {0x00});
  put(212, {0x11});                                            // source 951
  put(213, {0x22});                                            // source 953
  put(214, {0xE8});                                            // low byte of 1000 = 0x03E8
  put(215, {0x02, 0x01, 0x00, 0x00});                          // 0x0102
  put(227, {0xFF, 0xFF, 0x00, 0x00});                          // 0xFFFF zero-extended
  put(231, {0x01, 0x80, 0x00, 0x00});                          // 0x8001 zero-extended
  // A little-endian IEEE 754 double: the bytes read backwards give 0x412E848000000000, which is
  // 1000000.0. The source holds a 32-bit integer, so the value is converted here and not just
  // widened.
  put(235, {0x00, 0x00, 0x00, 0x00, 0x80, 0x84, 0x2E, 0x41});  // 1000000.0
  put(243, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x45, 0xC0});  // -42.0
  put(255, {0xDE, 0xAD, 0xBE, 0xEF});                          // copied as it stands
  put(259, {0x34, 0x12, 0x00, 0x00});
  put(263, {0xEF, 0xBE, 0x00, 0x00});
  put(267, {0x0B, 0x0A, 0x00, 0x00});
  put(271, {0xC8, 0x00, 0x00, 0x00});
  put(323, counted(8, "01/15/97"));  // from source 103
  put(332, counted(8, "12/24/96"));  // from source 94
  put(341, counted(8, "03/02/97"));
  put(350, counted(8, "?\?/?\?/??"));
  put(359, counted(8, "06/30/97"));
  put(368, {0x77, 0x07, 0x00, 0x00});
  put(372, {0x77, 0x07, 0x00, 0x00});
  put(400, {0x01, 0x01, 0x44});  // 400, 401, and source 1184 at 402
  put(405, counted(29, "Likes ANSI art and door games"));
  fill(486, 504, 1);  // flag entries 1..19
  // Flag entry n lies at byte 485 + n: entry 1 at 486, entry 40 at 525, entry 150 at 635. The
  // entries missing from these lines, such as 20 and 21, are expected to be 0.
  fill(525, 525, 1);  // entry 40
  put(526, {0x55});   // entry 41, source 1187
  fill(529, 534, 1);  // entries 44..49
  put(535, {0x01});   // entry 50, EALL allowed
  fill(536, 536, 1);  // entry 51
  fill(539, 539, 1);  // entry 54
  fill(541, 635, 1);  // entries 56..150
  return image;
}

// Puts each source value in at its own offset and compares all 1000 target bytes, so a value that
// lands in the wrong place shows twice: where it is missing and where it should not be.
TEST_F(ConvertUserTest, CompleteRecordGivesItsExactImage) {
  // Every byte the conversion does not read holds 0xA5, so a stray read shows as a wrong byte.
  source.bytes.fill(0xA5);
  putText(source, 0, "Jan Kowalski");  // name; bytes 13..30 keep 0xA5 and are not copied
  putText(source, 31, "Kowal");        // alias
  putText(source, 62, "Gdansk");       // city
  putText(source, 78, "058-3012345");  // phone
  putText(source, 94, "12/24/96");     // date, goes to 332
  putText(source, 103, "01/15/97");    // date, goes to 323
  putText(source, 112, "03/02/97");    // date, goes to 341
  putText(source, 121, "06/30/97");    // date, goes to 359
  putWord(source, 939, 0x1234);        // to 259
  putWord(source, 941, 0xBEEF);        // to 263
  putWord(source, 943, 1000);          // security level 0x03E8
  // The word values have differing high and low bytes where possible, so swapped bytes show, and
  // 0xFFFF and 0x8001 have the top bit set, so a sign extension in place of a zero extension
  // shows.
  putWord(source, 945, 0x0102);        // to 215
  putWord(source, 947, 0xFFFF);        // to 227
  putWord(source, 949, 0x8001);        // to 231
  putBytes(source, 951, {0x11});       // to 212
  putBytes(source, 953, {0x22});       // to 213
  putBytes(source, 955, {0x33});       // to 210
  putWord(source, 959, 0x0777);        // to 368 and 372
  putWord(source, 963, 0xFFFE);        // -2, to 206
  putBytes(source, 1165, {0xDE, 0xAD, 0xBE, 0xEF});        // to 255 unchanged
  putBytes(source, 1173, {0x40, 0x42, 0x0F, 0x00});        // 1000000
  putBytes(source, 1177, {0xD6, 0xFF, 0xFF, 0xFF});        // -42
  putBytes(source, 1184, {0x44});                          // to 402
  putBytes(source, 1187, {0x55});                          // to flag entry 41
  putWord(source, 1260, 0x0A0B);                           // to 267
  putWord(source, 1262, 0x00C8);                           // to 271
  putText(source, 1284, "Likes ANSI art and door games");  // comment
  options.useSecLevelAsAcp = true;
  // A name is set although the level is chosen, so that taking the wrong branch gives "NOR" at 202
  // instead of "100".
  options.defaultAcpName.assign("NOR");  // not used while the level is chosen
  options.allowEall = true;

  convert();

  const std::array<std::uint8_t, 1000> expected = goldenImage();
  int mismatches = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The order of the two conditions matters: the count goes up only for a byte that differs, and
    // then for each such byte, while the message is limited to the first 20. A shifted field would
    // otherwise flood the output.
    if (target.bytes[i] != expected[i] && ++mismatches <= 20) {
      ADD_FAILURE() << "byte " << i << ": " << int{target.bytes[i]} << ", expected "
                    << int{expected[i]};
    }
  }
  // Gives the full number of wrong bytes, including those beyond the 20 listed one by one.
  EXPECT_EQ(mismatches, 0);
}

// --- Counted strings -----------------------------------------------------------------------

TEST_F(ConvertUserTest, StringTailsOfEarlierRecordsStay) {
  // A shorter text replaces just the length byte and its own characters; the rest of the field
  // keeps what the previous record left there. After "ALEXANDER" and then "BOB" the field holds
  // length 3 and the characters BOBXANDER. Clearing the fields between records would change the
  // output.
  static const struct {
    const char* label;
    std::size_t from;
    const char* first;
    const char* second;
    std::size_t to;
    Bytes expected;
  } cases[] = {
      {"name", 0, "ALEXANDER", "BOB", 0, counted(3, "BOBXANDER")},
      {"name again at 62", 0, "ALEXANDER", "BOB", 62, counted(3, "BOBXANDER")},
      {"name again at 93", 0, "ALEXANDER", "BOB", 93, counted(3, "BOBXANDER")},
      {"alias", 31, "Night Rider", "Zed", 31, counted(3, "Zedht Rider")},
      {"city", 62, "Wroclaw", "Ulm", 124, counted(3, "Ulmclaw")},
      {"phone", 78, "030-1234567", "112", 140, counted(3, "112-1234567")},
      {"date at 103", 103, "12/24/96", "5/6/97", 323, counted(6, "5/6/9796")},
      {"date at 94", 94, "11/11/95", "1/1/95", 332, counted(6, "1/1/9595")},
      {"date at 112", 112, "02/28/97", "3/3/97", 341, counted(6, "3/3/9797")},
      {"date at 121", 121, "07/04/96", "", 359, counted(0, "07/04/96")},
      {"comment", 1284, "Calls every night", "Rare", 405, counted(4, "Rares every night")},
  };
  for (const auto& c : cases) {
    // Reset once per case and not between the two conversions below, since the leftovers of the
    // first conversion are what is being tested.
    target = TargetUser{};
    source = SourceUser{};
    putText(source, c.from, c.first);
    convert();
    // With the source zeroed, the old characters can come only from the target. The empty date at
    // 121 is the extreme case: its length becomes 0 while all eight characters of "07/04/96"
    // remain.
    source = SourceUser{};  // the second record's shorter text, nothing after it
    putText(source, c.from, c.second);
    convert();
    EXPECT_EQ(targetBytes(target, c.to, c.expected.size()), c.expected) << c.label;
  }
}

// The ACP name made from a level follows the same rule as the copied strings: 123 stores length 3
// and "123", then 7 changes the length to 1 and the first character, leaving "723".
TEST_F(ConvertUserTest, AcpNameTailOfEarlierLevelStays) {
  options.useSecLevelAsAcp = true;
  putWord(source, 943, 123);
  convert();
  putWord(source, 943, 7);
  convert();
  EXPECT_EQ(targetBytes(target, 202, 4), counted(1, "723"));
}

TEST_F(ConvertUserTest, LengthsAreCappedAtTheTargetField) {
  static const struct {
    const char* label;
    // Only the length bytes vary between the cases; the characters come from the pattern written
    // below. A length larger than its source field is valid input and makes the copy run on into
    // the fields behind it.
    std::vector<std::pair<std::size_t, std::uint8_t>> lengths;  // source offset, length byte
    // The expected length is the smaller of the source's length byte and the target field's
    // capacity. A phone length of 20 stays 20 although the copy leaves the phone's own field,
    // because the target holds 30; a length of 40 becomes 30.
    std::vector<std::pair<std::size_t, std::uint8_t>> stored;   // target offset, stored length
  } cases[] = {
      {"name of 40", {{0, 40}}, {{0, 30}, {62, 30}, {93, 30}}},
      {"name of 30", {{0, 30}}, {{0, 30}, {62, 30}, {93, 30}}},
      {"alias of 31", {{31, 31}}, {{31, 30}}},
      {"city of 16", {{62, 16}}, {{124, 15}}},
      {"phone of 20 runs into the date at 94", {{78, 20}}, {{140, 20}}},
      {"phone of 40 runs into the dates at 94 and 103", {{78, 40}}, {{140, 30}}},
      {"date at 121 of 9", {{121, 9}}, {{359, 8}}},
      {"date at 121 of 12", {{121, 12}}, {{359, 8}}},
      {"comment of 81", {{1284, 81}}, {{405, 80}}},
      {"comment of 100", {{1284, 100}}, {{405, 80}}},
      {"255 everywhere",
       {{0, 255},
        {31, 255},
        {62, 255},
        {78, 255},
        {94, 255},
        {103, 255},
        {112, 255},
        {121, 255},
        {1284, 255}},
       {{0, 30},
        {31, 30},
        {62, 30},
        {93, 30},
        {124, 15},
        {140, 30},
        {323, 8},
        {332, 8},
        {341, 8},
        {359, 8},
        {405, 80}}},
  };
  for (const auto& c : cases) {
    // Distinct bytes everywhere, so characters taken from the wrong place show.
    for (std::size_t i = 0; i < source.bytes.size(); ++i) {
      // Gives values from 0x21 to 0x7A, so a copied pattern byte is never 0 and cannot be mistaken
      // for an untouched target byte. As 37 and 90 have no common factor, the values repeat only
      // after 90 bytes, and a copy that is off by a few positions shows.
      source.bytes[i] = static_cast<std::uint8_t>(0x21 + (i * 37) % 90);
    }
    // The pattern has overwritten the length bytes too, so they are cleared before the case sets
    // its own. Strings the case does not name then count as empty instead of having a random
    // length.
    for (const StringField& field : kStringFields) source.bytes[field.source] = 0;
    for (const auto& [offset, length] : c.lengths) source.bytes[offset] = length;
    target = TargetUser{};
    convert();
    for (const auto& [offset, length] : c.stored) {
      EXPECT_EQ(target.bytes[offset], length) << c.label << ", target " << offset;
    }
    // Every field holds its stored length of characters from right after the source length
    // byte, and nothing after them.
    for (const StringField& field : kStringFields) {
      const std::size_t kept = target.bytes[field.target];
      // Has to end the test on failure: with more characters than the capacity, the subtraction
      // field.capacity - kept further down would wrap round, as both are unsigned.
      ASSERT_LE(kept, field.capacity) << c.label << ", " << field.label;
      // Checks the cap for every entry of the table, not just those the case lists, so an entry
      // with a changed capacity or source is held to the same rule.
      EXPECT_EQ(kept, std::min<std::size_t>(source.bytes[field.source], field.capacity))
          << c.label << ", " << field.label;
      // Compares with the bytes right behind the source length byte, also when they belong to the
      // next field. That fixes the run-on: the copy goes straight through the following length
      // bytes and does not stop at a field's end.
      EXPECT_EQ(targetBytes(target, field.target + 1, kept),
                sourceBytes(source, field.source + 1, kept))
          << c.label << ", " << field.label;
      // The target was zeroed for this case, so the rest of the field must still be zero. This
      // catches a copy that stores a capped length but writes more characters than that.
      EXPECT_EQ(targetBytes(target, field.target + 1 + kept, field.capacity - kept),
                Bytes(field.capacity - kept, 0))
          << c.label << ", " << field.label;
    }
  }
}

TEST_F(ConvertUserTest, PhoneRunsOnIntoTheDates) {
  putText(source, 78, "030-1234567");
  putText(source, 94, "12/24/96");
  putText(source, 103, "01/15/97");
  // Set after putText, which stored 11 here. The length now claims 40 characters, and the target's
  // capacity cuts that to 30, so the copy ends at source byte 108.
  source.bytes[78] = 40;  // length 40: bytes 79..108, so 30 characters
  convert();
  // 11 characters, 4 bytes of nothing (90..93), the date at 94 with its length byte, and the
  // length byte and first five characters of the date at 103.
  Bytes expected = counted(30, "030-1234567");
  // The four zeros are the untouched bytes 90..93, and the 8 is the length byte of the date at 94,
  // copied as if it were a character.
  expected.insert(expected.end(), {0, 0, 0, 0, 8});
  // Two literals, because a hex escape takes in as many hex digits as follow: written as one,
  // "\x0801" would be a single escape and not byte 8 followed by "01". The count works out as 11 +
  // 4 + 1 + 8 + 1 + 5 = 30.
  const std::string_view after =
      "12/24/96\x08"
      "01/15";
  expected.insert(expected.end(), after.begin(), after.end());
  EXPECT_EQ(targetBytes(target, 140, 31), expected);
}

// --- The ACP name --------------------------------------------------------------------------

TEST_F(ConvertUserTest, AcpNameIsTheLevelsTextCutToThree) {
  // The level is read as a signed 16-bit number, written in decimal, and cut to its first three
  // characters, with a minus sign counting as one. 0xFF9C is -100 and gives "-10"; 0x8000 is
  // -32768 and gives "-32".
  static const struct {
    const char* label;
    std::uint16_t stored;
    Bytes expected;  // bytes 202..205 of a first record
  } cases[] = {
      {"10", 10, {2, '1', '0', 0}},
      {"255", 255, {3, '2', '5', '5'}},
      {"1000", 1000, {3, '1', '0', '0'}},
      {"-5", 0xFFFB, {2, '-', '5', 0}},
      {"-100", 0xFF9C, {3, '-', '1', '0'}},
      {"0", 0, {1, '0', 0, 0}},
      {"0xFFFF is -1", 0xFFFF, {2, '-', '1', 0}},
      {"0x8000 is -32768", 0x8000, {3, '-', '3', '2'}},
      {"32767", 0x7FFF, {3, '3', '2', '7'}},
  };
  options.useSecLevelAsAcp = true;
  options.defaultAcpName.assign("NOR");
  for (const auto& c : cases) {
    // Makes each case a first record, so characters beyond the stored length are 0 and not the
    // leftovers of the longer name before it.
    target = TargetUser{};
    putWord(source, 943, c.stored);
    convert();
    EXPECT_EQ(targetBytes(target, 202, 4), c.expected) << c.label;
  }
}

// Converts two records with the levels 123 and 45, so that a name from the level can be told from
// a fixed one: "NOR" stays the same for both, while the level ends as length 2 with "453", the 3
// being left from 123.
TEST_F(ConvertUserTest, OptionsChooseAcpNameAndEall) {
  static const struct {
    const char* label;
    bool useSecLevelAsAcp;
    const char* defaultAcpName;
    bool allowEall;
    Bytes acpName;  // bytes 202..205 after records with levels 123 and then 45
    // Expected at byte 535, which is flag entry 50: 1 when EALL is allowed and 0 when it is
    // refused.
    std::uint8_t eall;
  } cases[] = {
      {"default NOR, EALL refused", false, "NOR", false, {3, 'N', 'O', 'R'}, 0},
      {"default X, EALL allowed", false, "X", true, {1, 'X', 0, 0}, 1},
      {"default empty", false, "", false, {0, 0, 0, 0}, 0},
      {"level chosen over NOR, EALL allowed", true, "NOR", true, {2, '4', '5', '3'}, 1},
  };
  for (const auto& c : cases) {
    options.useSecLevelAsAcp = c.useSecLevelAsAcp;
    options.defaultAcpName.assign(c.defaultAcpName);
    options.allowEall = c.allowEall;
    target = TargetUser{};
    putWord(source, 943, 123);
    convert();
    putWord(source, 943, 45);
    convert();
    EXPECT_EQ(targetBytes(target, 202, 4), c.acpName) << c.label;
    EXPECT_EQ(target.bytes[535], c.eall) << c.label;
  }
}

// --- Numbers -------------------------------------------------------------------------------

TEST_F(ConvertUserTest, WordsAreZeroExtended) {
  // The word at 959 is listed twice because it is written to two places, 368 and 372; both must
  // get the full four bytes.
  static const struct {
    const char* label;
    std::size_t from;
    std::size_t to;
  } fields[] = {
      {"945", 945, 215},   {"947", 947, 227}, {"949", 949, 231},
      {"939", 939, 259},   {"941", 941, 263}, {"1260", 1260, 267},
      {"1262", 1262, 271}, {"959", 959, 368}, {"959 again", 959, 372},
  };
  static const struct {
    std::uint16_t stored;
    Bytes expected;
  } values[] = {
      {0xFFFF, {0xFF, 0xFF, 0x00, 0x00}},
      {0x8000, {0x00, 0x80, 0x00, 0x00}},
      {0x1234, {0x34, 0x12, 0x00, 0x00}},
  };
  target.bytes.fill(0xFF);  // so the zero bytes must have been written
  for (const auto& value : values) {
    for (const auto& field : fields) {
      // With everything else zero, a target filled from a neighbouring word gets 0 and fails. The
      // target is not refilled between rounds, but upper bytes that were never written would still
      // hold 0xFF from the start.
      source = SourceUser{};
      putWord(source, field.from, value.stored);
      convert();
      EXPECT_EQ(targetBytes(target, field.to, 4), value.expected)
          << field.label << " holding " << value.stored;
    }
  }
}

// The same value goes to both words, yet they are treated differently: 963 is widened with its
// sign, so 0x8000 becomes 00 80 FF FF, while of 943 just the low byte reaches 214, so 0x8000 gives
// 0x00 and 0x0123 gives 0x23.
TEST_F(ConvertUserTest, SignedWordIsSignExtendedAndLevelGivesItsLowByte) {
  static const struct {
    const char* label;
    std::uint16_t stored;
    Bytes at206;         // from source 963
    std::uint8_t at214;  // from the low byte at source 943
  } cases[] = {
      {"0xFFFF", 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
      {"0x8000", 0x8000, {0x00, 0x80, 0xFF, 0xFF}, 0x00},
      {"0x7FFF", 0x7FFF, {0xFF, 0x7F, 0x00, 0x00}, 0xFF},
      {"0x0123", 0x0123, {0x23, 0x01, 0x00, 0x00}, 0x23},
  };
  // Makes missing upper bytes visible for the positive values, which need zeros there. The
  // negative ones would pass unnoticed against this background, hence the cases 0x7FFF and 0x0123.
  target.bytes.fill(0xFF);
  for (const auto& c : cases) {
    putWord(source, 963, c.stored);
    putWord(source, 943, c.stored);
    convert();
    EXPECT_EQ(targetBytes(target, 206, 4), c.at206) << c.label;
    EXPECT_EQ(target.bytes[214], c.at214) << c.label;
  }
}

TEST_F(ConvertUserTest, SingleBytesAreCopied) {
  static const struct {
    const char* label;
    std::size_t from;
    std::size_t to;
  } cases[] = {
      {"955", 955, 210},
      {"951", 951, 212},
      {"953", 953, 213},
      {"1184", 1184, 402},
      {"1187 to flag 41", 1187, 526},
  };
  // None of the three values equals the 0xA5 background, so a byte that is not written cannot
  // pass. 0x00 and 0xFF also show that the byte is copied whole, without being limited to a yes or
  // no, even at flag entry 41.
  for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
    for (const auto& c : cases) {
      target.bytes.fill(0xA5);
      source = SourceUser{};
      source.bytes[c.from] = value;
      convert();
      EXPECT_EQ(target.bytes[c.to], value) << c.label << " holding " << int{value};
    }
  }
}

TEST_F(ConvertUserTest, LongsBecomeExactDoubles) {
  static const struct {
    const char* label;
    std::int32_t value;
    Bytes expected;
  } cases[] = {
      {"-1", -1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xBF}},
      {"1", 1, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}},
      {"INT32_MIN",
       std::numeric_limits<std::int32_t>::min(),
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xC1}},
      {"INT32_MAX",
       std::numeric_limits<std::int32_t>::max(),
       {0x00, 0x00, 0xC0, 0xFF, 0xFF, 0xFF, 0xDF, 0x41}},
      {"0 is +0.0", 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  static const struct {
    std::size_t from;
    std::size_t to;
    // Watching the second double catches two mistakes: the two sources being swapped, and one of
    // the doubles being left unwritten.
    std::size_t otherTo;  // the other double, whose source stays 0
  } fields[] = {{1173, 235, 243}, {1177, 243, 235}};
  for (const auto& field : fields) {
    for (const auto& c : cases) {
      // A double of 0 is eight zero bytes, so the target must not start at zero, or a double that
      // was never written would pass.
      target.bytes.fill(0xFF);
      source = SourceUser{};
      // Converted to unsigned first, so the bytes are taken from a well-defined pattern: -1
      // becomes 0xFFFFFFFF and INT32_MIN becomes 0x80000000. A 32-bit integer fits a double
      // exactly, so the expected bytes need no rounding.
      const auto bits = static_cast<std::uint32_t>(c.value);
      putBytes(source, field.from,
               {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
      convert();
      EXPECT_EQ(targetBytes(target, field.to, 8), c.expected) << c.label << " from " << field.from;
      // Zero must come out as +0.0; a negative zero would have 0x80 in its last byte.
      EXPECT_EQ(targetBytes(target, field.otherTo, 8), Bytes(8, 0))
          << c.label << " from " << field.from;
    }
  }
}

// These four bytes are neither widened nor converted, unlike the two longs at 1173 and 1177. The
// patterns would change if the bytes were reordered or taken for a number and altered.
TEST_F(ConvertUserTest, FourBytesAt1165AreCopiedAsTheyStand) {
  static const Bytes cases[] = {
      {0x12, 0x34, 0x56, 0x78}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x80}};
  for (const Bytes& bytes : cases) {
    std::copy(bytes.begin(), bytes.end(), source.bytes.begin() + 1165);
    convert();
    EXPECT_EQ(targetBytes(target, 255, 4), bytes);
  }
}

// --- Bytes the conversion owns and bytes it leaves alone -----------------------------------

TEST_F(ConvertUserTest, NeverWrittenBytesStayZero) {
  // All bits set gives each string a length of 255, so a copy that ignored its cap would run into
  // the bytes checked below. The comment at 405 is the close one: 80 characters end at 485, just
  // before the first flag at 486.
  source.bytes.fill(0xFF);
  options.useSecLevelAsAcp = true;
  options.allowEall = true;
  convert();
  // A second and a third record alternate the source between 0x00 and 0xFF, so a byte that depends
  // on the previous record has a chance to show.
  source.bytes.fill(0x00);
  convert();
  source.bytes.fill(0xFF);
  convert();
  EXPECT_EQ(target.bytes[403], 0);
  EXPECT_EQ(targetBytes(target, 507, 18), Bytes(18, 0)) << "flag entries 22..39";
}

// Starting from 0xFF separates bytes that are written as 0 from bytes that are left alone: the
// first become 0, the second keep 0xFF. Both kinds are listed, since starting to clear an
// untouched byte would also change the output.
TEST_F(ConvertUserTest, FixedBytesAreWrittenOverWhateverWasThere) {
  target.bytes.fill(0xFF);
  source.bytes.fill(0xFF);
  options.useSecLevelAsAcp = true;
  options.allowEall = false;
  convert();
  static const struct {
    const char* label;
    std::size_t first;
    // The last offset belongs to the range, hence the + 1 when the count is worked out below. A
    // single byte has the same first and last.
    std::size_t last;
    std::uint8_t value;
  } cases[] = {
      {"tail of pentium-166 left alone", 183, 201, 0xFF},
      {"211", 211, 211, 0},
      {"219..226", 219, 226, 0},
      {"251..254", 251, 254, 0},
      {"twelve zero longs 275..322", 275, 322, 0},
      {"six zero longs 376..399", 376, 399, 0},
      {"400..401", 400, 401, 1},
      {"403 left alone", 403, 403, 0xFF},
      {"404", 404, 404, 0},
      {"flags 1..19", 486, 504, 1},
      {"flags 20..21", 505, 506, 0},
      {"flags 22..39 left alone", 507, 524, 0xFF},
      {"flag 40", 525, 525, 1},
      {"flags 42..43", 527, 528, 0},
      {"flags 44..49", 529, 534, 1},
      {"flag 50, EALL refused", 535, 535, 0},
      {"flag 51", 536, 536, 1},
      {"flags 52..53", 537, 538, 0},
      {"flag 54", 539, 539, 1},
      {"flag 55", 540, 540, 0},
      {"flags 56..150", 541, 635, 1},
      {"636..999", 636, 999, 0},
  };
  for (const auto& c : cases) {
    const std::size_t count = c.last - c.first + 1;
    EXPECT_EQ(targetBytes(target, c.first, count), Bytes(count, c.value)) << c.label;
  }
  // The text fills bytes 171..182: the length byte and 11 characters. The remainder of that field,
  // from 183 on, is the first case above and stays as it was.
  EXPECT_EQ(targetBytes(target, 171, 12), counted(11, "pentium-166"));
  EXPECT_EQ(targetBytes(target, 350, 9), counted(8, "?\?/?\?/??"));
}

// --- The decimal text ----------------------------------------------------------------------

TEST(IntToTextTest, DecimalTextWithoutPaddingOrPlus) {
  static const struct {
    std::int16_t value;
    std::string_view text;
  } cases[] = {
      {0, "0"},       {7, "7"},       {-5, "-5"},       {10, "10"},
      {-100, "-100"}, {1000, "1000"}, {32767, "32767"}, {-32768, "-32768"},
  };
  for (const auto& c : cases) {
    // Six characters are exactly enough for the longest 16-bit value, "-32768". That value is also
    // the one whose positive counterpart does not fit in 16 bits, so negating it in that width
    // would go wrong.
    const CountedString<6> text = intToText(c.value);
    EXPECT_EQ(text.length(), c.text.size()) << c.value;
    EXPECT_EQ(text.text(), c.text) << c.value;
  }
}

}  // namespace
