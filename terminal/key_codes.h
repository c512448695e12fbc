// The bytes of the PC keys and controls that the console, the key decoders and the dialogue
// test for.
#pragma once

#include <cstdint>

// The first byte of an extended key: the scan code comes as the next byte.
inline constexpr std::uint8_t kExtendedKey = 0;
inline constexpr std::uint8_t kCtrlC = 3;  // the break, Ctrl-C as a byte
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
// What a terminal's Backspace sends (the termios erase character); the PC's is 8.
inline constexpr std::uint8_t kDelete = 0x7F;
