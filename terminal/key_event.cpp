// Windows console key events as PC keys. The console already gives the PC's virtual key and
// scan code with every event, so no sequence has to be decoded:
//
//   - A key release gives nothing, with one exception: Alt held while digits are typed on the
//     numeric keypad composes a character (Alt-1-3-0 is é), and the console hands that
//     character over with the release of Alt. The keypad keys typed meanwhile give nothing.
//   - Esc is 27 at once (some consoles report it with no character), Enter 13, Backspace 8
//     (with Ctrl too, as on a terminal).
//   - Function and cursor keys are 0 and the PC scan code for the key and its modifiers, by
//     virtual key (pc_keys.h); F11 and F12 are 133 and 134 as the PC's BIOS gives them, not
//     the keyboard's own 87 and 88. Shift-Tab, Ctrl-Tab and Alt-Tab are 0 15, 0 148, 0 165.
//   - Alt with a typing key is 0 and the key's Alt scan code (Alt-X 0 45, Alt-1 0 120), by the
//     key's scan code, so that Shift changes nothing; Ctrl and Alt together with a character
//     are AltGr on many keyboards and give the character.
//   - Ctrl-@ (Ctrl-2), which has no character, is 0 3.
//   - A character is its code page 437 byte: ASCII as it stands, others through the table's
//     upper half; one with no byte there (and each half of a surrogate pair) is ignored.
#include "terminal/key_event.h"

#include "terminal/cp437.h"
#include "terminal/key_codes.h"
#include "terminal/pc_keys.h"

namespace {

// Virtual key codes.
constexpr std::uint16_t kVkBack = 0x08;
constexpr std::uint16_t kVkTab = 0x09;
constexpr std::uint16_t kVkReturn = 0x0D;
constexpr std::uint16_t kVkMenu = 0x12;  // Alt
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkPrior = 0x21;
constexpr std::uint16_t kVkNext = 0x22;
constexpr std::uint16_t kVkEnd = 0x23;
constexpr std::uint16_t kVkHome = 0x24;
constexpr std::uint16_t kVkLeft = 0x25;
constexpr std::uint16_t kVkUp = 0x26;
constexpr std::uint16_t kVkRight = 0x27;
constexpr std::uint16_t kVkDown = 0x28;
constexpr std::uint16_t kVkInsert = 0x2D;
constexpr std::uint16_t kVkDelete = 0x2E;
constexpr std::uint16_t kVkDigit2 = 0x32;
constexpr std::uint16_t kVkNumpad0 = 0x60;
constexpr std::uint16_t kVkNumpad9 = 0x69;
constexpr std::uint16_t kVkF1 = 0x70;
constexpr std::uint16_t kVkF10 = 0x79;
constexpr std::uint16_t kVkF11 = 0x7A;
constexpr std::uint16_t kVkF12 = 0x7B;

// The scan codes of the keys on the main block whose Alt scan code is the key's own.
constexpr bool altKeepsScanCode(int scanCode) {
  return scanCode == 1 || scanCode == 14 || (scanCode >= 16 && scanCode <= 28) ||
         (scanCode >= 30 && scanCode <= 41) || (scanCode >= 43 && scanCode <= 53);
}

// Alt with the key of scan code `scanCode` on the main block; kNoScanCode when it has none.
int altScanCodeOfKey(int scanCode) {
  if (scanCode >= 2 && scanCode <= 13) return scanCode + 118;  // 1..0 - = are 120..131
  if (scanCode == 15) return kShiftTabKey.alt;                 // Tab
  return altKeepsScanCode(scanCode) ? scanCode : kNoScanCode;
}

ScanCodes extendedKey(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case kVkUp:
      return kUpKey;
    case kVkDown:
      return kDownKey;
    case kVkRight:
      return kRightKey;
    case kVkLeft:
      return kLeftKey;
    case kVkHome:
      return kHomeKey;
    case kVkEnd:
      return kEndKey;
    case kVkPrior:
      return kPgUpKey;
    case kVkNext:
      return kPgDnKey;
    case kVkInsert:
      return kInsKey;
    case kVkDelete:
      return kDelKey;
    case kVkF11:
      return kF11Key;
    case kVkF12:
      return kF12Key;
    default:
      if (virtualKey >= kVkF1 && virtualKey <= kVkF10) return functionKey(virtualKey - kVkF1 + 1);
      return kNoKey;
  }
}

// A key of the numeric keypad, which Alt turns into a digit of a character code: the digits
// themselves with Num Lock on, the cursor keys they share without it (no enhanced-key flag).
bool isKeypadDigit(const KeyEvent& e) {
  if (e.virtualKey >= kVkNumpad0 && e.virtualKey <= kVkNumpad9) return true;
  if ((e.modifiers & kEnhancedKey) != 0) return false;
  switch (e.virtualKey) {
    case kVkInsert:
    case kVkEnd:
    case kVkDown:
    case kVkNext:
    case kVkLeft:
    case kVkRight:
    case kVkHome:
    case kVkUp:
    case kVkPrior:
      return true;
    default:
      return e.virtualKey == 0x0C;  // keypad 5 without Num Lock (VK_CLEAR)
  }
}

KeyBytes none() { return {{0, 0, 0, 0}, 0}; }

KeyBytes byte(std::uint8_t value) { return {{value, 0, 0, 0}, 1}; }

KeyBytes extended(int scanCode) {
  if (scanCode == kNoScanCode) return none();
  return {{0, static_cast<std::uint8_t>(scanCode), 0, 0}, 2};
}

KeyBytes character(char16_t unit) {
  if (unit < 0x80) return byte(static_cast<std::uint8_t>(unit));
  if (unit >= 0xD800 && unit <= 0xDFFF) return none();  // beyond code page 437 in any case
  const int cp437 = byteForTypedCharacter(unit);
  return cp437 >= 0 ? byte(static_cast<std::uint8_t>(cp437)) : none();
}

}  // namespace

KeyBytes keyBytesOfEvent(const KeyEvent& e) {
  if (!e.keyDown) {
    // The character composed on the keypad comes with the release of Alt.
    if (e.virtualKey == kVkMenu && e.character != 0) return character(e.character);
    return none();
  }
  const bool shift = (e.modifiers & kShiftPressed) != 0;
  const bool ctrl = (e.modifiers & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  const bool alt = (e.modifiers & (kLeftAltPressed | kRightAltPressed)) != 0;

  const ScanCodes key = extendedKey(e.virtualKey);
  if (key.plain != kNoScanCode) {
    if (alt && !ctrl && isKeypadDigit(e)) return none();  // a digit of a composed character
    return extended(scanCodeWith(key, shift, ctrl, alt));
  }
  if (e.virtualKey == kVkTab) {
    if (!shift && !ctrl && !alt) return byte(kTab);
    return extended(scanCodeWith(kShiftTabKey, shift, ctrl, alt));
  }
  if (alt && !ctrl) {
    if (e.virtualKey >= kVkNumpad0 && e.virtualKey <= kVkNumpad9) return none();
    // By the key, not by what it types, so Shift makes no difference; a synthesised event
    // without a scan code falls back to its character.
    int code = altScanCodeOfKey(e.scanCode);
    if (code == kNoScanCode && e.scanCode == 0 && e.character != 0 && e.character < 0x80) {
      code = altScanCode(static_cast<std::uint8_t>(e.character));
    }
    if (code != kNoScanCode) return extended(code);
  }
  switch (e.virtualKey) {
    case kVkEscape:
      return byte(kEsc);
    case kVkReturn:
      return byte(kEnter);
    case kVkBack:
      // Ctrl-Backspace types DEL (127); on a terminal both are Backspace, and so they are here.
      return byte(kBackspace);
    default:
      break;
  }
  if (e.character == 0) {
    if (ctrl && e.virtualKey == kVkDigit2) return extended(kCtrlAtScanCode);
    return none();  // a modifier alone, or a key that types nothing
  }
  return character(e.character);
}
