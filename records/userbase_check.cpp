/*
 * Judges a file by its byte count and by the length bytes of its first record, not by its
 * characters.
 */
#include "records/userbase_check.h"

#include <iterator>

namespace {

struct CountedField {
  std::size_t offset;
  std::size_t room;
};

// The nine counted strings of a record, in their order in it.
constexpr CountedField kCountedFields[] = {
    {kSourceName, kSourceNameRoom},       {kSourceAlias, kSourceAliasRoom},
    {kSourceCity, kSourceCityRoom},       {kSourcePhone, kSourcePhoneTaken},
    {kSourceDate94, kSourceDateRoom},     {kSourceDate103, kSourceDateRoom},
    {kSourceDate112, kSourceDateRoom},    {kSourceDate121, kSourceDateRoom},
    {kSourceComment, kSourceCommentRoom},
};

static_assert(std::size(kCountedFields) == kCountedStrings);

}  // namespace

UserbaseSize userbaseSize(std::uint64_t fileBytes) {
  // 3565 bytes give 2 whole records and 3 bytes left.
  return {fileBytes / kSourceUserSize, fileBytes % kSourceUserSize};
}

FirstRecordCheck checkFirstRecord(const SourceUser& record) {
  FirstRecordCheck check{};
  for (const CountedField& field : kCountedFields) {
    const std::uint8_t length = record.bytes[field.offset];
    // A length equal to the room fits: for a date 8 passes and 9 counts as overlong.
    if (length <= field.room) continue;
    // The count is tested before it grows, so only the first overlong field in table order is
    // recorded.
    if (check.overlongFields++ == 0) {
      check.firstOffset = field.offset;
      check.firstRoom = field.room;
      check.firstLengthByte = length;
    }
  }
  // Four overlong fields still pass; five do not.
  check.holdsUsers = check.overlongFields < kOverlongFieldsOfNoUser;
  return check;
}
