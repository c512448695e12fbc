// Feeds arbitrary terminal input through the key decoder, with the Esc-wait pause falling
// where the data says, and traps on any key output that the console could misread.
//
// Data layout: the first part is the terminal input; the last n/9 bytes are a bit mask, bit i
// set meaning the Esc wait ran out after input byte i (decodeKeyPause is called).
#include <cstddef>
#include <cstdint>

#include "platform/key_decoder.h"

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Scan codes the decoder may put after a 0: the key table, and 3 for Ctrl-@ (NUL).
constexpr std::uint8_t kScanCodes[] = {3,  15, 59, 60, 61, 62, 63, 64, 65, 66, 67,  68,
                                       71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};

bool isScanCode(std::uint8_t code) {
  for (std::uint8_t known : kScanCodes) {
    if (code == known) return true;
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

// Counts Esc bytes that are keys, skipping scan codes (none is 27, but stay exact).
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t maskSize = size / 9;
  const std::size_t inputSize = size - maskSize;
  const std::uint8_t* mask = data + inputSize;

  KeyDecoder decoder{};
  bool afterEsc = false;  // the last byte fed was ESC, and no pause came since
  for (std::size_t i = 0; i < inputSize; ++i) {
    const std::uint8_t byte = data[i];
    KeyBytes out{};
    decodeKeyByte(decoder, byte, out);
    checkKeyBytes(out);
    const int escapes = escKeys(out);
    const bool startsSequence = byte == '[' || byte == 'O';
    if (afterEsc && !startsSequence) {
      // The Esc before this byte stood alone: it must come out now, first, and only it.
      if (escapes != 1 || out.count == 0 || out.bytes[0] != kEsc) __builtin_trap();
    } else if (escapes != 0) {
      // No other way leads to an Esc key: a sequence's ESC is never handed on.
      __builtin_trap();
    }
    afterEsc = byte == kEsc;
    if (afterEsc && !keyDecoderPending(decoder)) __builtin_trap();

    const bool pause = i / 8 < maskSize && (mask[i / 8] >> (i % 8) & 1) != 0;
    if (pause) {
      KeyBytes paused{};
      decodeKeyPause(decoder, paused);
      checkKeyBytes(paused);
      // A pending lone Esc becomes 27; anything else unfinished is dropped without a trace.
      const bool wanted = afterEsc;
      if (paused.count != (wanted ? 1 : 0)) __builtin_trap();
      if (wanted && paused.bytes[0] != kEsc) __builtin_trap();
      if (keyDecoderPending(decoder)) __builtin_trap();
      afterEsc = false;
    }
  }
  return 0;
}
