// A counted string of capacity N: byte 0 holds the length (0..N), bytes 1..length the
// characters, code page 437 bytes as they stand. Storing a text writes only its length byte
// and the characters it keeps; the bytes after them hold what they held before.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

template <std::size_t N>
struct CountedString {
  static_assert(N <= 255, "the length is one byte");
  static constexpr std::size_t capacity = N;

  std::array<std::uint8_t, N + 1> bytes;

  std::size_t length() const { return bytes[0]; }

  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data() + 1), std::min<std::size_t>(bytes[0], N)};
  }

  // Keeps the first N characters of a longer text; the tail beyond them is left as it was.
  void assign(std::string_view text) {
    const std::size_t kept = std::min(text.size(), N);
    bytes[0] = static_cast<std::uint8_t>(kept);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(text.data()), kept, bytes.begin() + 1);
  }

  // Appends one character when there is room; returns whether it did.
  bool append(std::uint8_t character) {
    if (bytes[0] >= N) return false;
    bytes[++bytes[0]] = character;
    return true;
  }

  // Removes the last character when there is one; returns whether it did.
  bool removeLast() {
    if (bytes[0] == 0) return false;
    --bytes[0];
    return true;
  }

  void clear() { bytes[0] = 0; }
};
