// Key decoding for a terminal in raw mode. What terminals send, and what a PC keyboard gives
// for it (extended keys as 0 and the scan code):
//
//   Up Down Right Left  ESC [ A..D, ESC O A..D                     72 80 77 75
//   Home                ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~     71
//   End                 ESC [ F, ESC O F, ESC [ 4 ~, ESC [ 8 ~     79
//   PgUp PgDn           ESC [ 5 ~, ESC [ 6 ~                       73 81
//   Ins Del             ESC [ 2 ~, ESC [ 3 ~                       82 83
//   F1-F4               ESC O P..S, ESC [ 11..14 ~, ESC [ [ A..D   59-62
//   F5                  ESC [ 15 ~, ESC [ [ E                      63
//   F6-F10              ESC [ 17 ~ .. ESC [ 21 ~ (16 is skipped)   64-68
//   F11 F12             ESC [ 23 ~, ESC [ 24 ~                     133 134
//   Shift-Tab           ESC [ Z                                    15
//
// `ESC [ [ A..E` is the Linux console's form. xterm adds a modifier as a further parameter,
// `ESC [ 1 ; 5 C` (Ctrl-Right) or `ESC [ 5 ; 5 ~` (Ctrl-PgUp), and F1-F4 with a modifier come
// as CSI, `ESC [ 1 ; 2 R` (Shift-F3): the modifier is dropped and the plain key's scan code
// given. A cursor position report `ESC [ row ; col R` is taken by the console itself while it
// waits for one; here it is just a sequence of no known key.
//
// A sequence is ESC, `[` or `O`, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F and
// one final byte 0x40-0x7E. One we do not know is swallowed whole: its bytes are never handed
// on as keys. A control byte or a byte of 0x80 and up cannot stand inside a sequence: it
// breaks the sequence off (dropped) and counts on its own, so an Esc pressed after a garbled
// sequence is not lost.
//
// Other keys: Backspace arrives as 0x7F (the termios erase character) or 0x08, both become 8.
// Ctrl-@ arrives as NUL, which is the PC's 0 with scan code 3; handing it on as a bare 0 would
// make the next key read as a scan code. Bytes of 0x80 and up are UTF-8: a typed character
// becomes its code page 437 byte, one with no byte there is ignored.
#include "platform/key_decoder.h"

#include <cstddef>

#include "platform/cp437.h"

namespace {

enum State : int {
  kGround = 0,
  kEscape,    // ESC came: a lone Esc or the start of a sequence
  kSequence,  // ESC and its introducer came; parameters or the final byte follow
  kUtf8,      // the lead byte of a UTF-8 character came
};

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 0x7F;
constexpr int kNoKey = -1;
// Parameters above this are no key: stop adding digits so the value cannot overflow.
constexpr int kLargestParameter = 999;

// Scan codes of the PC keyboard.
constexpr int kScanCtrlAt = 3;
constexpr int kScanShiftTab = 15;
constexpr int kScanF1 = 59;
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPgUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPgDn = 81;
constexpr int kScanIns = 82;
constexpr int kScanDel = 83;
constexpr int kScanF11 = 133;
constexpr int kScanF12 = 134;

void append(KeyBytes& out, const std::uint8_t* bytes, int count) {
  if (out.count < 0 || out.count + count > static_cast<int>(sizeof out.bytes)) return;
  for (int i = 0; i < count; ++i) out.bytes[out.count++] = bytes[i];
}

void appendByte(KeyBytes& out, std::uint8_t byte) { append(out, &byte, 1); }

void appendExtended(KeyBytes& out, int scanCode) {
  const std::uint8_t key[2] = {0, static_cast<std::uint8_t>(scanCode)};
  append(out, key, 2);
}

struct KeyForm {
  int code;  // the final letter, or the number before `~`
  int scanCode;
};

// Final letters that mean the same key after CSI and SS3.
constexpr KeyForm kLetterKeys[] = {
    {'A', kScanUp},  {'B', kScanDown}, {'C', kScanRight},  {'D', kScanLeft},   {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF1 + 1}, {'R', kScanF1 + 2}, {'S', kScanF1 + 3},
};

// The numbers of the VT220 forms `ESC [ n ~` (16 and 22 were never used for keys).
constexpr KeyForm kTildeKeys[] = {
    {1, kScanHome},    {2, kScanIns},     {3, kScanDel},     {4, kScanEnd},     {5, kScanPgUp},
    {6, kScanPgDn},    {7, kScanHome},    {8, kScanEnd},     {11, kScanF1},     {12, kScanF1 + 1},
    {13, kScanF1 + 2}, {14, kScanF1 + 3}, {15, kScanF1 + 4}, {17, kScanF1 + 5}, {18, kScanF1 + 6},
    {19, kScanF1 + 7}, {20, kScanF1 + 8}, {21, kScanF1 + 9}, {23, kScanF11},    {24, kScanF12},
};

template <std::size_t N>
int scanCodeOf(const KeyForm (&forms)[N], int code) {
  for (const KeyForm& form : forms) {
    if (form.code == code) return form.scanCode;
  }
  return kNoKey;
}

int scanCodeOfSequence(const KeyDecoder& d, std::uint8_t final) {
  if (d.unknown) return kNoKey;
  if (d.linuxBracket) {
    // ESC [ [ A..E: F1-F5 (a parameter byte after the brackets has made it unknown).
    return final >= 'A' && final <= 'E' ? kScanF1 + (final - 'A') : kNoKey;
  }
  if (d.introducer == 'O') return scanCodeOf(kLetterKeys, final);  // any parameter is a modifier
  if (final == '~') return d.hasParameter ? scanCodeOf(kTildeKeys, d.parameter) : kNoKey;
  // A letter after CSI takes no first parameter but 1, which xterm puts before a modifier.
  if (d.hasParameter && d.parameter != 1) return kNoKey;
  if (final == 'Z') return kScanShiftTab;
  return scanCodeOf(kLetterKeys, final);
}

void startSequence(KeyDecoder& d, std::uint8_t introducer) {
  d.state = kSequence;
  d.introducer = introducer;
  d.linuxBracket = false;
  d.parameterEnded = false;
  d.unknown = false;
  d.parameter = 0;
  d.hasParameter = false;
}

void startUtf8(KeyDecoder& d, char32_t bits, int remaining) {
  d.state = kUtf8;
  d.codePoint = bits;
  d.utf8Remaining = remaining;
  d.utf8Length = remaining + 1;
}

void finishUtf8(KeyDecoder& d, KeyBytes& out) {
  d.state = kGround;
  const char32_t c = d.codePoint;
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[d.utf8Length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return;
  const int byte = byteForTypedCharacter(c);
  if (byte >= 0) appendByte(out, static_cast<std::uint8_t>(byte));
}

void decodeGround(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  if (byte == kEsc) {
    d.state = kEscape;
  } else if (byte == 0) {
    appendExtended(out, kScanCtrlAt);
  } else if (byte == kDelete || byte == kBackspace) {
    appendByte(out, kBackspace);
  } else if (byte < 0x80) {
    appendByte(out, byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    startUtf8(d, byte & 0x1F, 1);
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    startUtf8(d, byte & 0x0F, 2);
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    startUtf8(d, byte & 0x07, 3);
  }
  // A stray continuation byte, 0xC0, 0xC1 or 0xF5 and up starts no character: dropped.
}

void decodeSequence(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  if (byte >= 0x40 && byte <= 0x7E) {
    if (byte == '[' && d.introducer == '[' && !d.linuxBracket && !d.hasParameter &&
        !d.parameterEnded && !d.unknown) {
      d.linuxBracket = true;  // ESC [ [: the Linux console's F1-F5 follow
      return;
    }
    const int scanCode = scanCodeOfSequence(d, byte);
    d.state = kGround;
    if (scanCode != kNoKey) appendExtended(out, scanCode);
    return;
  }
  if (byte >= 0x30 && byte <= 0x3F) {
    if (d.linuxBracket) {
      d.unknown = true;
    } else if (d.parameterEnded) {
      // Later parameters (the modifier) do not change the key.
    } else if (byte >= '0' && byte <= '9') {
      if (d.parameter > kLargestParameter) {
        d.unknown = true;
      } else {
        d.parameter = d.parameter * 10 + (byte - '0');
      }
      d.hasParameter = true;
    } else if (byte == ';') {
      d.parameterEnded = true;
    } else {
      d.unknown = true;  // ':' or a private marker such as '?' or '<': a report, not a key
    }
    return;
  }
  if (byte >= 0x20 && byte <= 0x2F) {
    d.unknown = true;  // an intermediate byte: no key sequence has one
    return;
  }
  // A control byte or 0x80 and up breaks the sequence off; the byte counts on its own.
  d.state = kGround;
  decodeGround(d, byte, out);
}

void decodeUtf8(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  if ((byte & 0xC0) != 0x80) {
    // The character broke off: drop it and take this byte afresh.
    d.state = kGround;
    decodeGround(d, byte, out);
    return;
  }
  d.codePoint = (d.codePoint << 6) | (byte & 0x3F);
  if (--d.utf8Remaining == 0) finishUtf8(d, out);
}

}  // namespace

void decodeKeyByte(KeyDecoder& decoder, std::uint8_t byte, KeyBytes& out) {
  switch (decoder.state) {
    case kEscape:
      if (byte == '[' || byte == 'O') {
        startSequence(decoder, byte);
        return;
      }
      // Esc followed by a byte that starts no sequence stood alone; the byte is its own key.
      appendByte(out, kEsc);
      decoder.state = kGround;
      decodeGround(decoder, byte, out);
      return;
    case kSequence:
      decodeSequence(decoder, byte, out);
      return;
    case kUtf8:
      decodeUtf8(decoder, byte, out);
      return;
    default:
      decoder.state = kGround;
      decodeGround(decoder, byte, out);
      return;
  }
}

void decodeKeyPause(KeyDecoder& decoder, KeyBytes& out) {
  if (decoder.state == kEscape) appendByte(out, kEsc);
  decoder.state = kGround;
}

bool keyDecoderPending(const KeyDecoder& decoder) { return decoder.state != kGround; }
