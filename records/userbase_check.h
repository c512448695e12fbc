// Whether a file can be a Quillmark userbase, told by its size and by its first record, before
// anything is asked or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/source_user.h"
#include "records/target_user.h"

// A file's size in 1781-byte records: the whole ones, and the bytes of the piece after them
// (0 for a userbase). An empty file is a userbase of no users.
struct UserbaseSize {
  std::uint64_t wholeRecords;
  std::uint64_t bytesLeft;
};
UserbaseSize userbaseSize(std::uint64_t fileBytes);

// The first record's nine counted strings against what each field can hold: the name and the
// alias 30, the city 15, the phone 30 (its run-on into the dates), the four dates 8, the comment
// 80. One overlong field is something a userbase may hold (the conversion takes any length
// byte); most of them overlong is no user record at all: text has all nine so, random bytes
// nearly all of them.
struct FirstRecordCheck {
  bool holdsUsers;               // fewer than kOverlongFieldsOfNoUser fields overlong
  std::size_t overlongFields;    // how many of the nine are
  std::size_t firstOffset;       // the first overlong field's offset in the record (its length
                                 // byte); 0 with none, which is the name's offset too
  std::size_t firstRoom;         // the characters that field can hold
  std::uint8_t firstLengthByte;  // its length byte
};
// The counted strings of a record, and how many of them overlong make it no user's: most.
inline constexpr std::size_t kCountedStrings = 9;
inline constexpr std::size_t kOverlongFieldsOfNoUser = 5;
FirstRecordCheck checkFirstRecord(const SourceUser& record);

// What the first records of a file of whole 1781-byte records say it is, beyond the first
// record's length bytes. A file that says what it is by its first bytes (an archive, a program,
// a database, text with a byte-order mark), a USERS.DAT, and a file whose first records are all
// zero bytes hold no users; a userbase's first records are its users' texts and numbers.
enum class FileKind : std::uint8_t {
  userbase,     // none of the others: its first record decides (checkFirstRecord)
  signature,    // begins with a known signature, which `signature` names
  usersDat,     // every first 1000-byte record holds the bytes every USERS.DAT record holds
  zeroRecords,  // the first records are all zero bytes
};
struct FileReading {
  FileKind kind;
  std::string_view signature;  // "a zip archive", for FileKind::signature; else empty
  std::uint64_t recordsRead;   // the 1781-byte records looked at (up to kRecordsRead)
};
// The records of either size looked at: the first 16, or all of a shorter file.
inline constexpr std::size_t kRecordsRead = 16;
inline constexpr std::size_t kHeadBytes = kRecordsRead * kSourceUserSize;
// `head`: the file's first min(fileBytes, kHeadBytes) bytes.
FileReading readFileHead(std::span<const std::uint8_t> head, std::uint64_t fileBytes);

// True when the file's size is a whole number of 1000-byte records (one or more) and each of
// its first records (up to kRecordsRead) holds the bytes this program writes into every one:
// "pentium-166" counted at 171, "??/??/??" counted at 350, 1 at 400 and at 401, zero from 636
// to 999. A userbase's bytes at those places are its own texts and numbers.
bool readsAsUsersDat(std::span<const std::uint8_t> head, std::uint64_t fileBytes);

// A file that a userbase may be: a whole number of 1781-byte records (one or more), read as
// FileKind::userbase, and a first record that holds users. What an existing target is asked
// about before it is replaced: a USERS.DAT of 1781 users is a whole number of either record.
bool readsAsUserbase(std::span<const std::uint8_t> head, std::uint64_t fileBytes);
