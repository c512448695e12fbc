// The name editor's rule on which typed bytes are characters of a name, shared by the editor
// and by --acp=NAME, which takes a name as if typed into it.
#pragma once

#include <cstdint>

// Bytes 0 to 30 are keys the editor ignores or acts on (Backspace, Enter, Esc); every other code
// page 437 byte is a character. A typed character that code page 437 lacks never becomes a byte
// at all.
inline constexpr bool isNameByte(std::uint8_t byte) { return byte >= 31; }
