// The terminal's answer to the question for its background colour (OSC 11, `ESC ] 11 ; ? ESC \`)
// picked out of the bytes read while the console waits, and whether that colour is light.
#pragma once

#include <cstdint>
#include <string_view>

enum class TerminalBackground : std::uint8_t { unknown, dark, light };

struct BackgroundReport {
  bool found;
  TerminalBackground background;  // unknown when the colour is in a form not understood
  int start;                      // offset of the ESC in the bytes
  int length;                     // bytes of the whole answer, its terminator included
};

// Finds `ESC ] 11 ; colour` ended by BEL or `ESC \` (ST) among `count` bytes; keys typed
// meanwhile may stand before and after it.
BackgroundReport findBackgroundReport(const std::uint8_t* bytes, int count);

// What a colour of the form `rgb:R/G/B` (1 to 4 hexadecimal digits each) is as a background:
// light when 0.2126 R + 0.7152 G + 0.0722 B, each component scaled to 0..1 as it stands (the
// weights of relative luminance over the encoded values, not made linear first), is above one
// half; unknown for any other form.
TerminalBackground backgroundOfColor(std::string_view color);
