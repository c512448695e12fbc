// A typed character beyond ASCII as the code page 437 byte a PC keyboard gives for it, read in
// the character set of the locale: the one rule for what a terminal sends and for what a file
// or a pipe holds, so that a script's keys are the keyboard's.
#pragma once

#include <cstdint>

#include "terminal/character_set.h"
#include "terminal/utf8_decoder.h"

enum class TypedStep : std::uint8_t {
  pending,    // the byte began or continued a UTF-8 character
  done,       // a character (or what can be none) has ended: see `typed`
  brokenOff,  // the UTF-8 character under way broke off before this byte, which was not
              // taken: it counts afresh
};

// Feeds a byte of 0x80 and up, or any byte while a UTF-8 character is under way (`utf8`).
// Once done, `typed` is the code page 437 byte of the character, or -1: a character code page 437
// lacks, a malformed UTF-8 sequence, a C1 control of ISO-8859-1, any such byte in ASCII.
TypedStep takeTypedByte(CharacterSet set, Utf8Decoder& utf8, std::uint8_t byte, int& typed);
