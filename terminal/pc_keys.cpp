/*
 * Builds a table at compile time from the byte a typing key sends to its Alt scan code; the lookup
 * turns its empty entries into kNoScanCode.
 */
#include "terminal/pc_keys.h"

#include <array>
#include <string_view>

#include "terminal/key_codes.h"

namespace {

// Alt scan codes by the byte the key sends; 0 is none.
constexpr std::array<std::uint8_t, 128> kAltScanCodes = [] {
  std::array<std::uint8_t, 128> codes{};
  // The order of `keys` matters: each takes the next code, so 'e', third from 16, gets 18.
  const auto run = [&codes](std::string_view keys, int first) {
    for (const char key : keys) {
      const auto code = static_cast<std::uint8_t>(first++);
      codes[static_cast<std::uint8_t>(key)] = code;
      // Only letters get their shifted byte too; '!' stays 0.
      if (key >= 'a' && key <= 'z') codes[static_cast<std::uint8_t>(key - 'a' + 'A')] = code;
    }
  };
  run("qwertyuiop[]", 16);
  run("asdfghjkl;'`", 30);
  run("\\zxcvbnm,./", 43);
  run("1234567890-=", 120);
  codes[kDelete] = 14;
  codes[kBackspace] = 14;
  codes['\r'] = 28;
  codes['\n'] = 28;
  codes[kEsc] = 1;
  codes['\t'] = 165;
  return codes;
}();

}  // namespace

int altScanCode(std::uint8_t byte) {
  // Bytes from 128 up would index past the table.
  const int code = byte < kAltScanCodes.size() ? kAltScanCodes[byte] : 0;
  return code != 0 ? code : kNoScanCode;
}
