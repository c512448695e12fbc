#include "records/userbase_check.h"

#include <algorithm>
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

namespace {

// `record`: the 1781 bytes of a record.
FirstRecordCheck checkRecordBytes(std::span<const std::uint8_t> record) {
  FirstRecordCheck check{};
  for (const CountedField& field : kCountedFields) {
    const std::uint8_t length = record[field.offset];
    if (length <= field.room) continue;
    if (check.overlongFields++ == 0) {
      check.firstOffset = field.offset;
      check.firstRoom = field.room;
      check.firstLengthByte = length;
    }
  }
  check.holdsUsers = check.overlongFields < kOverlongFieldsOfNoUser;
  return check;
}

}  // namespace

FirstRecordCheck checkFirstRecord(const SourceUser& record) {
  return checkRecordBytes(record.bytes);
}

namespace {

// Files that say what they are in their first bytes. None of them is a userbase's first
// record: each one's bytes at 0 are a name's length byte past its room, or a name's first
// characters no one types (the tar one stands among bytes the conversion never reads).
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view kind;  // as the report names it: "it is " and this
};
using namespace std::string_view_literals;
constexpr Signature kSignatures[] = {
    {0, "PK\x03\x04"sv, "a zip archive"},
    {0, "PK\x05\x06"sv, "a zip archive"},  // one that holds no file
    {0, "\x1f\x8b\x08"sv, "a gzip file"},
    {257, "ustar"sv, "a tar archive"},
    {0,
     "\x7f"
     "ELF"sv,
     "an ELF program"},
    {0, "MZ"sv, "a Windows program"},  // where the offset at 60 names a "PE\0\0" header
    {0, "SQLite format 3\0"sv, "an SQLite database"},
    {0, "%PDF-"sv, "a PDF document"},
    {0, "\xff\xfe"sv, "UTF-16 text"},
    {0, "\xfe\xff"sv, "UTF-16 text"},
    {0, "\xef\xbb\xbf"sv, "UTF-8 text"},
};

bool holdsAt(std::span<const std::uint8_t> head, std::size_t offset, std::string_view bytes) {
  if (offset > head.size() || bytes.size() > head.size() - offset) return false;
  return std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// A Windows program's DOS header: "MZ", and at 60 the offset of its "PE\0\0" header. "MZ"
// alone could be a name of length byte 77.
constexpr std::size_t kPeHeaderOffset = 60;
bool holdsPeHeader(std::span<const std::uint8_t> head) {
  if (head.size() < kPeHeaderOffset + 4) return false;
  const std::uint32_t at = static_cast<std::uint32_t>(head[kPeHeaderOffset]) |
                           static_cast<std::uint32_t>(head[kPeHeaderOffset + 1]) << 8 |
                           static_cast<std::uint32_t>(head[kPeHeaderOffset + 2]) << 16 |
                           static_cast<std::uint32_t>(head[kPeHeaderOffset + 3]) << 24;
  return holdsAt(head, at, "PE\0\0"sv);
}

std::string_view signatureOf(std::span<const std::uint8_t> head) {
  for (const Signature& signature : kSignatures) {
    if (!holdsAt(head, signature.offset, signature.bytes)) continue;
    if (signature.bytes == "MZ"sv && !holdsPeHeader(head)) continue;
    return signature.kind;
  }
  return {};
}

bool holdsUsersDatBytes(std::span<const std::uint8_t> record) {
  const auto counted = [&](std::size_t offset, std::string_view text) {
    return record[offset] == text.size() && holdsAt(record, offset + 1, text);
  };
  return counted(kTargetMachine, kMachineText) && counted(kTargetUnknownDate, kUnknownDateText) &&
         record[kTargetOne400] == 1 && record[kTargetOne401] == 1 &&
         std::all_of(record.begin() + kTargetZeroTail, record.end(),
                     [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

bool readsAsUsersDat(std::span<const std::uint8_t> head, std::uint64_t fileBytes) {
  if (fileBytes == 0 || fileBytes % kTargetUserSize != 0) return false;
  const std::uint64_t records = std::min<std::uint64_t>(fileBytes / kTargetUserSize, kRecordsRead);
  if (head.size() < records * kTargetUserSize) return false;
  for (std::size_t k = 0; k < records; ++k) {
    if (!holdsUsersDatBytes(head.subspan(k * kTargetUserSize, kTargetUserSize))) return false;
  }
  return true;
}

FileReading readFileHead(std::span<const std::uint8_t> head, std::uint64_t fileBytes) {
  FileReading reading{
      FileKind::userbase, {}, std::min<std::uint64_t>(fileBytes / kSourceUserSize, kRecordsRead)};
  const std::size_t readBytes = std::min<std::size_t>(
      head.size(), static_cast<std::size_t>(reading.recordsRead) * kSourceUserSize);
  if (fileBytes == 0) return reading;
  if (reading.signature = signatureOf(head); !reading.signature.empty()) {
    reading.kind = FileKind::signature;
  } else if (readsAsUsersDat(head, fileBytes)) {
    reading.kind = FileKind::usersDat;
  } else if (readBytes > 0 && std::all_of(head.begin(), head.begin() + readBytes,
                                          [](std::uint8_t byte) { return byte == 0; })) {
    reading.kind = FileKind::zeroRecords;
  }
  return reading;
}

bool readsAsUserbase(std::span<const std::uint8_t> head, std::uint64_t fileBytes) {
  if (fileBytes == 0 || fileBytes % kSourceUserSize != 0 || head.size() < kSourceUserSize) {
    return false;
  }
  if (readFileHead(head, fileBytes).kind != FileKind::userbase) return false;
  return checkRecordBytes(head.first(kSourceUserSize)).holdsUsers;
}
