// Feeds arbitrary bytes as an ACP map's comma-separated rules (parseAcpRule, addAcpMapRule) and
// as the lines of a map file (acpMapLineRule), and traps where a rule taken is not what it says
// or the map gives a level another name than the one rule that covers it.
//
// Data layout: the bytes are the rules, split at every ",".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/acp_map.h"

namespace {

void check(bool holds) {
  if (!holds) __builtin_trap();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

struct Taken {
  int low, high;
  CountedString<3> name;
};

AcpMap map;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rules(reinterpret_cast<const char*>(data), size);
  map.ruleCount = 0;
  for (std::uint32_t& rule : map.ruleOfLevel) rule = 0;
  std::vector<Taken> taken;
  for (;;) {
    const std::size_t comma = rules.find(',');
    const std::string_view rule = rules.substr(0, comma);

    // A line of a file: no comment and no blank left around what it holds.
    const std::string_view line = acpMapLineRule(rule);
    check(line.find('#') == std::string_view::npos);
    check(line.empty() || (!isBlank(line.front()) && !isBlank(line.back())));

    AcpRuleText text{};
    if (parseAcpRule(rule, text) == AcpRuleFault::none) {
      check(text.low <= text.high);
      check(rule.find('=') != std::string_view::npos);
      for (const char c : text.name) check(c != ',' && c != '=' && c != '#' && !isBlank(c));
      // Written again from what was read, the rule reads the same.
      const std::string again =
          std::to_string(text.low) + "-" + std::to_string(text.high) + "=" + std::string(text.name);
      AcpRuleText reread{};
      check(parseAcpRule(again, reread) == AcpRuleFault::none);
      check(reread.low == text.low && reread.high == text.high && reread.name == text.name);

      CountedString<3> name{};
      name.assign(text.name.substr(0, 3));
      bool overlaps = false;
      for (const Taken& earlier : taken) {
        overlaps = overlaps || (text.low <= earlier.high && earlier.low <= text.high);
      }
      std::size_t overlapped = 0;
      const AcpRuleFault fault = addAcpMapRule(map, text.low, text.high, name, overlapped);
      check((fault == AcpRuleFault::overlap) == overlaps);
      if (overlaps) {
        const Taken& earlier = taken[overlapped - 1];
        check(text.low <= earlier.high && earlier.low <= text.high);
      } else {
        taken.push_back({text.low, text.high, name});
      }
    }
    if (comma == std::string_view::npos) break;
    rules.remove_prefix(comma + 1);
  }
  check(map.ruleCount == taken.size());
  // At each rule's bounds and beside them, and at the range's ends: the name of the one rule
  // taken that covers the level, or none.
  std::vector<int> levels = {kLowestLevel, kHighestLevel, 0};
  for (const Taken& rule : taken) {
    for (const int level : {rule.low - 1, rule.low, rule.high, rule.high + 1}) {
      if (level >= kLowestLevel && level <= kHighestLevel) levels.push_back(level);
    }
  }
  for (const int level : levels) {
    const CountedString<3>* name = acpMapName(map, static_cast<std::int16_t>(level));
    const Taken* covering = nullptr;
    for (const Taken& rule : taken) {
      if (level >= rule.low && level <= rule.high) covering = &rule;
    }
    check((name == nullptr) == (covering == nullptr));
    if (name != nullptr) check(name->text() == covering->name.text());
  }
  return 0;
}
