// Security levels to ACP names, given as rules: LEVEL=NAME or LOW-HIGH=NAME. The new system
// grants its rights by ACP name, and the level's own digits cut to three characters make
// different levels one name (1000, 1001 and 100 all give "100"); a rule names a level, or a
// range of them, on purpose. No I/O: the rules' text comes from the command line or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/counted_string.h"

// The security level is an int16 as stored: -32768 to 32767.
inline constexpr std::int32_t kLowestLevel = -32768;
inline constexpr std::int32_t kHighestLevel = 32767;
inline constexpr std::size_t kLevelCount = 65536;

// The index of `level` in a table of every level.
constexpr std::size_t levelIndex(std::int16_t level) {
  return static_cast<std::size_t>(static_cast<std::int32_t>(level) - kLowestLevel);
}

struct AcpMapRule {
  std::int16_t low;
  std::int16_t high;
  CountedString<3> name;  // 1 to 3 code page 437 bytes, as the name editor would hold them
};

// Zero is the map of no rule. Rules never overlap, so there are at most as many as levels, and
// each level has at most one.
struct AcpMap {
  std::size_t ruleCount;
  AcpMapRule rules[kLevelCount];  // in the order given
  // By levelIndex: the number of the rule that covers the level, counted from 1; 0: none.
  std::uint32_t ruleOfLevel[kLevelCount];
};

// The name the rule covering `level` gives, or null when no rule covers it.
inline const CountedString<3>* acpMapName(const AcpMap& map, std::int16_t level) {
  const std::uint32_t rule = map.ruleOfLevel[levelIndex(level)];
  return rule == 0 ? nullptr : &map.rules[rule - 1].name;
}

enum class AcpRuleFault : std::uint8_t {
  none,
  empty,            // nothing but blanks
  noEquals,         // no "=" between the levels and the name
  badLevel,         // a bound that is no decimal number (an optional "-", then digits)
  levelOutOfRange,  // a bound beyond -32768 to 32767
  reversedRange,    // LOW-HIGH with LOW above HIGH
  nameCharacter,    // a name with ",", "=", "#" or a blank
  overlap,          // covers a level that an earlier rule covers
};

// One rule as written, blanks (space, tab, CR) around it and around its "=" taken off: its bounds
// (LEVEL gives both the same) and its name's bytes as typed, in the locale's character set, not yet
// read.
struct AcpRuleText {
  std::int16_t low;
  std::int16_t high;
  std::string_view name;
};

// Reads one rule: "10=NEW", "-5--1=BAN", " 100-199 = USR ". The name is only checked for the
// bytes that separate rules, comments and words (",", "=", "#", blanks); its length and its
// characters are the caller's to read, as for any typed ACP name.
AcpRuleFault parseAcpRule(std::string_view rule, AcpRuleText& parsed);

// Adds a rule to `map`. A rule that covers a level an earlier rule covers is refused
// (AcpRuleFault::overlap) and leaves the map as it was; `overlapped` is then the number of the
// earlier rule, counted from 1.
AcpRuleFault addAcpMapRule(AcpMap& map, std::int16_t low, std::int16_t high,
                           const CountedString<3>& name, std::size_t& overlapped);

// The part of a map file's line that holds a rule: what comes before a "#" (a comment), blanks
// around it taken off; empty for a blank line or a comment alone.
std::string_view acpMapLineRule(std::string_view line);
