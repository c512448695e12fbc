// Terminals answer OSC 11 with the colour in the X11 form `rgb:RRRR/GGGG/BBBB` (xterm, VTE,
// kitty, foot, WezTerm, iTerm2, Windows Terminal, tmux), some with 2 digits per component, and
// end it the way the question ended (ST) or with BEL. Each component is scaled by the largest
// value its digits can hold: `rgb:f/f/f` and `rgb:ffff/ffff/ffff` are both white.
#include "terminal/background_report.h"
#include "terminal/key_codes.h"

namespace {

constexpr std::string_view kIntroducer = "\x1b]11;";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One component, 1 to 4 hexadecimal digits, as a fraction of the largest it can be; -1 when
// the text is no such component.
double component(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return -1;
  long value = 0;
  long largest = 0;
  for (const char c : digits) {
    const int digit = hexValue(c);
    if (digit < 0) return -1;
    value = value * 16 + digit;
    largest = largest * 16 + 15;
  }
  return static_cast<double>(value) / static_cast<double>(largest);
}

bool startsAt(const std::uint8_t* bytes, int count, int at, std::string_view text) {
  if (count - at < static_cast<int>(text.size())) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes[at + static_cast<int>(i)] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

}  // namespace

TerminalBackground backgroundOfColor(std::string_view color) {
  constexpr std::string_view kForm = "rgb:";
  if (!color.starts_with(kForm)) return TerminalBackground::unknown;
  color.remove_prefix(kForm.size());
  double rgb[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = color.find('/');
    if ((i < 2) != (slash != std::string_view::npos)) return TerminalBackground::unknown;
    rgb[i] = component(color.substr(0, slash));
    if (rgb[i] < 0) return TerminalBackground::unknown;
    color.remove_prefix(i < 2 ? slash + 1 : color.size());
  }
  const double luminance = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  return luminance > 0.5 ? TerminalBackground::light : TerminalBackground::dark;
}

BackgroundReport findBackgroundReport(const std::uint8_t* bytes, int count) {
  for (int start = 0; start < count; ++start) {
    if (!startsAt(bytes, count, start, kIntroducer)) continue;
    const int colorStart = start + static_cast<int>(kIntroducer.size());
    for (int at = colorStart; at < count; ++at) {
      int terminator = 0;
      if (bytes[at] == kBell) {
        terminator = 1;
      } else if (bytes[at] == kEsc) {
        if (at + 1 >= count || bytes[at + 1] != '\\') break;  // not ended by ST (yet)
        terminator = 2;
      } else {
        continue;
      }
      const std::string_view color(reinterpret_cast<const char*>(bytes + colorStart),
                                   static_cast<std::size_t>(at - colorStart));
      return {true, backgroundOfColor(color), start, at + terminator - start};
    }
  }
  return {false, TerminalBackground::unknown, 0, 0};
}
