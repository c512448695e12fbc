// Numbers in decimal into a caller's buffer, for the parameters of terminal sequences and the
// numbers the program writes.
#pragma once

#include <charconv>

// Writes the decimal digits of `value` (a minus sign first when it is negative) from `out`, no
// further than `limit`; returns the new end (`limit` when they did not fit, then cut short).
inline char* appendDecimal(char* out, char* limit, long long value) {
  const std::to_chars_result result = std::to_chars(out, limit, value);
  return result.ec == std::errc() ? result.ptr : limit;
}
