// Turns a Windows console key event (what ReadConsoleInputW reports for a key) into the bytes
// a PC keyboard gives: a character as its code page 437 byte, an extended key (function,
// cursor and Alt keys) as 0 and its scan code. Holds no I/O, and uses the console's documented
// values rather than its headers, so it is built and tested on every platform.
#pragma once

#include <cstdint>

#include "terminal/key_decoder.h"

// The fields of KEY_EVENT_RECORD that matter here.
struct KeyEvent {
  bool keyDown;
  std::uint16_t virtualKey;  // wVirtualKeyCode
  std::uint16_t scanCode;    // wVirtualScanCode
  char16_t character;        // uChar.UnicodeChar: a UTF-16 code unit, 0 for none
  std::uint32_t modifiers;   // dwControlKeyState
};

// dwControlKeyState bits.
inline constexpr std::uint32_t kRightAltPressed = 0x0001;
inline constexpr std::uint32_t kLeftAltPressed = 0x0002;
inline constexpr std::uint32_t kRightCtrlPressed = 0x0004;
inline constexpr std::uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr std::uint32_t kShiftPressed = 0x0010;
inline constexpr std::uint32_t kEnhancedKey = 0x0100;

// The key bytes of one event (none for a key release, a modifier key alone, a key with no PC
// byte); the event's repeat count is the caller's.
KeyBytes keyBytesOfEvent(const KeyEvent& event);
