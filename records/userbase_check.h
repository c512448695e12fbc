// Whether a file can be a Quillmark userbase, told by its size and by its first record, before
// anything is asked or written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/source_user.h"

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
