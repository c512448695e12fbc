// Tests what tells a file that can be a userbase from one that cannot: its size in records,
// the length bytes of the first record's nine counted strings, and what its first records say
// it is (a signature, a USERS.DAT, zero bytes). Offsets and rooms are written out as numbers,
// not taken from the layout header, so that a wrong constant fails.
#include "records/userbase_check.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <utility>

#include "records/convert_user.h"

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

// Files as bytes, for the readings of a whole file's first records.
std::string bytesOf(const SourceUser& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
}

// A userbase of `count` users: a first record whose nine length bytes are within their rooms,
// over noise, and records of noise after it (a later record's length bytes are never looked at).
std::string userbase(std::size_t count, std::uint32_t seed) {
  std::string file;
  for (std::size_t k = 0; k < count; ++k) {
    SourceUser record = randomRecord(seed * 7919 + static_cast<std::uint32_t>(k));
    if (k == 0) {
      for (const auto& [offset, room] : kFields) {
        record.bytes[offset] = static_cast<std::uint8_t>(record.bytes[offset] % (room + 1));
      }
    }
    file += bytesOf(record);
  }
  return file;
}

// A sysop whose every field is full: the nine texts at their rooms, letters in them, and every
// other byte a number at its largest.
std::string sysop() {
  SourceUser record = zeroRecord();
  record.bytes.fill(0xFF);
  for (const auto& [offset, room] : kFields) {
    record.bytes[offset] = static_cast<std::uint8_t>(room);
    for (std::size_t i = 1; i <= room && offset + i < record.bytes.size(); ++i) {
      record.bytes[offset + i] = static_cast<std::uint8_t>('A' + i % 26);
    }
  }
  return bytesOf(record);
}

// The USERS.DAT that a conversion with the security level as the ACP name makes of `source`.
std::string usersDat(const std::string& source) {
  ConversionOptions options{};
  options.useSecLevelAsAcp = true;
  SourceUser record{};
  TargetUser target{};
  std::string file;
  for (std::size_t at = 0; at + 1781 <= source.size(); at += 1781) {
    std::memcpy(record.bytes.data(), source.data() + at, 1781);
    convertUser(record, options, target);
    file.append(reinterpret_cast<const char*>(target.bytes.data()), target.bytes.size());
  }
  return file;
}

// `file` with `bytes` put at `offset`.
std::string with(std::string file, std::size_t offset, std::string_view bytes) {
  file.replace(offset, bytes.size(), bytes);
  return file;
}

FileReading readingOf(const std::string& file) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  return readFileHead(std::span(bytes, std::min(file.size(), kHeadBytes)), file.size());
}

bool userbaseAtTarget(const std::string& file) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
  return readsAsUserbase(std::span(bytes, std::min(file.size(), kHeadBytes)), file.size());
}

using namespace std::string_literals;

// What each kind of file reads as, given as the userbase (readFileHead: the first records'
// reading; the first record's lengths are checkFirstRecord's, above) and as an existing target
// (readsAsUserbase: a userbase that the target would replace).
TEST(FileReadingTest, EachFileReadsAsWhatItIs) {
  const std::string users = userbase(20, 1);
  const std::string sixteenZero = std::string(16 * 1781, '\0') + userbase(1, 2);
  const std::string fifteenZero = std::string(15 * 1781, '\0') + userbase(1, 3);
  // 1781 users: the USERS.DAT's size is a whole number of userbase records too.
  const std::string dat1781 = usersDat(userbase(1781, 4));
  const std::string pe = with(with(userbase(2, 5), 0, "MZ"), 60, "\x80\0\0\0"s);
  const struct {
    const char* label;
    std::string file;
    FileKind kind;
    std::string_view signature;
    std::uint64_t recordsRead;
    bool userbaseAtTarget;
  } cases[] = {
      // Userbases, never refused.
      {"a userbase of 20 users", users, FileKind::userbase, {}, 16, true},
      {"a userbase of one user", userbase(1, 6), FileKind::userbase, {}, 1, true},
      {"a deleted first user",
       std::string(1781, '\0') + userbase(3, 7),
       FileKind::userbase,
       {},
       4,
       true},
      {"15 deleted users, then one", fifteenZero, FileKind::userbase, {}, 16, true},
      {"a sysop with full fields", sysop() + userbase(2, 8), FileKind::userbase, {}, 3, true},
      {"all lengths at their limits",
       bytesOf(withLengths({{0, 30},
                            {31, 30},
                            {62, 15},
                            {78, 30},
                            {94, 8},
                            {103, 8},
                            {112, 8},
                            {121, 8},
                            {1284, 80}})),
       FileKind::userbase,
       {},
       1,
       true},
      // 1,781,000 bytes: a whole number of USERS.DAT records, but not their bytes.
      {"a userbase of 1000 users", userbase(1000, 9), FileKind::userbase, {}, 16, true},
      {"MZ without a PE header", with(userbase(2, 10), 0, "MZ"), FileKind::userbase, {}, 2, true},
      {"an empty file", "", FileKind::userbase, {}, 0, false},
      // USERS.DATs.
      {"a USERS.DAT of 1781 users", dat1781, FileKind::usersDat, {}, 16, false},
      {"a USERS.DAT of 1781 users, record 17 odd",
       with(dat1781, 16 * 1000 + 700, "x"),
       FileKind::usersDat,
       {},
       16,
       false},
      {"a USERS.DAT of 1781 users, record 16 odd",
       with(dat1781, 15 * 1000 + 700, "x"),
       FileKind::userbase,
       {},
       16,
       true},
      {"a USERS.DAT of 1781 users, pentium-167",
       with(dat1781, 3 * 1000 + 182, "7"),
       FileKind::userbase,
       {},
       16,
       true},
      {"a USERS.DAT of 1781 users, byte 401 of record 1 zero",
       with(dat1781, 401, "\0"s),
       FileKind::userbase,
       {},
       16,
       true},
      {"a USERS.DAT of 6 users", usersDat(userbase(6, 11)), FileKind::usersDat, {}, 3, false},
      // Signatures.
      {"a zip archive", with(users, 0, "PK\x03\x04"), FileKind::signature, "a zip archive", 16,
       false},
      {"an empty zip archive", with(users, 0, "PK\x05\x06"), FileKind::signature, "a zip archive",
       16, false},
      {"a gzip file", with(users, 0, "\x1f\x8b\x08"), FileKind::signature, "a gzip file", 16,
       false},
      {"a tar archive", with(users, 257, "ustar"), FileKind::signature, "a tar archive", 16, false},
      {"an ELF program",
       with(users, 0,
            "\x7f"
            "ELF"),
       FileKind::signature, "an ELF program", 16, false},
      {"a Windows program", with(pe, 128, "PE\0\0"s), FileKind::signature, "a Windows program", 2,
       false},
      {"an SQLite database", with(users, 0, "SQLite format 3\0"s), FileKind::signature,
       "an SQLite database", 16, false},
      {"a PDF document", with(users, 0, "%PDF-1.7"), FileKind::signature, "a PDF document", 16,
       false},
      {"UTF-16 text, little-endian", with(users, 0, "\xff\xfeQ\0"s), FileKind::signature,
       "UTF-16 text", 16, false},
      {"UTF-16 text, big-endian", with(users, 0, "\xfe\xff\0Q"s), FileKind::signature,
       "UTF-16 text", 16, false},
      {"UTF-8 text with a byte-order mark", with(users, 0, "\xef\xbb\xbfQ"), FileKind::signature,
       "UTF-8 text", 16, false},
      // Zero bytes.
      {"one record of zeros", std::string(1781, '\0'), FileKind::zeroRecords, {}, 1, false},
      {"3 records of zeros", std::string(3 * 1781, '\0'), FileKind::zeroRecords, {}, 3, false},
      {"16 records of zeros, then a user", sixteenZero, FileKind::zeroRecords, {}, 16, false},
      {"1000 records of zeros",
       std::string(1000 * 1781, '\0'),
       FileKind::zeroRecords,
       {},
       16,
       false},
      // No whole number of userbase records: the size check refuses it as a userbase; as a
      // target it is none.
      {"a userbase and a byte", users + "x", FileKind::userbase, {}, 16, false},
  };
  for (const auto& c : cases) {
    const FileReading reading = readingOf(c.file);
    EXPECT_EQ(reading.kind, c.kind) << c.label;
    EXPECT_EQ(reading.signature, c.signature) << c.label;
    EXPECT_EQ(reading.recordsRead, c.recordsRead) << c.label;
    EXPECT_EQ(userbaseAtTarget(c.file), c.userbaseAtTarget) << c.label;
  }
}

TEST(FileReadingTest, AUsersDatIsTheSizeOfWholeRecordsAndTheirFixedBytes) {
  const std::string dat = usersDat(userbase(20, 12));
  const auto read = [](const std::string& file) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    return readsAsUsersDat(std::span(bytes, std::min(file.size(), kHeadBytes)), file.size());
  };
  EXPECT_TRUE(read(dat));
  EXPECT_TRUE(read(dat.substr(0, 1000))) << "one record";
  EXPECT_FALSE(read(dat.substr(0, 999))) << "a piece of a record";
  EXPECT_FALSE(read(dat + "x")) << "a byte over";
  EXPECT_FALSE(read("")) << "empty";
  // Each fixed byte of the first record counts: the two counted texts' lengths and letters, the
  // two ones, and every byte of the zero tail (its first and last).
  for (const std::size_t at : {171, 172, 182, 350, 351, 358, 400, 401, 636, 999}) {
    std::string odd = dat;
    odd[at] = static_cast<char>(odd[at] ^ 0x40);
    EXPECT_FALSE(read(odd)) << "byte " << at;
  }
  // The bytes a conversion takes from the source are a USERS.DAT's own.
  for (const std::size_t at : {0, 170, 202, 349, 359, 402, 403, 635}) {
    std::string other = dat;
    other[at] = static_cast<char>(other[at] ^ 0x40);
    EXPECT_TRUE(read(other)) << "byte " << at;
  }
}

}  // namespace
