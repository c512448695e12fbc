// The PC keyboard's extended keys: the scan codes the BIOS gives for a function or cursor key
// alone and with Shift, Ctrl or Alt, and the Alt scan codes of the typing keys. Shared by the
// terminal's key decoder and the Windows console's key events, so both builds give the same.
#pragma once

#include <cstdint>

// The scan codes of one key alone and with each modifier.
struct ScanCodes {
  int plain;
  int shift;
  int ctrl;
  int alt;
};

inline constexpr int kNoScanCode = -1;

//   key        plain  Shift  Ctrl  Alt
//   Up         72     72     141   152
//   Down       80     80     145   160
//   Right      77     77     116   157
//   Left       75     75     115   155
//   Home       71     71     119   151
//   End        79     79     117   159
//   PgUp       73     73     132   153
//   PgDn       81     81     118   161
//   Ins        82     82     146   162
//   Del        83     83     147   163
//   F1..F10    59..68 84..93 94..103 104..113
//   F11        133    135    137   139
//   F12        134    136    138   140
//   Shift-Tab  15     15     148   165   (Tab alone is the byte 9)
inline constexpr ScanCodes kUpKey = {72, 72, 141, 152};
inline constexpr ScanCodes kDownKey = {80, 80, 145, 160};
inline constexpr ScanCodes kRightKey = {77, 77, 116, 157};
inline constexpr ScanCodes kLeftKey = {75, 75, 115, 155};
inline constexpr ScanCodes kHomeKey = {71, 71, 119, 151};
inline constexpr ScanCodes kEndKey = {79, 79, 117, 159};
inline constexpr ScanCodes kPgUpKey = {73, 73, 132, 153};
inline constexpr ScanCodes kPgDnKey = {81, 81, 118, 161};
inline constexpr ScanCodes kInsKey = {82, 82, 146, 162};
inline constexpr ScanCodes kDelKey = {83, 83, 147, 163};
inline constexpr ScanCodes kF11Key = {133, 135, 137, 139};
inline constexpr ScanCodes kF12Key = {134, 136, 138, 140};
inline constexpr ScanCodes kShiftTabKey = {15, 15, 148, 165};
inline constexpr ScanCodes kNoKey = {kNoScanCode, kNoScanCode, kNoScanCode, kNoScanCode};

// F1..F10 run in four blocks of ten: alone, Shift, Ctrl, Alt.
constexpr ScanCodes functionKey(int number) {
  return {58 + number, 83 + number, 93 + number, 103 + number};
}

// Alt with a printable key that has no PC Alt code (a shifted symbol, space, a character beyond
// ASCII), as a terminal sends it (ESC and the key): an extended key all the same, 0 and this
// code, which no PC key gives, so that nothing takes it.
inline constexpr int kAltOtherScanCode = 0xFF;

// Ctrl-@ (Ctrl-2): the PC's NUL key, 0 and this scan code.
inline constexpr int kCtrlAtScanCode = 3;

// The scan code of `key` with the modifiers held: Alt wins over Ctrl, Ctrl over Shift.
constexpr int scanCodeWith(const ScanCodes& key, bool shift, bool ctrl, bool alt) {
  if (alt) return key.alt;
  if (ctrl) return key.ctrl;
  if (shift) return key.shift;
  return key.plain;
}

// Alt with a typing key gives 0 and the key's Alt scan code, whatever the Shift state, by the
// byte the key sends (capital and small letters alike); kNoScanCode for a byte of no such key.
//
//   Q W E R T Y U I O P  16..25    1 2 3 4 5 6 7 8 9 0  120..129    Backspace (0x7F, 0x08)  14
//   A S D F G H J K L    30..38    - =                  130 131     Enter (13, 10)          28
//   Z X C V B N M        44..50    [ ]                  26 27       Esc                     1
//   ; ' `                39 40 41  \                    43          Tab                     165
//   , . /                51 52 53
int altScanCode(std::uint8_t byte);
