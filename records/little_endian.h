// Reads and writes little-endian numbers in record bytes, least significant byte first.
#pragma once

#include <cstdint>
#include <cstring>

// Both userbases store their numbers least significant byte first, whatever the machine's own
// order; the shifts below say so explicitly instead of laying a packed struct over the bytes.

constexpr std::uint16_t loadUint16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Two's complement: 0xFFFF is -1 and 0x8000 is -32768.
constexpr std::int16_t loadInt16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(loadUint16(at));
}

constexpr std::uint32_t loadUint32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

constexpr std::int32_t loadInt32(const std::uint8_t* at) {
  return static_cast<std::int32_t>(loadUint32(at));
}

constexpr void storeUint16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void storeUint32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
  at[2] = static_cast<std::uint8_t>(value >> 16);
  at[3] = static_cast<std::uint8_t>(value >> 24);
}

constexpr void storeInt32(std::uint8_t* at, std::int32_t value) {
  storeUint32(at, static_cast<std::uint32_t>(value));
}

constexpr void storeUint64(std::uint8_t* at, std::uint64_t value) {
  storeUint32(at, static_cast<std::uint32_t>(value));
  storeUint32(at + 4, static_cast<std::uint32_t>(value >> 32));
}

// An IEEE 754 double in its 8 bytes, least significant first. The double's bits are taken
// with memcpy, which every compiler makes one move and every standard library has.
inline void storeFloat64(std::uint8_t* at, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  storeUint64(at, bits);
}
