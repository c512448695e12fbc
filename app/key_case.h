// Keys and paths are compared in upper case: only a to z change.
#pragma once

#include <cstdint>

inline std::uint8_t upperCasedKey(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<std::uint8_t>(key - 0x20) : key;
}
