// User records for tests: source records with the fields a test names, and made-up userbases,
// the same for a seed wherever they are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Made-up users: record `index` of the userbase `seed` is 1781 bytes of noise (every counted
// string's length byte included) under a readable name "User <index>" and a security level
// of 0..255, so that no two records are alike and every field of a record matters. Only the
// first record's length bytes are within their fields' rooms, as a userbase's first record is.
std::string madeUpUser(std::uint64_t seed, std::uint64_t index);
std::string madeUpUserbase(std::uint64_t seed, std::uint64_t count);

// A Quillmark source record of 1781 bytes: zero but for the user's name (offset 0, counted,
// length byte as given so a test may lie about it) and the security level (offset 943, int16
// little-endian).
std::string sourceRecord(std::string_view name, std::int16_t securityLevel = 10);
std::string sourceRecordWithLength(std::string_view nameBytes, std::uint8_t lengthByte);

inline constexpr std::size_t kSourceBytes = 1781;
inline constexpr std::size_t kTargetBytes = 1000;

// What the conversion of `userbase` (whole records) with the dialogue's defaults (the security
// level as ACP name, no EALL messages) must write, made here in process record by record into
// one target record, as the program keeps it (a byte a record leaves alone is the one before's):
// the yardstick a run's USERS.DAT is held against.
std::string defaultConversion(const std::string& userbase);

// The ACP name of a USERS.DAT record as bytes 202..205 hold it: the length, then the characters,
// zeros after them.
inline std::string acpBytes(int length, std::string_view characters) {
  std::string field(4, '\0');
  field[0] = static_cast<char>(length);
  field.replace(1, characters.size(), characters);
  return field;
}
// Bytes 202..205 (the ACP name) and 535 (EALL) of record k of a USERS.DAT.
inline std::string acpField(const std::string& target, std::size_t k) {
  return target.substr(k * kTargetBytes + 202, 4);
}
inline int eallFlag(const std::string& target, std::size_t k) {
  return static_cast<unsigned char>(target[k * kTargetBytes + 535]);
}
