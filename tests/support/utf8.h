// UTF-8 for the characters that the terminal emulator reports, so tests compare text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes that a terminal in an ISO-8859-1 locale takes, in the form libvterm takes them (it
// renders UTF-8 only: its 8-bit mode drops the eighth bit of characters): each character of
// 0xA0..0xFF as UTF-8, each C1 control of 0x80..0x9F in its 7-bit form, ESC and the byte less
// 0x40, which acts the same (0x9B, CSI, as ESC [).
inline std::string latin1AsTerminalInput(std::string_view bytes) {
  std::string converted;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      converted += c;
    } else if (byte <= 0x9F) {
      converted += '\x1b';
      converted += static_cast<char>(byte - 0x40);
    } else {
      appendUtf8(converted, byte);
    }
  }
  return converted;
}
