// Feeds arbitrary terminal input through the key decoder, with the Esc-wait pause falling
// where the data says, and traps on any key output that the console could misread.
//
// Data layout: the first part is the terminal input; the last n/9 bytes are a bit mask, bit i
// set meaning the Esc wait ran out after input byte i (decodeKeyPause is called). An odd
// input length starts with a cursor position report owed; the input length halved, modulo 3,
// picks the character set of typed bytes (UTF-8, ISO-8859-1, ASCII); the input length divided
// by 6, when odd, has the terminal's answers expected throughout.
//
// The same input, read from a pipe, goes through the piped keys too, in the same character set:
// every 0 there is an extended key with its scan code, no line feed and no DEL is a key of its
// own, and nothing above ASCII is one in the C locale.
#include <cstddef>
#include <cstdint>

#include "terminal/key_codes.h"
#include "terminal/key_decoder.h"
#include "terminal/piped_keys.h"

namespace {

constexpr int kAltBracket = 26;
constexpr int kAltO = 24;
constexpr int kAltRightBracket = 27;

// Scan codes the decoder may put after a 0: Alt-Esc, Ctrl-@ (NUL), the Alt typing keys, the
// function and cursor keys alone and with modifiers, and Alt with a key of no Alt code.
constexpr struct {
  std::uint8_t first;
  std::uint8_t last;
} kScanCodes[] = {
    {1, 1},     {3, 3},     {14, 28},   {30, 41},   {43, 53},   {59, 68},
    {71, 73},   {75, 75},   {77, 77},   {79, 113},  {115, 141}, {145, 148},
    {151, 153}, {155, 155}, {157, 157}, {159, 163}, {165, 165}, {255, 255},
};

bool isScanCode(std::uint8_t code) {
  for (const auto& range : kScanCodes) {
    if (code >= range.first && code <= range.last) return true;
  }
  return false;
}

void checkKeyBytes(const KeyBytes& out) {
  if (out.count < 0 || out.count > static_cast<int>(sizeof out.bytes)) __builtin_trap();
  for (int i = 0; i < out.count; ++i) {
    if (out.bytes[i] != 0) continue;
    // A 0 is always the first half of an extended key, never a byte of its own.
    if (i + 1 >= out.count || !isScanCode(out.bytes[i + 1])) __builtin_trap();
    ++i;
  }
}

// Counts Esc bytes that are keys, skipping scan codes.
int escKeys(const KeyBytes& out) {
  int count = 0;
  for (int i = 0; i < out.count; ++i) {
    if (out.bytes[i] == 0) {
      ++i;
    } else if (out.bytes[i] == kEsc) {
      ++count;
    }
  }
  return count;
}

bool startsWithExtended(const KeyBytes& out, int scanCode) {
  return out.count >= 2 && out.bytes[0] == 0 && out.bytes[1] == scanCode;
}

void checkPipedKeys(const std::uint8_t* data, std::size_t size, CharacterSet set) {
  PipedKeys keys{};
  keys.characterSet = set;
  bool scanCodeNext = false;  // the last key byte given was a 0: its scan code comes next
  for (std::size_t i = 0; i < size; ++i) {
    KeyBytes out{};
    decodePipedByte(keys, data[i], out);
    if (out.count < 0 || out.count > 2) __builtin_trap();
    for (int k = 0; k < out.count; ++k) {
      const std::uint8_t key = out.bytes[k];
      if (scanCodeNext) {
        scanCodeNext = false;  // any byte
        continue;
      }
      // An extended key comes whole: the NUL waits for its scan code.
      if (key == kExtendedKey) {
        if (k + 1 >= out.count || data[i] != out.bytes[k + 1]) __builtin_trap();
        scanCodeNext = true;
        continue;
      }
      if (key == kLineFeed || key == kDelete) __builtin_trap();
      if (set == CharacterSet::ascii && key >= 0x80) __builtin_trap();
      if (set == CharacterSet::latin1 && key >= 0x80 && data[i] < 0xA0) __builtin_trap();
    }
  }
  endPipedKeys(keys);
  if (keys.scanCodeNext || keys.utf8.remaining != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t maskSize = size / 9;
  const std::size_t inputSize = size - maskSize;
  const std::uint8_t* mask = data + inputSize;

  KeyDecoder decoder{};
  decoder.positionReportOwed = inputSize % 2 == 1;
  const bool expected = inputSize / 6 % 2 == 1;
  decoder.answersExpected = expected;
  static constexpr CharacterSet kSets[] = {CharacterSet::utf8, CharacterSet::latin1,
                                           CharacterSet::ascii};
  decoder.characterSet = kSets[inputSize / 2 % 3];
  bool afterEsc = false;  // an ESC is pending: it was fed, and no pause or key byte came since
  int introducer = 0;     // '[' or 'O' right after a pending ESC, nothing since
  bool inOsc = false;     // ESC ] came: an OSC string, whose bytes are never keys
  bool oscBare = false;   // nothing has come after its `]` yet
  int oscLength = 0;
  bool oscAnswer = false;  // it began `11;` with no pause: the colour answer, which no pause ends
  bool oscIntact = false;  // its bytes so far begin `11;`
  bool altCharacter = false;  // ESC and part of a UTF-8 character came
  for (std::size_t i = 0; i < inputSize; ++i) {
    const std::uint8_t byte = data[i];
    const bool owed = decoder.positionReportOwed;
    KeyBytes out{};
    decodeKeyByte(decoder, byte, out);
    checkKeyBytes(out);

    if (decoder.positionReportSeen) {
      // Only a report asked for is taken, on its final byte, and it gives no key.
      if (!owed || decoder.positionReportOwed || byte != 'R' || out.count != 0) __builtin_trap();
      if (decoder.reportedRow < 0 || decoder.reportedColumn < 0) __builtin_trap();
      decoder.positionReportSeen = false;
    } else if (owed && !decoder.positionReportOwed) {
      __builtin_trap();  // the report stays owed until it comes
    }
    if (decoder.answersExpected != expected) __builtin_trap();  // the caller's alone

    const int escapes = escKeys(out);
    if (altCharacter) {
      // The character's end is Alt with it; a broken one leaves a lone Esc, then its breaking
      // byte's own keys.
      altCharacter = false;
      if (out.count == 0) {
        altCharacter = byte >= 0x80 && keyDecoderPending(decoder) && byte != kEsc;
        if (byte == kEsc) afterEsc = true;
      } else if (startsWithExtended(out, 255)) {
        if (out.count != 2) __builtin_trap();
      } else if (out.bytes[0] != kEsc || escapes > 2) {
        __builtin_trap();
      }
      if (byte == kEsc && out.count > 0) afterEsc = true;
    } else if (inOsc && !afterEsc) {
      // Inside the string nothing is a key, up to its BEL, an ESC, or (while no answer is
      // expected) the byte past its longest length, which gives it up.
      if (out.count != 0) __builtin_trap();
      oscBare = false;
      if (!oscAnswer && oscLength < 3) {
        oscIntact = oscIntact && byte == static_cast<std::uint8_t>("11;"[oscLength]);
        oscAnswer = oscIntact && oscLength == 2;
      }
      if (++oscLength > kLongestOscString && !expected) {
        inOsc = false;
      } else if (byte == kBell) {
        inOsc = false;
      } else if (byte == kEsc) {
        afterEsc = true;
      }
    } else if (inOsc && afterEsc && byte == '\\') {
      // ST ends the string.
      if (out.count != 0) __builtin_trap();
      inOsc = false;
      afterEsc = false;
    } else if (afterEsc && byte >= 0x80 && out.count == 0) {
      // Alt with a character beyond ASCII, under way.
      if (!keyDecoderPending(decoder)) __builtin_trap();
      afterEsc = false;
      inOsc = false;  // an ESC that ended a string starts the Alt key
      introducer = 0;
      altCharacter = true;
    } else {
      const bool startsSequence = byte == '[' || byte == 'O' || byte == ']';
      const bool controlOrHigh = byte < 0x20 || byte >= 0x7F;
      if (afterEsc && !startsSequence) {
        // The ESC before this byte made an Alt key with it, or stood alone and comes out now,
        // first; Esc twice is always Alt-Esc.
        const bool altKey = out.count == 2 && out.bytes[0] == 0;
        const bool loneEsc = escapes == 1 && out.count > 0 && out.bytes[0] == kEsc;
        if (!altKey && !loneEsc) __builtin_trap();
        if (byte == kEsc && !startsWithExtended(out, 1)) __builtin_trap();
      } else if (escapes != 0) {
        // No other way leads to an Esc key: a sequence's ESC is never handed on.
        __builtin_trap();
      }
      if (afterEsc && startsSequence && out.count != 0) __builtin_trap();
      if (introducer != 0 && controlOrHigh) {
        // ESC [ or ESC O cut short by a byte that cannot stand in a sequence is Alt-[ or Alt-O.
        if (!startsWithExtended(out, introducer == '[' ? kAltBracket : kAltO)) __builtin_trap();
      } else if (introducer == 0 && !afterEsc && out.count >= 2 && out.bytes[0] == 0 &&
                 (out.bytes[1] == kAltBracket || out.bytes[1] == kAltO ||
                  out.bytes[1] == kAltRightBracket)) {
        // Alt-[, Alt-O and Alt-] come from ESC and the key, or from a pause.
        __builtin_trap();
      }
      const bool escStarts = byte == kEsc && !afterEsc;
      inOsc = afterEsc && byte == ']';
      oscBare = inOsc;
      oscLength = 0;
      oscAnswer = false;
      oscIntact = inOsc;
      introducer = afterEsc && (byte == '[' || byte == 'O') ? byte : 0;
      afterEsc = escStarts;
    }
    if ((afterEsc || introducer != 0 || inOsc || altCharacter) && !keyDecoderPending(decoder)) {
      __builtin_trap();
    }
    if (!expected && keyDecoderAwaitsAnswer(decoder) && !(inOsc && oscAnswer)) __builtin_trap();
    if (inOsc && oscAnswer && !keyDecoderAwaitsAnswer(decoder)) __builtin_trap();

    const bool pause = i / 8 < maskSize && (mask[i / 8] >> (i % 8) & 1) != 0;
    if (pause) {
      KeyBytes paused{};
      decodeKeyPause(decoder, paused);
      checkKeyBytes(paused);
      // A pending lone Esc becomes 27 (so does one before a character cut short), ESC [ or ESC O
      // alone Alt-[ or Alt-O, ESC ] alone Alt-] while no answer is expected; the colour answer's
      // string stays; anything else unfinished is dropped without a trace.
      if (inOsc && oscAnswer) {
        if (paused.count != 0 || !keyDecoderPending(decoder)) __builtin_trap();
        continue;
      }
      if (afterEsc || altCharacter) {
        if (paused.count != 1 || paused.bytes[0] != kEsc) __builtin_trap();
      } else if (introducer != 0) {
        if (paused.count != 2 ||
            !startsWithExtended(paused, introducer == '[' ? kAltBracket : kAltO))
          __builtin_trap();
      } else if (inOsc && oscBare && !expected) {
        if (paused.count != 2 || !startsWithExtended(paused, kAltRightBracket)) __builtin_trap();
      } else if (paused.count != 0) {
        __builtin_trap();
      }
      if (keyDecoderPending(decoder)) __builtin_trap();
      afterEsc = false;
      introducer = 0;
      inOsc = false;
      altCharacter = false;
    }
  }
  checkPipedKeys(data, inputSize, decoder.characterSet);
  return 0;
}
