// The bytes of the PC keys and controls that the console, the key decoders and the dialogue
// test for, and the name editor's rule on which typed bytes are characters of a name.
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

// A typed byte the name editor takes as a character of the name: bytes 0 to 30 are keys it
// ignores or acts on (Backspace, Enter, Esc), every other code page 437 byte is a character.
// A typed character that code page 437 lacks never becomes a byte at all.
inline constexpr bool isNameByte(std::uint8_t byte) { return byte >= 31; }
