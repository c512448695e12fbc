// The terminal's answer to the question for its background colour, and the rule that makes a
// colour light.
#include "terminal/background_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr TerminalBackground kLight = TerminalBackground::light;
constexpr TerminalBackground kDark = TerminalBackground::dark;
constexpr TerminalBackground kUnknown = TerminalBackground::unknown;

TEST(BackgroundReportTest, LightIsALuminanceAboveOneHalf) {
  static const struct {
    const char* color;
    TerminalBackground background;
  } cases[] = {
      {"rgb:ffff/ffff/ffff", kLight},
      {"rgb:0000/0000/0000", kDark},
      {"rgb:fdfd/f6f6/e3e3", kLight},  // Solarized Light
      {"rgb:0000/2b2b/3636", kDark},   // Solarized Dark
      {"rgb:FFFF/FFFF/DDDD", kLight},  // capital digits
      // Each component is scaled by what its digits can hold, whatever their number.
      {"rgb:f/f/f", kLight},
      {"rgb:ff/ff/ff", kLight},
      {"rgb:fff/fff/fff", kLight},
      {"rgb:0/ff/000", kLight},  // green alone: 0.7152
      // Grey just either side of one half: 128/255 and 127/255.
      {"rgb:80/80/80", kLight},
      {"rgb:7f/7f/7f", kDark},
      {"rgb:8000/8000/8000", kLight},
      {"rgb:7fff/7fff/7fff", kDark},
      // Red and blue weigh little: full red with full blue is still dark.
      {"rgb:ffff/0000/ffff", kDark},
      {"rgb:ffff/a000/0000", kLight},  // 0.2126 + 0.7152 * 0.625
      // Not the form asked for.
      {"rgb:ffff/ffff", kUnknown},
      {"rgb:ffff/ffff/ffff/ffff", kUnknown},
      {"rgb:fffff/ffff/ffff", kUnknown},
      {"rgb:ffff//ffff", kUnknown},
      {"rgb:ffff/ffff/", kUnknown},
      {"rgb:ffff/gggg/ffff", kUnknown},
      {"rgba:ffff/ffff/ffff/ffff", kUnknown},
      {"#ffffff", kUnknown},
      {"", kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backgroundOfColor(c.color), c.background) << c.color;
  }
}

TEST(BackgroundReportTest, FindsTheAnswerAmongTypedKeys) {
  static const struct {
    const char* label;
    std::string bytes;
    bool found;
    TerminalBackground background;
    int start;
    int length;
  } cases[] = {
      {"ended by ST", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\", true, kLight, 0, 25},
      {"ended by BEL", "\x1b]11;rgb:0/0/0\a", true, kDark, 0, 15},
      {"keys before and after, the position report after it",
       "ab\x1b]11;rgb:ff/ff/ff\x1b\\\x1b[5;1Rc", true, kLight, 2, 19},
      {"a colour in another form is still the answer", "\x1b]11;#ffffff\a", true, kUnknown, 0, 13},
      {"half an answer", "\x1b]11;rgb:ffff/ff", false, kUnknown, 0, 0},
      {"ESC of the terminator alone", "\x1b]11;rgb:ffff/ffff/ffff\x1b", false, kUnknown, 0, 0},
      {"not ended by ST but by another sequence", "\x1b]11;rgb:f/f/f\x1b[5;1R", false, kUnknown, 0,
       0},
      {"the foreground colour, not the background", "\x1b]10;rgb:ffff/ffff/ffff\a", false, kUnknown,
       0, 0},
      {"Alt-] and keys", "\x1b]11;x", false, kUnknown, 0, 0},
  };
  for (const auto& c : cases) {
    const BackgroundReport report = findBackgroundReport(
        reinterpret_cast<const std::uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(report.found, c.found) << c.label;
    if (!c.found) continue;
    EXPECT_EQ(report.background, c.background) << c.label;
    EXPECT_EQ(report.start, c.start) << c.label;
    EXPECT_EQ(report.length, c.length) << c.label;
  }
}

}  // namespace
