#include "terminal/piped_keys.h"

#include "terminal/key_codes.h"
#include "terminal/typed_character.h"

namespace {

void append(KeyBytes& out, std::uint8_t byte) {
  if (out.count >= 0 && out.count < static_cast<int>(sizeof out.bytes)) {
    out.bytes[out.count++] = byte;
  }
}

}  // namespace

void decodePipedByte(PipedKeys& keys, std::uint8_t byte, KeyBytes& out) {
  if (keys.scanCodeNext) {
    keys.scanCodeNext = false;  // as it stands: a scan code is no line end and no character
    append(out, kExtendedKey);
    append(out, byte);
    return;
  }
  if (keys.utf8.remaining > 0 || byte >= 0x80) {
    int typed = -1;
    const TypedStep step = takeTypedByte(keys.characterSet, keys.utf8, byte, typed);
    if (step == TypedStep::pending) return;
    if (step == TypedStep::done) {
      keys.lineEnds = {};
      if (typed >= 0) append(out, static_cast<std::uint8_t>(typed));
      return;
    }
    // Broken off: the byte, below 0x80, counts on its own.
  }
  if (byte == kExtendedKey) {
    keys.scanCodeNext = true;
    keys.lineEnds = {};
    return;
  }
  if (!foldLineEnd(keys.lineEnds, byte)) return;
  append(out, byte == kDelete ? kBackspace : byte);
}

void endPipedKeys(PipedKeys& keys) {
  keys.scanCodeNext = false;
  keys.utf8 = {};
  keys.lineEnds = {};
}
