// Tests what tells a file that can be a userbase from one that cannot: its size in records,
// and the length bytes of the first record's nine counted strings. Offsets and rooms are
// written out as numbers, not taken from the layout header, so that a wrong constant fails.
#include "records/userbase_check.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>

namespace {

TEST(UserbaseSizeTest, CountsWholeRecordsAndTheBytesLeftAfterThem) {
  const struct {
    std::uint64_t bytes;
    std::uint64_t whole;
    std::uint64_t left;
  } cases[] = {
      {0, 0, 0},           // empty: a userbase of no users
      {1, 0, 1},           // less than one record
      {1780, 0, 1780},     // one byte short
      {1781, 1, 0},        // one record
      {1782, 1, 1},        // one byte over
      {6000, 3, 657},      // a USERS.DAT of 6 users
      {1781 * 25, 25, 0},  // text of a whole number of records: only its bytes tell
      {1781ull * 3000000 + 1780, 3000000, 1780},  // past 4 GB
  };
  for (const auto& c : cases) {
    const UserbaseSize size = userbaseSize(c.bytes);
    EXPECT_EQ(size.wholeRecords, c.whole) << c.bytes << " bytes";
    EXPECT_EQ(size.bytesLeft, c.left) << c.bytes << " bytes";
  }
}

// The nine length bytes and the room of each field.
constexpr std::pair<std::size_t, std::size_t> kFields[] = {
    {0, 30}, {31, 30}, {62, 15}, {78, 30}, {94, 8}, {103, 8}, {112, 8}, {121, 8}, {1284, 80},
};

SourceUser zeroRecord() {
  SourceUser record{};
  return record;
}

// A record with the length bytes given at their offsets, zero elsewhere.
SourceUser withLengths(std::initializer_list<std::pair<std::size_t, std::uint8_t>> lengths) {
  SourceUser record = zeroRecord();
  for (const auto& [offset, length] : lengths) record.bytes[offset] = length;
  return record;
}

TEST(FirstRecordCheckTest, EachFieldIsOverlongOnlyPastItsOwnRoom) {
  for (const auto& [offset, room] : kFields) {
    const auto full = static_cast<std::uint8_t>(room);
    EXPECT_EQ(checkFirstRecord(withLengths({{offset, full}})).overlongFields, 0u)
        << "field at " << offset << " full";
    const FirstRecordCheck over = checkFirstRecord(withLengths({{offset, full + 1}}));
    EXPECT_EQ(over.overlongFields, 1u) << "field at " << offset << " one over";
    EXPECT_EQ(over.firstOffset, offset);
    EXPECT_EQ(over.firstRoom, room);
    EXPECT_EQ(over.firstLengthByte, full + 1);
    EXPECT_TRUE(over.holdsUsers) << "one odd field never makes a wrong file";
  }
  // The bytes between the fields are no length bytes: 30 and 79 (inside the name and the phone,
  // where a long name or phone runs on) and 130 (after the last date).
  EXPECT_EQ(
      checkFirstRecord(withLengths({{30, 255}, {79, 255}, {130, 255}, {1283, 255}})).overlongFields,
      0u);
}

// Fills the text of a file into a record, as a file of text read as a userbase is.
SourceUser textRecord() {
  const std::string line = "A file that is not a userbase: lines of words. ";
  SourceUser record = zeroRecord();
  for (std::size_t at = 0; at < record.bytes.size(); ++at) {
    record.bytes[at] = static_cast<std::uint8_t>(line[at % line.size()]);
  }
  return record;
}

SourceUser randomRecord(std::uint32_t seed) {
  std::mt19937 random(seed);
  SourceUser record = zeroRecord();
  for (std::uint8_t& byte : record.bytes) byte = static_cast<std::uint8_t>(random());
  return record;
}

TEST(FirstRecordCheckTest, FiveOrMoreOverlongFieldsHoldNoUser) {
  const struct {
    const char* label;
    SourceUser record;
    bool holdsUsers;
    std::size_t overlong;
    std::size_t firstOffset;
    std::uint8_t firstLengthByte;
  } cases[] = {
      {"all zero", zeroRecord(), true, 0, 0, 0},
      {"name of length byte 40", withLengths({{0, 40}}), true, 1, 0, 40},
      {"four overlong", withLengths({{31, 31}, {62, 16}, {94, 9}, {1284, 81}}), true, 4, 31, 31},
      {"five overlong", withLengths({{62, 200}, {78, 31}, {103, 9}, {121, 255}, {1284, 81}}), false,
       5, 62, 200},
      {"nine overlong",
       withLengths({{0, 31},
                    {31, 31},
                    {62, 16},
                    {78, 31},
                    {94, 9},
                    {103, 9},
                    {112, 9},
                    {121, 9},
                    {1284, 81}}),
       false, 9, 0, 31},
      // 'A' (65) at 0, 'f' (102) at 31, ...: every length byte a letter or a blank.
      {"text", textRecord(), false, 9, 0, 'A'},
  };
  for (const auto& c : cases) {
    const FirstRecordCheck check = checkFirstRecord(c.record);
    EXPECT_EQ(check.holdsUsers, c.holdsUsers) << c.label;
    EXPECT_EQ(check.overlongFields, c.overlong) << c.label;
    if (c.overlong == 0) continue;
    EXPECT_EQ(check.firstOffset, c.firstOffset) << c.label;
    EXPECT_EQ(check.firstLengthByte, c.firstLengthByte) << c.label;
  }
}

TEST(FirstRecordCheckTest, RandomBytesNearlyAlwaysHoldNoUser) {
  // A random length byte is past its room with a chance of 175/256 (the comment) to 247/256 (a
  // date): about 4 records in 10,000 have fewer than five fields overlong.
  int passed = 0;
  for (std::uint32_t seed = 0; seed < 1000; ++seed) {
    if (checkFirstRecord(randomRecord(seed)).holdsUsers) ++passed;
  }
  EXPECT_LE(passed, 2) << "of 1000 random records";
}

}  // namespace
