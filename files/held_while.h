// The ending signals held for the life of a scope, released at its end only where this scope
// took the hold: a step inside another held one leaves the outer hold in force.
#pragma once

#include "process/held_signals.h"

class HeldWhile {
 public:
  HeldWhile() : took_(holdEndingSignals()) {}
  ~HeldWhile() {
    if (took_) releaseEndingSignals();
  }
  HeldWhile(const HeldWhile&) = delete;
  HeldWhile& operator=(const HeldWhile&) = delete;

 private:
  bool took_;
};
