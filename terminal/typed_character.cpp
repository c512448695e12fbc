/*
 * Turns typed bytes into code page 437 values: UTF-8 gathers them in the caller's decoder until a
 * character ends, while other sets answer at once.
 */
#include "terminal/typed_character.h"

#include "terminal/cp437.h"

TypedStep takeTypedByte(CharacterSet set, Utf8Decoder& utf8, std::uint8_t byte, int& typed) {
  // Stays -1 on pending, malformed and broken-off steps.
  typed = -1;
  if (set != CharacterSet::utf8) {
    typed = typedByteIn(set, byte);
    return TypedStep::done;
  }
  char32_t character = 0;
  switch (decodeUtf8Byte(utf8, byte, character)) {
    case Utf8Step::pending:
      return TypedStep::pending;
    case Utf8Step::character:
      typed = character < 0x80 ? static_cast<int>(character) : byteForTypedCharacter(character);
      return TypedStep::done;
    case Utf8Step::malformed:
      return TypedStep::done;
    case Utf8Step::brokenOff:
      break;
  }
  return TypedStep::brokenOff;
}
