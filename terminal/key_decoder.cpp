// Key decoding for a terminal in raw mode. What terminals send, and what a PC keyboard gives
// for it (extended keys as 0 and the scan code, here for the key alone and with a modifier):
//
//   key        sequences                                   plain  Shift  Ctrl  Alt
//   Up         ESC [ A, ESC O A                            72     72     141   152
//   Down       ESC [ B, ESC O B                            80     80     145   160
//   Right      ESC [ C, ESC O C                            77     77     116   157
//   Left       ESC [ D, ESC O D                            75     75     115   155
//   Home       ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~      71     71     119   151
//   End        ESC [ F, ESC O F, ESC [ 4 ~, ESC [ 8 ~      79     79     117   159
//   PgUp       ESC [ 5 ~                                   73     73     132   153
//   PgDn       ESC [ 6 ~                                   81     81     118   161
//   Ins        ESC [ 2 ~                                   82     82     146   162
//   Del        ESC [ 3 ~                                   83     83     147   163
//   F1         ESC O P, ESC [ P, ESC [ 11 ~, ESC [ [ A     59     84     94    104
//   F2         ESC O Q, ESC [ Q, ESC [ 12 ~, ESC [ [ B     60     85     95    105
//   F3         ESC O R, ESC [ R, ESC [ 13 ~, ESC [ [ C     61     86     96    106
//   F4         ESC O S, ESC [ S, ESC [ 14 ~, ESC [ [ D     62     87     97    107
//   F5         ESC [ 15 ~, ESC [ [ E                       63     88     98    108
//   F6         ESC [ 17 ~ (16 is skipped)                  64     89     99    109
//   F7         ESC [ 18 ~                                  65     90     100   110
//   F8         ESC [ 19 ~                                  66     91     101   111
//   F9         ESC [ 20 ~                                  67     92     102   112
//   F10        ESC [ 21 ~                                  68     93     103   113
//   F11        ESC [ 23 ~ (22 is skipped)                  133    135    137   139
//   F12        ESC [ 24 ~                                  134    136    138   140
//   Shift-Tab  ESC [ Z                                     15     15     148   165
//
// `ESC [ [ A..E` is the Linux console's form and takes no modifier. xterm adds the modifier as
// a parameter m, 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8 (taken as Alt): `ESC [ 1 ; m X` for
// the letter forms (`ESC [ 1 ; 5 C` is Ctrl-Right, `ESC [ 1 ; 2 Z` Shift-Tab), `ESC [ n ; m ~`
// for the numbered ones (`ESC [ 5 ; 5 ~` Ctrl-PgUp), and `ESC O m X` (older xterm) after SS3.
// Where several are held, Alt wins over Ctrl and Ctrl over Shift. An m of 1, or an empty one,
// is no modifier. An m of 0 or past 16, a third parameter (a second one after SS3), or a first
// parameter other than 1 before a letter makes the sequence no key.
//
// Alt with a typing key arrives as ESC and the key within the Esc wait; it gives 0 and the
// key's Alt scan code, whatever the Shift state (capital and small letters alike):
//
//   Q W E R T Y U I O P  16..25    1 2 3 4 5 6 7 8 9 0  120..129    Backspace (0x7F, 0x08)  14
//   A S D F G H J K L    30..38    - =                  130 131     Enter (13, 10)          28
//   Z X C V B N M        44..50    [ ]                  26 27       Esc                     1
//   ; ' `                39 40 41  \                    43          Tab                     165
//   , . /                51 52 53
//
// ESC `[` and ESC `O` with nothing after them within the Esc wait are Alt-[ and Alt-O, and so
// they are when a byte that cannot stand in a sequence comes right after the introducer (that
// byte then counts on its own). ESC before a printable key with no PC Alt code (a shifted symbol
// such as `!`, space, a character beyond ASCII, whole) is Alt with a key all the same: one
// extended key, 0 and kAltOtherScanCode, which nothing takes, and never Esc nor that key. ESC
// before another control byte (Ctrl-A, Ctrl-C) is a lone Esc, 27, and the byte counts on its
// own; so is ESC before a byte that is no character (a C1 control, a byte never in UTF-8).
//
// The cursor position report `ESC [ row ; column R`, the answer to `ESC [ 6 n`, has the form of
// F3 with a modifier when the row is 1. Within a second of the question (answersExpected) every
// CSI sequence of exactly two decimal parameters and final `R` is taken as the report, or as a
// copy of it, and gives no key; at any other time `ESC [ 1 ; m R` is F3 with a modifier and any
// other row no key. xterm, and the terminals that take its key forms, send `ESC [ 1 ; m R` for
// F3 with Shift, Ctrl or Alt.
//
// A sequence is ESC, `[` or `O`, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F and
// one final byte 0x40-0x7E. One we do not know is swallowed whole: its bytes are never handed
// on as keys. A control byte or a byte of 0x80 and up cannot stand inside a sequence: it
// breaks the sequence off (dropped) and counts on its own, so an Esc pressed after a garbled
// sequence is not lost.
//
// ESC `]` starts an OSC string, which comes only from the terminal (the answer to the question
// for the background colour, `ESC ] 11 ; rgb:... (BEL | ESC \)`) and is never a key, whatever
// follows: everything up to its BEL or `ESC \` is dropped. One that begins `ESC ] 1 1 ;` with
// no Esc wait run out between its bytes (as a terminal sends it, and no hand types it) is the
// colour answer: no pause cuts it, only its end, an ESC, or its length (kLongestOscString, or
// the answers' deadline while they are expected), whenever its pieces come. An ESC inside it that
// is not the start of ST ends the string there and starts a sequence, so a position report after it
// is still taken and an Esc typed meanwhile is still an Esc. A string that runs past
// kLongestOscString bytes, or is cut by the Esc wait, is dropped there and the bytes after it
// are keys again, so a string that never ends freezes nothing; while answers are expected only
// their deadline cuts it. Only ESC `]` with nothing after
// it within the Esc wait, while no answer is expected, is Alt-].
//
// Other keys: Backspace arrives as 0x7F (the termios erase character) or 0x08, both become 8.
// Ctrl-@ arrives as NUL, which is the PC's 0 with scan code 3; handing it on as a bare 0 would
// make the next key read as a scan code. Bytes of 0x80 and up are UTF-8: a typed character
// becomes its code page 437 byte, one with no byte there is ignored. In a locale of an 8-bit
// character set they are characters of that set, one byte each: in ISO-8859-1 0xA0..0xFF
// become the code page 437 byte of the same character, where there is one; the C1 controls
// 0x80..0x9F and, in ASCII, every such byte are ignored.
#include "terminal/key_decoder.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "terminal/cp437.h"
#include "terminal/key_codes.h"
#include "terminal/pc_keys.h"
#include "terminal/typed_character.h"

namespace {

enum State : int {
  kGround = 0,
  kEscape,     // ESC came: a lone Esc, an Alt key or the start of a sequence
  kSequence,   // ESC and its introducer came; parameters or the final byte follow
  kUtf8,       // part of a UTF-8 character came
  kOsc,        // ESC ] came: an OSC string, no key
  kOscEscape,  // ESC came inside the OSC string: ST, or the end of the string
  kAltUtf8,    // ESC and part of a UTF-8 character came: Alt with that character
};

// What begins the colour answer's string after `ESC ]`.
constexpr char kColorAnswerStart[] = "11;";
constexpr int kColorAnswerStartLength = sizeof kColorAnswerStart - 1;

// Parameters above this are no key and no report: stop adding digits so the value cannot
// overflow. It still leaves room for any window's row and column.
constexpr int kLargestParameter = 9999;

// xterm's modifier parameter is 1 plus these bits.
constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;
constexpr int kMetaBit = 8;
constexpr int kLargestModifier = 1 + (kShiftBit | kAltBit | kCtrlBit | kMetaBit);

struct KeyForm {
  int code;  // the final letter, or the number before `~`
  ScanCodes scanCodes;
};

// Final letters that mean the same key after CSI and SS3.
constexpr KeyForm kLetterKeys[] = {
    {'A', kUpKey},         {'B', kDownKey},       {'C', kRightKey},      {'D', kLeftKey},
    {'H', kHomeKey},       {'F', kEndKey},        {'P', functionKey(1)}, {'Q', functionKey(2)},
    {'R', functionKey(3)}, {'S', functionKey(4)},
};

// The numbers of the VT220 forms `ESC [ n ~` (16 and 22 were never used for keys).
constexpr KeyForm kTildeKeys[] = {
    {1, kHomeKey},        {2, kInsKey},          {3, kDelKey},         {4, kEndKey},
    {5, kPgUpKey},        {6, kPgDnKey},         {7, kHomeKey},        {8, kEndKey},
    {11, functionKey(1)}, {12, functionKey(2)},  {13, functionKey(3)}, {14, functionKey(4)},
    {15, functionKey(5)}, {17, functionKey(6)},  {18, functionKey(7)}, {19, functionKey(8)},
    {20, functionKey(9)}, {21, functionKey(10)}, {23, kF11Key},        {24, kF12Key},
};

void append(KeyBytes& out, const std::uint8_t* bytes, int count) {
  if (out.count < 0 || out.count + count > static_cast<int>(sizeof out.bytes)) return;
  for (int i = 0; i < count; ++i) out.bytes[out.count++] = bytes[i];
}

void appendByte(KeyBytes& out, std::uint8_t byte) { append(out, &byte, 1); }

void appendExtended(KeyBytes& out, int scanCode) {
  const std::uint8_t key[2] = {0, static_cast<std::uint8_t>(scanCode)};
  append(out, key, 2);
}

template <std::size_t N>
ScanCodes scanCodesOf(const KeyForm (&forms)[N], int code) {
  for (const KeyForm& form : forms) {
    if (form.code == code) return form.scanCodes;
  }
  return kNoKey;
}

// The scan code of `key` under xterm's modifier parameter.
int withModifier(const ScanCodes& key, int modifier) {
  if (modifier < 1 || modifier > kLargestModifier) return kNoScanCode;
  const int held = modifier - 1;
  return scanCodeWith(key, (held & kShiftBit) != 0, (held & kCtrlBit) != 0,
                      (held & (kAltBit | kMetaBit)) != 0);
}

// An empty parameter stands for 1, as with any CSI parameter.
int parameterOrOne(const KeyDecoder& d, int index) {
  return d.parameterGiven[index] ? d.parameters[index] : 1;
}

int scanCodeOfSequence(const KeyDecoder& d, std::uint8_t final) {
  if (d.unknown) return kNoScanCode;
  if (d.linuxBracket) {
    // ESC [ [ A..E: F1-F5 (a parameter byte after the brackets has made it unknown).
    return final >= 'A' && final <= 'E' ? functionKey(1 + (final - 'A')).plain : kNoScanCode;
  }
  if (d.introducer == 'O') {
    // SS3 takes one parameter, the modifier.
    if (d.separators != 0) return kNoScanCode;
    return withModifier(scanCodesOf(kLetterKeys, final), parameterOrOne(d, 0));
  }
  const int modifier = d.separators == 1 ? parameterOrOne(d, 1) : 1;
  if (final == '~') {
    if (!d.parameterGiven[0]) return kNoScanCode;
    return withModifier(scanCodesOf(kTildeKeys, d.parameters[0]), modifier);
  }
  // A letter after CSI takes no first parameter but 1, which xterm puts before a modifier.
  if (parameterOrOne(d, 0) != 1) return kNoScanCode;
  const ScanCodes key = final == 'Z' ? kShiftTabKey : scanCodesOf(kLetterKeys, final);
  return withModifier(key, modifier);
}

// The form of the cursor position report, whether or not one is owed.
bool hasPositionReportForm(const KeyDecoder& d, std::uint8_t final) {
  return final == 'R' && d.introducer == '[' && !d.linuxBracket && !d.unknown &&
         d.separators == 1 && d.parameterGiven[0] && d.parameterGiven[1];
}

void startSequence(KeyDecoder& d, std::uint8_t introducer) {
  d.state = kSequence;
  d.introducer = introducer;
  d.introducerOnly = true;
  d.linuxBracket = false;
  d.unknown = false;
  d.separators = 0;
  d.parameters[0] = 0;
  d.parameters[1] = 0;
  d.parameterGiven[0] = false;
  d.parameterGiven[1] = false;
}

void takeUtf8Byte(KeyDecoder& d, std::uint8_t byte, KeyBytes& out);

void decodeGround(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  if (byte == kEsc) {
    d.state = kEscape;
  } else if (byte == 0) {
    appendExtended(out, kCtrlAtScanCode);
  } else if (byte == kDelete || byte == kBackspace) {
    appendByte(out, kBackspace);
  } else if (byte < 0x80) {
    appendByte(out, byte);
  } else if (d.characterSet != CharacterSet::utf8) {
    const int typed = typedByteIn(d.characterSet, byte);
    if (typed >= 0) appendByte(out, static_cast<std::uint8_t>(typed));
  } else {
    takeUtf8Byte(d, byte, out);
  }
}

// A typed character becomes its code page 437 byte; one with no byte there, a malformed one
// and one broken off are dropped, and a byte that broke one off counts afresh.
void takeUtf8Byte(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  int typed = -1;
  switch (takeTypedByte(CharacterSet::utf8, d.utf8, byte, typed)) {
    case TypedStep::pending:
      d.state = kUtf8;
      return;
    case TypedStep::done:
      d.state = kGround;
      if (typed >= 0) appendByte(out, static_cast<std::uint8_t>(typed));
      return;
    case TypedStep::brokenOff:
      d.state = kGround;
      decodeGround(d, byte, out);
      return;
  }
}

// ESC and a character beyond ASCII: Alt with it, whole. A byte that is no character (a C1
// control of ISO-8859-1, a byte never in UTF-8) leaves the ESC alone and is dropped, as it would
// be on its own; so does a UTF-8 character broken off, whose breaking byte counts afresh.
void takeAltCharacterByte(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  if (d.characterSet == CharacterSet::latin1 && byte < 0xA0) {
    d.state = kGround;
    appendByte(out, kEsc);
    return;
  }
  if (d.characterSet != CharacterSet::utf8) {
    d.state = kGround;
    appendExtended(out, kAltOtherScanCode);
    return;
  }
  const bool first = d.state != kAltUtf8;
  char32_t character = 0;
  switch (decodeUtf8Byte(d.utf8, byte, character)) {
    case Utf8Step::pending:
      d.state = kAltUtf8;
      return;
    case Utf8Step::character:
      d.state = kGround;
      appendExtended(out, kAltOtherScanCode);
      return;
    case Utf8Step::malformed:
      d.state = kGround;
      // A lone byte that starts nothing was no key; the last byte of a bad sequence ends a key
      // that was typed all the same.
      if (first) {
        appendByte(out, kEsc);
      } else {
        appendExtended(out, kAltOtherScanCode);
      }
      return;
    case Utf8Step::brokenOff:
      d.state = kGround;
      appendByte(out, kEsc);
      decodeGround(d, byte, out);
      return;
  }
}

void decodeEscape(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  if (byte == '[' || byte == 'O') {
    startSequence(d, byte);
    return;
  }
  if (byte == ']') {
    d.state = kOsc;
    d.introducerOnly = true;
    d.oscLength = 0;
    d.oscAnswer = false;
    d.oscStartIntact = true;
    return;
  }
  if (byte >= 0x80) {
    takeAltCharacterByte(d, byte, out);
    return;
  }
  d.state = kGround;
  const int alt = altScanCode(byte);
  if (alt != kNoScanCode) {
    appendExtended(out, alt);
    return;
  }
  // A printable key with no Alt code of its own is still Alt with a key.
  if (byte >= 0x20 && byte < kDelete) {
    appendExtended(out, kAltOtherScanCode);
    return;
  }
  // Esc followed by a control byte that is no Alt key stood alone; the byte is its own key.
  appendByte(out, kEsc);
  decodeGround(d, byte, out);
}

void addParameterByte(KeyDecoder& d, std::uint8_t byte) {
  if (d.linuxBracket || d.unknown) {
    d.unknown = true;
  } else if (byte >= '0' && byte <= '9') {
    int& value = d.parameters[d.separators];
    value = value * 10 + (byte - '0');
    if (value > kLargestParameter) d.unknown = true;
    d.parameterGiven[d.separators] = true;
  } else if (byte == ';') {
    if (d.separators == 1) {
      d.unknown = true;  // a third parameter: no key has one
    } else {
      d.separators = 1;
    }
  } else {
    d.unknown = true;  // ':' or a private marker such as '?' or '<': a report, not a key
  }
}

void decodeSequence(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  const bool introducerOnly = d.introducerOnly;
  d.introducerOnly = false;
  if (byte >= 0x40 && byte <= 0x7E) {
    if (byte == '[' && d.introducer == '[' && introducerOnly) {
      d.linuxBracket = true;  // ESC [ [: the Linux console's F1-F5 follow
      return;
    }
    d.state = kGround;
    if (hasPositionReportForm(d, byte) && (d.positionReportOwed || d.answersExpected)) {
      if (d.positionReportOwed) {
        d.positionReportOwed = false;
        d.positionReportSeen = true;
        d.reportedRow = d.parameters[0];
        d.reportedColumn = d.parameters[1];
      }
      return;  // a copy of the report is dropped
    }
    const int scanCode = scanCodeOfSequence(d, byte);
    if (scanCode != kNoScanCode) appendExtended(out, scanCode);
    return;
  }
  if (byte >= 0x30 && byte <= 0x3F) {
    addParameterByte(d, byte);
    return;
  }
  if (byte >= 0x20 && byte <= 0x2F) {
    d.unknown = true;  // an intermediate byte: no key sequence has one
    return;
  }
  // A control byte or 0x80 and up breaks the sequence off; the byte counts on its own. Right
  // after the introducer, ESC and the introducer were Alt and a key.
  d.state = kGround;
  if (introducerOnly) appendExtended(out, altScanCode(d.introducer));
  decodeGround(d, byte, out);
}

void endOsc(KeyDecoder& d) {
  d.state = kGround;
  d.oscAnswer = false;
}

void decodeOsc(KeyDecoder& d, std::uint8_t byte) {
  d.introducerOnly = false;
  // The first bytes after `]` say whether this is the colour answer.
  if (d.oscLength < kColorAnswerStartLength) {
    d.oscStartIntact =
        d.oscStartIntact && byte == static_cast<std::uint8_t>(kColorAnswerStart[d.oscLength]);
    d.oscAnswer = d.oscStartIntact && d.oscLength + 1 == kColorAnswerStartLength;
  }
  // No answer is this long: give it up, and what comes now is keys again. While answers are
  // expected their deadline bounds it instead, so that a long one is still dropped whole.
  if (++d.oscLength > kLongestOscString && !d.answersExpected) {
    endOsc(d);
    return;
  }
  if (byte == kBell) {
    endOsc(d);
  } else if (byte == kEsc) {
    d.state = kOscEscape;
  }
}

void decodeOscEscape(KeyDecoder& d, std::uint8_t byte, KeyBytes& out) {
  if (byte == '\\') {
    endOsc(d);
    return;
  }
  // The string ended without ST: the ESC starts whatever comes now.
  endOsc(d);
  decodeEscape(d, byte, out);
}

}  // namespace

void decodeKeyByte(KeyDecoder& decoder, std::uint8_t byte, KeyBytes& out) {
  switch (decoder.state) {
    case kEscape:
      decodeEscape(decoder, byte, out);
      return;
    case kSequence:
      decodeSequence(decoder, byte, out);
      return;
    case kUtf8:
      takeUtf8Byte(decoder, byte, out);
      return;
    case kOsc:
      decodeOsc(decoder, byte);
      return;
    case kOscEscape:
      decodeOscEscape(decoder, byte, out);
      return;
    case kAltUtf8:
      takeAltCharacterByte(decoder, byte, out);
      return;
    default:
      decoder.state = kGround;
      decodeGround(decoder, byte, out);
      return;
  }
}

void decodeKeyPause(KeyDecoder& decoder, KeyBytes& out) {
  // The colour answer is taken whole, however long its pieces take.
  if ((decoder.state == kOsc || decoder.state == kOscEscape) && decoder.oscAnswer) return;
  decodeKeyEnd(decoder, out);
}

void decodeKeyEnd(KeyDecoder& decoder, KeyBytes& out) {
  if (decoder.state == kEscape || decoder.state == kAltUtf8 ||
      (decoder.state == kOscEscape && !decoder.oscAnswer)) {
    appendByte(out, kEsc);
  } else if (decoder.state == kSequence && decoder.introducerOnly) {
    appendExtended(out, altScanCode(decoder.introducer));  // Alt-[ or Alt-O
  } else if (decoder.state == kOsc && decoder.introducerOnly && !decoder.answersExpected) {
    appendExtended(out, altScanCode(']'));
  }
  decoder.state = kGround;
  decoder.oscAnswer = false;
  decoder.utf8 = {};
}

bool keyDecoderPending(const KeyDecoder& decoder) { return decoder.state != kGround; }

bool keyDecoderAwaitsAnswer(const KeyDecoder& decoder) {
  if (decoder.state == kGround || decoder.state == kUtf8 || decoder.state == kAltUtf8) {
    return false;
  }
  if ((decoder.state == kOsc || decoder.state == kOscEscape) && decoder.oscAnswer) return true;
  // A terminal answers in order, the position report last: once it has come, nothing more is
  // owed, and an ESC is a key again after the Esc delay.
  return decoder.answersExpected && decoder.positionReportOwed;
}

bool keyDecoderContinuesAnswer(const KeyDecoder& decoder, std::uint8_t byte) {
  switch (decoder.state) {
    case kEscape:
      return byte == '[' || byte == ']';
    case kSequence:
      // `ESC [ row ; column R`
      return decoder.introducer == '[' && !decoder.linuxBracket && !decoder.unknown &&
             ((byte >= '0' && byte <= '9') || (byte == ';' && decoder.separators == 0) ||
              (byte == 'R' && decoder.separators == 1));
    case kOsc:
    case kOscEscape:
      return true;  // anything up to its end is the string's
    default:
      return false;
  }
}
