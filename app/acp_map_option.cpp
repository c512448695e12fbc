#include "app/acp_map_option.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line_options.h"
#include "app/console_texts.h"
#include "app/open_userbases.h"
#include "console/console.h"
#include "files/record_file.h"
#include "files/standard_input.h"
#include "process/program_end.h"

namespace {

// A map file holds rules, not data: it is read whole, in one read, up to this size, and a
// larger one is refused before it is read (one byte more than the limit tells one that grew).
constexpr std::size_t kMapFileLimit = 1u << 20;
std::array<std::uint8_t, kMapFileLimit + 1> mapBytes;
RecordFile mapFile;

// A fault's line fits a row of 80 columns, the rule cut with its end marked: a line of a file
// may be of any length. The last column is left free, as a PC console moves to the next row
// after it.
constexpr std::size_t kFaultLineColumns = 79;

// Where the rules come from: the command line's word, rule by rule, or a file, line by line.
enum class RuleKind : std::uint8_t { rule, line };

std::string_view faultWords(AcpRuleFault fault) {
  switch (fault) {
    case AcpRuleFault::empty:
      return " is empty :";
    case AcpRuleFault::noEquals:
      return " has no = before the ACP name :";
    case AcpRuleFault::badLevel:
      return " has a level that is no decimal number :";
    case AcpRuleFault::levelOutOfRange:
      return " has a level beyond -32768 to 32767 :";
    case AcpRuleFault::reversedRange:
      return " goes from a higher level to a lower one :";
    case AcpRuleFault::nameCharacter:
      return " has a character not allowed in ACP name :";
    case AcpRuleFault::overlap:
    case AcpRuleFault::none:
      break;
  }
  return {};
}

std::string_view kindWord(RuleKind kind) { return kind == RuleKind::rule ? "rule" : "line"; }

// "ACP map rule 2 overlaps rule 1 :5-10=B": the rule by its number and as written.
void showRuleFault(RuleKind kind, std::size_t number, std::string_view words,
                   std::string_view rule) {
  const std::string label =
      " ACP map " + std::string(kindWord(kind)) + " " + std::to_string(number) + std::string(words);
  setTextColor(labelColor);
  writeStatusText(label);
  setTextColor(valueColor);
  std::string shown = shownOnOneLine(rule);
  const std::size_t room = kFaultLineColumns - 1 - label.size();  // after the mark and the label
  if (shown.size() > room) shown.replace(room - 3, std::string::npos, "...");
  writeText(shown);
  writeLine();
  setTextColor(labelColor);
}

// The number each rule of the map was given by, its place among the rules or its line: an
// overlap names the earlier rule so.
std::vector<std::size_t> ruleNumbers;

// Reads one rule, numbered `number` among those of its kind, into the map.
bool takeRule(AcpMap& map, RuleKind kind, std::size_t number, std::string_view rule) {
  AcpRuleText text{};
  if (const AcpRuleFault fault = parseAcpRule(rule, text); fault != AcpRuleFault::none) {
    showRuleFault(kind, number, faultWords(fault), rule);
    return false;
  }
  std::uint8_t bytes[3] = {};
  int length = 0;
  switch (readAcpName(text.name, typedCharacterSet(), bytes, length)) {
    case OptionError::none:
      break;
    case OptionError::acpNameLength:
      showRuleFault(kind, number, " has an ACP name not of 1 to 3 characters :", rule);
      return false;
    default:
      showRuleFault(kind, number, faultWords(AcpRuleFault::nameCharacter), rule);
      return false;
  }
  CountedString<3> name{};
  name.assign(
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  std::size_t overlapped = 0;
  if (addAcpMapRule(map, text.low, text.high, name, overlapped) != AcpRuleFault::none) {
    const std::string words = " overlaps " + std::string(kindWord(kind)) + " " +
                              std::to_string(ruleNumbers[overlapped - 1]) + " :";
    showRuleFault(kind, number, words, rule);
    return false;
  }
  ruleNumbers.push_back(number);
  return true;
}

// Rules between commas; every one counts, an empty one too.
bool takeRules(AcpMap& map, std::string_view rules) {
  std::size_t number = 0;
  for (;;) {
    const std::size_t comma = rules.find(',');
    if (!takeRule(map, RuleKind::rule, ++number, rules.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    rules.remove_prefix(comma + 1);
  }
}

// The lines of the map file: blank lines and comments are no rules, but count as lines, so a
// fault names the line an editor shows.
bool takeLines(AcpMap& map, std::string_view text) {
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = acpMapLineRule(text.substr(0, end));
    ++number;
    if (!line.empty() && !takeRule(map, RuleKind::line, number, line)) return false;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

void showMapFault(std::string_view words, std::string_view path) {
  setTextColor(labelColor);
  writeStatusText(words);
  setTextColor(valueColor);
  writeText(shownOnOneLine(path));
  writeLine();
  setTextColor(labelColor);
}

bool refuseLargeMap(std::string_view path) {
  showMapFault(" ACP map file is larger than 1 MiB :", path);
  return false;
}

// The rules of @- come from standard input, a pipe or a file, never the keyboard.
bool readMapInput(std::string_view& text) {
  if (standardInputIsTerminal()) {
    showMapFault(" unable to open the ACP map :", "-");
    writeText("  standard input is the keyboard: give the rules through a pipe or with < FILE");
    writeLine();
    return false;
  }
  std::size_t got = 0;
  stopOnFailure(readStandardInput(mapBytes, got));
  if (got > kMapFileLimit) return refuseLargeMap("-");
  text = {reinterpret_cast<const char*>(mapBytes.data()), got};
  return true;
}

bool readMapFile(std::string_view path, std::string_view& text) {
  if (path == "-") return readMapInput(text);
  if (const std::uint16_t code = openRecordFile(mapFile, path, 1); code != 0) {
    showMapFault(" unable to open the ACP map :", path);
    showReason(path, code);
    return false;
  }
  std::uint64_t size = 0;
  stopOnFailure(recordFileSize(mapFile, size));
  if (size > kMapFileLimit) return refuseLargeMap(path);
  std::size_t got = 0;
  stopOnFailure(readRecords(mapFile, mapBytes, got));
  if (got > kMapFileLimit) return refuseLargeMap(path);
  text = {reinterpret_cast<const char*>(mapBytes.data()), got};
  return true;
}

}  // namespace

bool readAcpMapOption(std::string_view value, AcpMap& map) {
  ruleNumbers.clear();
  std::string_view fileText;
  const bool fromFile = value.starts_with('@');
  if (fromFile) {
    if (!readMapFile(value.substr(1), fileText)) return false;
    // A byte-order mark, as some editors put before UTF-8 text, is no part of the first rule.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (fileText.starts_with(kByteOrderMark)) fileText.remove_prefix(kByteOrderMark.size());
    if (!takeLines(map, fileText)) return false;
  } else if (!value.empty() && !takeRules(map, value)) {
    return false;
  }
  if (map.ruleCount > 0) return true;
  setTextColor(labelColor);
  writeStatusText(" ACP map without a rule :");
  setTextColor(valueColor);
  writeText("--acp-map=");
  writeText(shownOnOneLine(value));
  writeLine();
  setTextColor(labelColor);
  return false;
}
