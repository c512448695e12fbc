#include "records/convert_user.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/little_endian.h"

namespace {

// Stores the counted string at `text` (length byte, then characters) into a field of
// `capacity`: a longer text keeps its first `capacity` characters. Only the length byte and
// the characters kept are written; the rest of the field keeps what earlier records left.
// Copies `count` bytes (0 to 255) without a call into the library, which costs more than the
// copy for the few bytes of a name: two fixed-size moves that overlap in the middle, as a
// library copy does for small sizes itself.
void copyFew(const std::uint8_t* from, std::size_t count, std::uint8_t* to) {
  if (count >= 16) {
    for (std::size_t at = 0; at + 16 < count; at += 16) std::memcpy(to + at, from + at, 16);
    std::memcpy(to + count - 16, from + count - 16, 16);
  } else if (count >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + count - 8, from + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

void storeCounted(std::uint8_t* field, std::size_t capacity, const std::uint8_t* text) {
  const std::size_t kept = std::min<std::size_t>(text[0], capacity);
  field[0] = static_cast<std::uint8_t>(kept);
  copyFew(text + 1, kept, field + 1);
}

void storeConstantText(std::uint8_t* field, std::string_view text) {
  field[0] = static_cast<std::uint8_t>(text.size());
  std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), field + 1);
}

// A counted-string copy from the source into a target field of the capacity given. The source
// length byte is not checked against its own field: the phone at 78 has room for 15 yet gives
// up to 30 characters, running on into the dates after it.
struct StringCopy {
  std::size_t source;
  std::size_t target;
  std::size_t capacity;
};

constexpr StringCopy kStringCopies[] = {
    {kSourceName, kTargetName, kTargetNameCapacity},
    {kSourceAlias, kTargetAlias, kTargetNameCapacity},
    {kSourceName, kTargetSecondName, kTargetNameCapacity},
    {kSourceName, kTargetThirdName, kTargetNameCapacity},
    {kSourceCity, kTargetCity, kTargetCityCapacity},
    {kSourcePhone, kTargetPhone, kTargetNameCapacity},
    {kSourceDate103, kTargetDate323, kTargetDateCapacity},
    {kSourceDate94, kTargetDate332, kTargetDateCapacity},
    {kSourceDate112, kTargetDate341, kTargetDateCapacity},
    {kSourceDate121, kTargetDate359, kTargetDateCapacity},
    {kSourceComment, kTargetComment, kTargetCommentCapacity},
};

constexpr bool copiesStayInRecords() {
  for (const StringCopy& copy : kStringCopies) {
    if (copy.source + 1 + copy.capacity > kSourceUserSize) return false;
    if (copy.target + 1 + copy.capacity > kTargetUserSize) return false;
  }
  return true;
}
static_assert(copiesStayInRecords());

// A uint16 of the source widened to an int32 of the target: zero-extended, so 0xFFFF is 65535.
struct WordCopy {
  std::size_t source;
  std::size_t target;
};

constexpr WordCopy kWordCopies[] = {
    {kSourceWord945, kTargetWord215},  {kSourceWord947, kTargetWord227},
    {kSourceWord949, kTargetWord231},  {kSourceWord939, kTargetWord259},
    {kSourceWord941, kTargetWord263},  {kSourceWord1260, kTargetWord267},
    {kSourceWord1262, kTargetWord271}, {kSourceWord959, kTargetWord368},
    {kSourceWord959, kTargetWord372},
};

// Single bytes copied as they stand. The byte after each of 951, 953 and 955 is not read.
struct ByteCopy {
  std::size_t source;
  std::size_t target;
};

constexpr ByteCopy kByteCopies[] = {
    {kSourceByte955, kTargetByte210},
    {kSourceByte951, kTargetByte212},
    {kSourceByte953, kTargetByte213},
    {kSourceSecurityLevel, kTargetSecurityLowByte},  // the low byte of the level alone
    {kSourceByte1184, kTargetByte402},
    {kSourceByte1187, targetFlag(kFlagFromSourceByte1187)},
};

// Fixed values. Byte 403 is absent: USERS.DAT has it 0 in every record, which the buffer
// being zero at start and never written gives.
struct FixedByte {
  std::size_t target;
  std::uint8_t value;
};

constexpr FixedByte kFixedBytes[] = {
    {kTargetZeroByte211, 0},
    {kTargetOne400, 1},
    {kTargetOne401, 1},
    {kTargetZeroByte404, 0},
};

constexpr std::size_t kZeroLongs[] = {kTargetZero219, kTargetZero223, kTargetZero251};

// The flag entries with a fixed value. Entries 22..39 are absent: they are never written and
// so stay 0. Entries 41 and 50 have rules of their own.
struct FlagRun {
  std::size_t first;
  std::size_t last;
  std::uint8_t value;
};

constexpr FlagRun kFixedFlags[] = {
    {1, 19, 1},  {20, 21, 0}, {40, 40, 1}, {42, 43, 0}, {44, 49, 1},
    {51, 51, 1}, {52, 53, 0}, {54, 54, 1}, {55, 55, 0}, {56, 150, 1},
};

// The fixed entries as one image of the table, copied in pieces around the entries that are
// never written: a byte at a time they cost more than the rest of the record.
struct FlagImage {
  std::uint8_t bytes[kTargetFlagCount + 1];  // by entry, 1..150
};

constexpr FlagImage kFlagImage = [] {
  FlagImage image{};
  for (const FlagRun& run : kFixedFlags) {
    for (std::size_t entry = run.first; entry <= run.last; ++entry) image.bytes[entry] = run.value;
  }
  return image;
}();

// The pieces: entries 1..21, 40, and 42..150; 41 is the source's byte, written before, and 50
// gets its own rule after.
struct FlagPiece {
  std::size_t first;
  std::size_t last;
};
constexpr FlagPiece kFlagPieces[] = {{1, 21}, {40, 40}, {42, 150}};

constexpr bool piecesHoldEveryFixedFlag() {
  for (const FlagRun& run : kFixedFlags) {
    bool held = false;
    for (const FlagPiece& piece : kFlagPieces) {
      held = held || (run.first >= piece.first && run.last <= piece.last);
    }
    if (!held) return false;
  }
  return true;
}
static_assert(piecesHoldEveryFixedFlag());

}  // namespace

// The tables' loops are unrolled, so that every offset and size is a constant of the code: a
// record is converted a million times, and a loop over a table in memory, with a library call
// for each copy of a size it reads there, costs more than the bytes it moves.
void convertUser(const SourceUser& source, const ConversionOptions& options, TargetUser& target) {
  const std::uint8_t* from = source.bytes.data();
  std::uint8_t* to = target.bytes.data();

#pragma GCC unroll 16
  for (const StringCopy& copy : kStringCopies) {
    storeCounted(to + copy.target, copy.capacity, from + copy.source);
  }
  storeConstantText(to + kTargetMachine, kMachineText);
  storeConstantText(to + kTargetUnknownDate, kUnknownDateText);

  // Only the name's length and characters are written: the field's tail keeps what earlier
  // records left, whichever way each got its name.
  const AcpName acp = acpNameOf(options, loadInt16(from + kSourceSecurityLevel));
  storeCounted(to + kTargetAcpName, kTargetAcpNameCapacity, acp.name.bytes.data());

  storeInt32(to + kTargetSigned206, loadInt16(from + kSourceSigned963));
#pragma GCC unroll 16
  for (const WordCopy& copy : kWordCopies) {
    storeInt32(to + copy.target, loadUint16(from + copy.source));
  }
#pragma GCC unroll 16
  for (const ByteCopy& copy : kByteCopies) to[copy.target] = from[copy.source];
#pragma GCC unroll 16
  for (const FixedByte& fixed : kFixedBytes) to[fixed.target] = fixed.value;
#pragma GCC unroll 16
  for (const std::size_t offset : kZeroLongs) storeInt32(to + offset, 0);
#pragma GCC unroll 16
  for (std::size_t k = 0; k < kTargetZeros275Count; ++k) {
    storeInt32(to + kTargetZeros275 + 4 * k, 0);
  }
#pragma GCC unroll 16
  for (std::size_t k = 0; k < kTargetZeros376Count; ++k) {
    storeInt32(to + kTargetZeros376 + 4 * k, 0);
  }

  // Every int32 has an exact double.
  storeFloat64(to + kTargetDouble235, static_cast<double>(loadInt32(from + kSourceLong1173)));
  storeFloat64(to + kTargetDouble243, static_cast<double>(loadInt32(from + kSourceLong1177)));

  // Copied as its four bytes, not read as a number.
  std::copy_n(from + kSourceRaw1165, 4, to + kTargetRaw255);

#pragma GCC unroll 16
  for (const FlagPiece& piece : kFlagPieces) {
    std::copy_n(kFlagImage.bytes + piece.first, piece.last - piece.first + 1,
                to + targetFlag(piece.first));
  }
  to[targetFlag(kFlagAllowEall)] = options.allowEall ? 1 : 0;

  std::fill_n(to + kTargetZeroTail, kTargetZeroTailSize, std::uint8_t{0});
}

AcpName acpNameOf(const ConversionOptions& options, std::int16_t level) {
  if (options.acpMap != nullptr) {
    if (const CountedString<3>* mapped = acpMapName(*options.acpMap, level)) {
      return {*mapped, AcpNameSource::mapRule};
    }
  }
  if (!options.useSecLevelAsAcp) return {options.defaultAcpName, AcpNameSource::defaultName};
  // The first three characters of the level's text: 1000 gives "100", -100 gives "-10".
  AcpName acp{{}, AcpNameSource::levelText};
  acp.name.assign(intToText(level).text());
  return acp;
}

CountedString<6> intToText(std::int16_t value) {
  CountedString<6> text{};
  // The magnitude in a wider type: -32768 has no positive int16.
  std::int32_t magnitude = value < 0 ? -static_cast<std::int32_t>(value) : value;
  std::uint8_t digits[5];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<std::uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text.append('-');
  while (count > 0) text.append(digits[--count]);
  return text;
}
