// Line ends in keys read as bytes: LF alone (a script's line end, or a terminal's Enter typed
// before raw mode, which the terminal driver turned into LF) and CR LF each count as one Enter.
#pragma once

#include <cstdint>

#include "terminal/key_codes.h"

// Zero-initialised is the start of the input.
struct LineEndFold {
  bool afterCarriageReturn;  // the last byte taken was CR: an LF right after it is the same Enter
};

// Takes the next byte; false when it is the LF of a CR LF, which is dropped. Otherwise `byte`
// is the key, an LF turned into Enter (13).
inline bool foldLineEnd(LineEndFold& fold, std::uint8_t& byte) {
  const bool afterCarriageReturn = fold.afterCarriageReturn;
  fold.afterCarriageReturn = byte == kEnter;
  if (byte != kLineFeed) return true;
  byte = kEnter;
  return !afterCarriageReturn;
}
