// The user record of the vELOUR! USERS.DAT: 1000 bytes, one per user, back to back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kTargetUserSize = 1000;

struct TargetUser {
  std::array<std::uint8_t, kTargetUserSize> bytes;
};
static_assert(sizeof(TargetUser) == kTargetUserSize);
