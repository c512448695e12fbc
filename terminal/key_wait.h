// How a wait for a key ends, for every key input and the console that reads it.
#pragma once

#include <cstdint>

enum class KeyWait : std::uint8_t {
  key,          // the next key byte is there
  interrupted,  // a signal came while waiting (or the terminal's late colour answer): call
                // again after looking at the marks
  breakKey,     // Ctrl-C came from the terminal as a byte: the keys after it are not taken
};
