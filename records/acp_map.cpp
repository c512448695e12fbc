#include "records/acp_map.h"

#include <algorithm>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Above any level, and far below what an int32 holds: more digits only keep it there.
constexpr std::int32_t kBeyondLevels = 100000;

// A bound at `at`: an optional "-", then decimal digits. Moves `at` past it; false when there
// is no digit.
bool readBound(std::string_view text, std::size_t& at, std::int32_t& value) {
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  const std::size_t first = at;
  std::int32_t magnitude = 0;
  while (at < text.size() && isDigit(text[at])) {
    magnitude = std::min(kBeyondLevels, magnitude * 10 + (text[at] - '0'));
    ++at;
  }
  value = negative ? -magnitude : magnitude;
  return at > first;
}

bool isLevel(std::int32_t value) { return value >= kLowestLevel && value <= kHighestLevel; }

}  // namespace

AcpRuleFault parseAcpRule(std::string_view rule, AcpRuleText& parsed) {
  rule = trimmed(rule);
  if (rule.empty()) return AcpRuleFault::empty;
  const std::size_t equals = rule.find('=');
  if (equals == std::string_view::npos) return AcpRuleFault::noEquals;
  const std::string_view bounds = trimmed(rule.substr(0, equals));
  const std::string_view name = trimmed(rule.substr(equals + 1));

  std::size_t at = 0;
  std::int32_t low = 0;
  if (!readBound(bounds, at, low)) return AcpRuleFault::badLevel;
  std::int32_t high = low;
  if (at < bounds.size()) {
    // LOW-HIGH: the "-" between them, then HIGH with a "-" of its own when negative.
    if (bounds[at] != '-') return AcpRuleFault::badLevel;
    ++at;
    if (!readBound(bounds, at, high)) return AcpRuleFault::badLevel;
    if (at != bounds.size()) return AcpRuleFault::badLevel;
  }
  if (!isLevel(low) || !isLevel(high)) return AcpRuleFault::levelOutOfRange;
  if (low > high) return AcpRuleFault::reversedRange;
  // They would end the rule, start a comment, or end the word in a file's line.
  for (const char c : name) {
    if (c == ',' || c == '=' || c == '#' || c == ' ' || c == '\t' || c == '\r') {
      return AcpRuleFault::nameCharacter;
    }
  }
  parsed = {static_cast<std::int16_t>(low), static_cast<std::int16_t>(high), name};
  return AcpRuleFault::none;
}

AcpRuleFault addAcpMapRule(AcpMap& map, std::int16_t low, std::int16_t high,
                           const CountedString<3>& name, std::size_t& overlapped) {
  const std::size_t first = levelIndex(low);
  const std::size_t last = levelIndex(high);
  for (std::size_t i = first; i <= last; ++i) {
    if (map.ruleOfLevel[i] != 0) {
      overlapped = map.ruleOfLevel[i];
      return AcpRuleFault::overlap;
    }
  }
  map.rules[map.ruleCount] = {low, high, name};
  ++map.ruleCount;
  std::fill(map.ruleOfLevel + first, map.ruleOfLevel + last + 1,
            static_cast<std::uint32_t>(map.ruleCount));
  return AcpRuleFault::none;
}

std::string_view acpMapLineRule(std::string_view line) {
  return trimmed(line.substr(0, line.find('#')));
}
