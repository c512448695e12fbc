#include "tests/support/user_records.h"

#include <cstring>
#include <utility>

#include "records/convert_user.h"
#include "records/source_user.h"

namespace {

// splitmix64: the same sequence everywhere for a seed.
std::uint64_t mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// The counted strings after the name and the characters each field holds.
constexpr std::pair<std::size_t, unsigned> kCountedStringRooms[] = {
    {31, 30}, {62, 15}, {78, 30}, {94, 8}, {103, 8}, {112, 8}, {121, 8}, {1284, 80},
};

}  // namespace

std::string madeUpUser(std::uint64_t seed, std::uint64_t index) {
  std::string record(kSourceUserSize, '\0');
  std::uint64_t state = mix(seed) ^ mix(index + 1);
  for (std::size_t at = 0; at < record.size(); at += 8) {
    state = mix(state);
    for (std::size_t k = 0; k < 8 && at + k < record.size(); ++k) {
      record[at + k] = static_cast<char>(state >> (8 * k));
    }
  }
  const std::string name = "User " + std::to_string(index);
  record[0] = static_cast<char>(name.size());
  record.replace(1, name.size(), name);
  record[944] = '\0';  // security level 0..255: its high byte
  if (index == 0) {
    // The first record tells a userbase from other bytes: each of its counted strings within
    // the room of its field (the phone's 30 with its run-on), the noise under it kept.
    for (const auto& [offset, room] : kCountedStringRooms) {
      record[offset] = static_cast<char>(static_cast<unsigned char>(record[offset]) % (room + 1));
    }
  }
  return record;
}

std::string madeUpUserbase(std::uint64_t seed, std::uint64_t count) {
  std::string bytes;
  bytes.reserve(count * kSourceUserSize);
  for (std::uint64_t index = 0; index < count; ++index) bytes += madeUpUser(seed, index);
  return bytes;
}

std::string sourceRecordWithLength(std::string_view nameBytes, std::uint8_t lengthByte) {
  std::string record(kSourceUserSize, '\0');
  record[0] = static_cast<char>(lengthByte);
  record.replace(1, nameBytes.size(), nameBytes);
  return record;
}

std::string sourceRecord(std::string_view name, std::int16_t securityLevel) {
  std::string record = sourceRecordWithLength(name, static_cast<std::uint8_t>(name.size()));
  const auto level = static_cast<std::uint16_t>(securityLevel);
  record[943] = static_cast<char>(level & 0xFF);
  record[944] = static_cast<char>(level >> 8);
  return record;
}

std::string defaultConversion(const std::string& userbase) {
  ConversionOptions options{};
  options.useSecLevelAsAcp = true;
  SourceUser source{};
  TargetUser target{};  // one buffer for the whole run, as the program keeps it
  std::string converted;
  for (std::size_t at = 0; at + kSourceBytes <= userbase.size(); at += kSourceBytes) {
    std::memcpy(source.bytes.data(), userbase.data() + at, kSourceBytes);
    convertUser(source, options, target);
    converted.append(reinterpret_cast<const char*>(target.bytes.data()), target.bytes.size());
  }
  return converted;
}
