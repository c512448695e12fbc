// Windows console key events as PC key bytes. The events are written as the console reports
// them (virtual key, scan code, UTF-16 character, modifier state), with the values Windows
// documents.
#include "terminal/key_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds single console key events to keyBytesOfEvent and compares the bytes that come back with a
// table. A row's event is built by down, or spelled out in full when the key is released; bytesOf
// turns the answer into a vector, and the loop at the end checks it against the row. No state
// passes from one row to the next, so their order does not matter.
constexpr std::uint32_t kAlt = kLeftAltPressed;
// Alt and Ctrl here are the left-hand keys. Rows about the right-hand ones name kRightAltPressed
// or kRightCtrlPressed themselves, so that both flags of each pair are tried.
constexpr std::uint32_t kCtrl = kLeftCtrlPressed;
constexpr std::uint32_t kShift = kShiftPressed;

// Only the first count bytes are copied, so the unused rest of the array never enters a
// comparison. An event that gives no key has a count of 0 and becomes an empty vector.
std::vector<int> bytesOf(const KeyEvent& event) {
  const KeyBytes out = keyBytesOfEvent(event);
  return std::vector<int>(out.bytes, out.bytes + out.count);
}

// The leading true marks the key as pressed. Rows for a release write the braces out with false
// instead, since this helper cannot make one.
KeyEvent down(std::uint16_t virtualKey, std::uint16_t scanCode, char16_t character,
              std::uint32_t modifiers = 0) {
  return {true, virtualKey, scanCode, character, modifiers};
}

TEST(KeyEventTest, KeysAsThePcGivesThem) {
  static const struct {
    const char* label;
    // Some neighbouring rows differ in one field on purpose. PgDn with Alt held gives nothing
    // without kEnhancedKey, because it is then keypad 3 adding a digit to a character code; with
    // the flag it is the grey key and gives 0, 161.
    KeyEvent event;
    // One number is a character, a 0 with a second number is an extended key, and an empty list
    // means the event gives no key. The second number is often the scan code (Up, 0x48, gives 72)
    // but not with every modifier: Ctrl-Right has scan code 0x4D, which is 77, and gives 116.
    std::vector<int> bytes;
  } cases[] = {
      {"a", down(0x41, 0x1E, u'a'), {'a'}},
      {"Shift-A", down(0x41, 0x1E, u'A', kShift), {'A'}},
      {"Enter", down(0x0D, 0x1C, u'\r'), {13}},
      {"Backspace", down(0x08, 0x0E, u'\b'), {8}},
      {"Ctrl-Backspace types DEL, still Backspace", down(0x08, 0x0E, 0x7F, kCtrl), {8}},
      {"Esc with its character", down(0x1B, 0x01, 0x1B), {27}},
      {"Esc without a character (wine)", down(0x1B, 0x01, 0), {27}},
      {"Tab", down(0x09, 0x0F, u'\t'), {9}},
      {"Shift-Tab", down(0x09, 0x0F, u'\t', kShift), {0, 15}},
      {"Ctrl-Tab", down(0x09, 0x0F, u'\t', kCtrl), {0, 148}},
      {"Ctrl-A", down(0x41, 0x1E, 1, kCtrl), {1}},
      {"Ctrl-C is its byte: the caller takes it as the break", down(0x43, 0x2E, 3, kCtrl), {3}},
      {"Ctrl-@ has no character", down(0x32, 0x03, 0, kCtrl | kShift), {0, 3}},
      {"e acute", down(0, 0, u'\u00E9'), {0x82}},
      {"small black square", down(0, 0, u'\u25A0'), {0xFE}},
      {"a character code page 437 lacks", down(0, 0, u'\u20AC'), {}},
      {"half of a surrogate pair", down(0, 0, 0xD83D), {}},
      {"Up", down(0x26, 0x48, 0), {0, 72}},
      {"Up, enhanced", down(0x26, 0x48, 0, kEnhancedKey), {0, 72}},
      {"Shift-Up", down(0x26, 0x48, 0, kShift | kEnhancedKey), {0, 72}},
      {"Ctrl-Right", down(0x27, 0x4D, 0, kCtrl | kEnhancedKey), {0, 116}},
      {"Alt-Left", down(0x25, 0x4B, 0, kAlt | kEnhancedKey), {0, 155}},
      {"Ctrl-Alt-Del: Alt wins", down(0x2E, 0x53, 0, kCtrl | kAlt | kEnhancedKey), {0, 163}},
      {"PgDn", down(0x22, 0x51, 0), {0, 81}},
      {"Ctrl-PgUp", down(0x21, 0x49, 0, kRightCtrlPressed), {0, 132}},
      {"Home", down(0x24, 0x47, 0), {0, 71}},
      {"End", down(0x23, 0x4F, 0), {0, 79}},
      {"Ins", down(0x2D, 0x52, 0), {0, 82}},
      {"F1", down(0x70, 0x3B, 0), {0, 59}},
      {"F10", down(0x79, 0x44, 0), {0, 68}},
      {"Shift-F3", down(0x72, 0x3D, 0, kShift), {0, 86}},
      {"Ctrl-F5", down(0x74, 0x3F, 0, kCtrl), {0, 98}},
      {"Alt-F10", down(0x79, 0x44, 0, kAlt), {0, 113}},
      {"F11 is the BIOS's 133, not the key's 87", down(0x7A, 0x57, 0), {0, 133}},
      {"Shift-F12", down(0x7B, 0x58, 0, kShift), {0, 136}},
      {"Alt-F12", down(0x7B, 0x58, 0, kRightAltPressed), {0, 140}},
      {"Alt-X", down(0x58, 0x2D, u'x', kAlt), {0, 45}},
      {"Alt-Q, right Alt", down(0x51, 0x10, u'q', kRightAltPressed), {0, 16}},
      {"Alt-Shift-Q", down(0x51, 0x10, u'Q', kAlt | kShift), {0, 16}},
      {"Alt-1", down(0x31, 0x02, u'1', kAlt), {0, 120}},
      {"Alt-Shift-1 is Alt-1", down(0x31, 0x02, u'!', kAlt | kShift), {0, 120}},
      {"Alt-0", down(0x30, 0x0B, u'0', kAlt), {0, 129}},
      {"Alt-=", down(0xBB, 0x0D, u'=', kAlt), {0, 131}},
      {"Alt-/", down(0xBF, 0x35, u'/', kAlt), {0, 53}},
      {"Alt-Enter", down(0x0D, 0x1C, u'\r', kAlt), {0, 28}},
      {"Alt-Backspace", down(0x08, 0x0E, u'\b', kAlt), {0, 14}},
      {"Alt-Esc", down(0x1B, 0x01, 0, kAlt), {0, 1}},
      {"Alt-Tab", down(0x09, 0x0F, u'\t', kAlt), {0, 165}},
      {"Alt-X made up without a scan code", down(0x58, 0, u'x', kAlt), {0, 45}},
      {"AltGr (Ctrl and Alt) with a character types it",
       down(0x51, 0x10, u'@', kCtrl | kAlt),
       {'@'}},
      {"Alt alone", down(0x12, 0x38, 0, kAlt), {}},
      {"Shift alone", down(0x10, 0x2A, 0, kShift), {}},
      {"Ctrl alone", down(0x11, 0x1D, 0, kCtrl), {}},
      {"a key that types nothing (Caps Lock)", down(0x14, 0x3A, 0), {}},
      {"a key released", {false, 0x41, 0x1E, u'a', 0}, {}},
      {"Num Lock on, keypad 7", down(0x67, 0x47, u'7'), {'7'}},
      {"Num Lock off, keypad 7 is Home", down(0x24, 0x47, 0), {0, 71}},
      {"Alt with keypad 1, Num Lock on: a digit of a character code",
       down(0x61, 0x4F, 0, kAlt),
       {}},
      {"Alt with keypad 3, Num Lock off: also a digit", down(0x22, 0x51, 0, kAlt), {}},
      {"Alt with the grey PgDn is Alt-PgDn", down(0x22, 0x51, 0, kAlt | kEnhancedKey), {0, 161}},
      {"the composed character comes with Alt's release",
       {false, 0x12, 0x38, u'\u00E9', 0},
       {0x82}},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row by its
  // label.
  for (const auto& c : cases) {
    EXPECT_EQ(bytesOf(c.event), c.bytes) << c.label;
  }
}

}  // namespace
