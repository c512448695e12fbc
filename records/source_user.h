// The user record of the Quillmark userbase: 1781 bytes, one per user, back to back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::size_t kSourceUserSize = 1781;

struct SourceUser {
  std::array<std::uint8_t, kSourceUserSize> bytes;
};
static_assert(sizeof(SourceUser) == kSourceUserSize);

// The user's name as its length byte gives it, not capped at the field's 30: a longer length
// runs on into the bytes that follow the field.
std::string_view userName(const SourceUser& user);
