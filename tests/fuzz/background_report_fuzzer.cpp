// Feeds arbitrary bytes read while the console waits for the background colour, and traps when
// what is found is not a whole OSC 11 answer lying inside them, or when the colour's verdict
// differs from the verdict on the colour text alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/background_report.h"
#include "terminal/key_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TerminalBackground any = backgroundOfColor(text);
  if (any != TerminalBackground::unknown && any != TerminalBackground::dark &&
      any != TerminalBackground::light) {
    __builtin_trap();
  }
  const int count = static_cast<int>(size);
  const BackgroundReport report = findBackgroundReport(data, count);
  if (!report.found) {
    if (report.background != TerminalBackground::unknown) __builtin_trap();
    return 0;
  }
  constexpr std::string_view kIntroducer = "\x1b]11;";
  if (report.start < 0 || report.start + report.length > count ||
      report.length < static_cast<int>(kIntroducer.size()) + 1) {
    __builtin_trap();
  }
  const std::string_view answer =
      text.substr(static_cast<std::size_t>(report.start), static_cast<std::size_t>(report.length));
  if (!answer.starts_with(kIntroducer)) __builtin_trap();
  std::string_view color = answer.substr(kIntroducer.size());
  if (color.ends_with('\a')) {
    color.remove_suffix(1);
  } else if (color.ends_with("\x1b\\")) {
    color.remove_suffix(2);
  } else {
    __builtin_trap();  // not ended by BEL or ST
  }
  // The colour holds no terminator of its own.
  if (color.find('\a') != std::string_view::npos || color.find(kEsc) != std::string_view::npos) {
    __builtin_trap();
  }
  if (backgroundOfColor(color) != report.background) __builtin_trap();
  return 0;
}
