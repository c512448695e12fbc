// Each line is made whole in one buffer and written at once, its bytes as the glyphs they are:
// a name may hold any byte, and a backspace or line feed in it must not move the columns.
//
//        #  Name                            Level  ACP  EALL
//        1  Sysop                             255  255  NO
//
// CSV, for a spreadsheet: number,name,level,acp,eall, a field with "," or '"' quoted, '"'
// doubled. JSON, for a program: the users as objects with the same five fields in an array,
// then the summary's counts and collisions as an object:
//
//   {"users": [
//     {"number": 1, "name": "Sysop", "level": 255, "acp": "255", "eall": false}
//   ],
//   "summary": {"users": 1, "acpNames": [{"acp": "255", "users": 1}], "collisions": []}}
#include "app/user_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "app/command_line_options.h"
#include "app/console_texts.h"
#include "app/open_userbases.h"
#include "app/program_state.h"
#include "app/record_blocks.h"
#include "app/run_conversion.h"
#include "console/console.h"
#include "files/record_file.h"
#include "process/arguments.h"
#include "process/program_end.h"
#include "records/acp_map.h"
#include "records/convert_user.h"
#include "records/little_endian.h"
#include "records/source_user.h"
#include "records/target_user.h"
#include "terminal/decimal_text.h"

namespace {

// The record number's column: 6 wide, wider for a userbase of a million users or more, so that
// every line of a list has the same columns.
constexpr int kLeastNumberWidth = 6;
int numberWidth;
constexpr std::size_t kNameWidth = kTargetNameCapacity;
constexpr int kLevelWidth = 6;  // -32768
constexpr std::size_t kAcpWidth = kTargetAcpNameCapacity;
constexpr std::string_view kGap = "  ";

// One line of the list, code page 437 bytes. The widest: a record number of 20 digits, 30
// name bytes each doubled and quoted, the rest short.
struct Line {
  char bytes[192];
  std::size_t length;

  void clear() { length = 0; }
  void put(std::string_view text) {
    std::copy(text.begin(), text.end(), bytes + length);
    length += text.size();
  }
  void pad(std::size_t width, std::size_t from) {
    while (length - from < width) bytes[length++] = ' ';
  }
  void putNumber(long long value, int width = 0) {
    char digits[24];
    const char* end = appendDecimal(digits, digits + sizeof digits, value);
    for (long long i = end - digits; i < width; ++i) bytes[length++] = ' ';
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  // A CSV field: quoted when it holds a separator or a quote, a quote then doubled. A control
  // byte is written as its glyph, never as a line end.
  void putField(std::string_view text) {
    const bool quoted = text.find_first_of(",\"") != std::string_view::npos;
    if (quoted) bytes[length++] = '"';
    for (const char c : text) {
      if (c == '"') bytes[length++] = '"';
      bytes[length++] = c;
    }
    if (quoted) bytes[length++] = '"';
  }
  // A JSON string: quoted, with '"' and '\\' escaped. Every other byte is written as its glyph,
  // so no control character reaches the text.
  void putString(std::string_view text) {
    bytes[length++] = '"';
    for (const char c : text) {
      if (c == '"' || c == '\\') bytes[length++] = '\\';
      bytes[length++] = c;
    }
    bytes[length++] = '"';
  }
  std::string_view text() const { return {bytes, length}; }
};

enum class ListForm : std::uint8_t { text, csv, json };
ListForm listForm;

Line line;
std::uint64_t usersListed;
// The users of each security level, by levelIndex.
std::uint64_t usersOfLevel[kLevelCount];

// A text field of the one target record: its length byte, then as many characters.
std::string_view countedField(std::size_t offset) {
  return {reinterpret_cast<const char*>(targetRecord.bytes.data() + offset + 1),
          targetRecord.bytes[offset]};
}

std::string_view eallWord() {
  return targetRecord.bytes[targetFlag(kFlagAllowEall)] != 0 ? "YES" : "NO";
}

// The answers a conversion with these options takes: the command line's, else the default the
// question's brackets show (YES for the level as ACP name, NO for EALL), as a batch run takes
// them.
void takeAnswers(const PresetAnswers& answers) {
  options.useSecLevelAsAcp = answers.secLevelAsAcp != PresetAnswer::no;
  options.defaultAcpName.clear();
  if (!options.useSecLevelAsAcp) {
    options.defaultAcpName.assign(
        std::string_view(reinterpret_cast<const char*>(answers.acpName),
                         static_cast<std::size_t>(answers.acpNameLength)));
  }
  options.allowEall = answers.allowEall == PresetAnswer::yes;
}

void writeHeader() {
  if (listForm == ListForm::json) {
    writeText("{\"users\": [");
    return;  // each user begins a line of its own
  }
  if (listForm == ListForm::csv) {
    writeText("number,name,level,acp,eall");
  } else {
    line.clear();
    line.pad(static_cast<std::size_t>(numberWidth) - 1, 0);
    line.put("#");
    line.put(kGap);
    std::size_t from = line.length;
    line.put("Name");
    line.pad(kNameWidth, from);
    line.put(kGap);
    line.put(" Level");
    line.put(kGap);
    from = line.length;
    line.put("ACP");
    line.pad(kAcpWidth, from);
    line.put(kGap);
    line.put("EALL");
    writeText(line.text());
  }
  writeLine();
}

// The record just converted, from what the conversion wrote: its name and ACP name fields and
// its EALL flag; the level from the record read.
void writeUserLine(const SourceUser& record) {
  const std::int16_t level = loadInt16(record.bytes.data() + kSourceSecurityLevel);
  line.clear();
  if (listForm == ListForm::json) {
    // The comma that follows the user before ends that user's line.
    if (usersListed > 1) writeText(",");
    writeLine();
    line.put("  {\"number\": ");
    line.putNumber(static_cast<long long>(usersListed));
    line.put(", \"name\": ");
    line.putString(countedField(kTargetName));
    line.put(", \"level\": ");
    line.putNumber(level);
    line.put(", \"acp\": ");
    line.putString(countedField(kTargetAcpName));
    line.put(", \"eall\": ");
    line.put(eallWord() == "YES" ? "true}" : "false}");
    writeGlyphs(line.text());
    return;
  }
  if (listForm == ListForm::csv) {
    line.putNumber(static_cast<long long>(usersListed));
    line.put(",");
    line.putField(countedField(kTargetName));
    line.put(",");
    line.putNumber(level);
    line.put(",");
    line.putField(countedField(kTargetAcpName));
    line.put(",");
    line.put(eallWord());
  } else {
    line.putNumber(static_cast<long long>(usersListed), numberWidth);
    line.put(kGap);
    std::size_t from = line.length;
    line.put(countedField(kTargetName));
    line.pad(kNameWidth, from);
    line.put(kGap);
    line.putNumber(level, kLevelWidth);
    line.put(kGap);
    from = line.length;
    line.put(countedField(kTargetAcpName));
    line.pad(kAcpWidth, from);
    line.put(kGap);
    line.put(eallWord());
  }
  writeGlyphs(line.text());
  writeLine();
}

// One record of a block: the one target record of a run filled as a conversion fills it, so
// the ACP name a record shows is the one its USERS.DAT record holds.
void listRecord(const SourceUser& record, std::size_t) {
  ++usersListed;
  convertUser(record, options, targetRecord);
  ++usersOfLevel[levelIndex(loadInt16(record.bytes.data() + kSourceSecurityLevel))];
  writeUserLine(record);
}

// The ACP names of the levels found, each with where it comes from, sorted by name and then by
// level, so that the levels of one name stand together.
struct LevelName {
  std::uint32_t key;  // the name's length and characters, packed
  std::int16_t level;
  AcpNameSource source;
};
LevelName levelNames[kLevelCount];
std::size_t levelNameCount;

// One ACP name: its levels in levelNames, its users, and how many of its levels give it by
// their text.
struct NameGroup {
  std::size_t first;
  std::size_t end;
  std::uint64_t users;
  std::size_t textLevels;
};
NameGroup nameGroups[kLevelCount];
std::size_t nameGroupCount;

std::uint32_t keyOf(const CountedString<3>& name) {
  std::uint32_t key = static_cast<std::uint32_t>(name.length()) << 24;
  for (std::size_t i = 0; i < name.length(); ++i) {
    key |= static_cast<std::uint32_t>(name.bytes[1 + i]) << (16 - 8 * i);
  }
  return key;
}

void groupNames() {
  levelNameCount = 0;
  for (std::int32_t level = kLowestLevel; level <= kHighestLevel; ++level) {
    const auto value = static_cast<std::int16_t>(level);
    if (usersOfLevel[levelIndex(value)] == 0) continue;
    const AcpName acp = acpNameOf(options, value);
    levelNames[levelNameCount++] = {keyOf(acp.name), value, acp.source};
  }
  std::sort(levelNames, levelNames + levelNameCount, [](const LevelName& a, const LevelName& b) {
    return a.key != b.key ? a.key < b.key : a.level < b.level;
  });
  nameGroupCount = 0;
  for (std::size_t i = 0; i < levelNameCount;) {
    NameGroup group{i, i, 0, 0};
    while (group.end < levelNameCount && levelNames[group.end].key == levelNames[i].key) {
      const LevelName& entry = levelNames[group.end++];
      group.users += usersOfLevel[levelIndex(entry.level)];
      if (entry.source == AcpNameSource::levelText) ++group.textLevels;
    }
    nameGroups[nameGroupCount++] = group;
    i = group.end;
  }
  // In the order of their lowest level: the names read as the levels go up.
  std::sort(nameGroups, nameGroups + nameGroupCount, [](const NameGroup& a, const NameGroup& b) {
    return levelNames[a.first].level < levelNames[b.first].level;
  });
}

void putName(const NameGroup& group) {
  const AcpName acp = acpNameOf(options, levelNames[group.first].level);
  line.put(acp.name.text());
}

// A line of levels wraps before this column, its next part indented under the first level.
constexpr std::size_t kLevelsLineEnd = 78;

void writeCollision(const NameGroup& group) {
  line.clear();
  line.put(kGap);
  putName(group);
  line.put(": levels ");
  const std::size_t indent = line.length;
  bool first = true;
  for (std::size_t i = group.first; i < group.end; ++i) {
    if (levelNames[i].source != AcpNameSource::levelText) continue;
    if (!first) line.put(",");
    if (!first && line.length + 7 > kLevelsLineEnd) {
      writeGlyphs(line.text());
      writeLine();
      line.clear();
      line.pad(indent, 0);
    } else if (!first) {
      line.put(" ");
    }
    line.putNumber(levelNames[i].level);
    first = false;
  }
  writeGlyphs(line.text());
  writeLine();
}

void writeSummary() {
  groupNames();
  writeLine();
  writeText("Users: ");
  writeText(std::to_string(usersListed));
  writeLine();
  if (nameGroupCount > 0) {
    writeText("ACP names and their users:");
    writeLine();
  }
  for (std::size_t g = 0; g < nameGroupCount; ++g) {
    line.clear();
    line.put(kGap);
    const std::size_t from = line.length;
    putName(nameGroups[g]);
    line.pad(kAcpWidth, from);
    line.putNumber(static_cast<long long>(nameGroups[g].users), 9);
    writeGlyphs(line.text());
    writeLine();
  }
  bool headed = false;
  for (std::size_t g = 0; g < nameGroupCount; ++g) {
    if (nameGroups[g].textLevels < 2) continue;
    if (!headed) {
      writeText("Levels that give one ACP name, their text cut to 3 characters:");
      writeLine();
      headed = true;
    }
    writeCollision(nameGroups[g]);
  }
}

// The summary as JSON: the count, each ACP name with its users, and the names that levels give
// by their text cut to 3 characters with those levels, a few to a line.
void writeJsonSummary() {
  groupNames();
  if (usersListed > 0) writeLine();
  writeText("],");
  writeLine();
  line.clear();
  line.put("\"summary\": {\"users\": ");
  line.putNumber(static_cast<long long>(usersListed));
  line.put(",");
  writeGlyphs(line.text());
  writeLine();
  writeText("  \"acpNames\": [");
  for (std::size_t g = 0; g < nameGroupCount; ++g) {
    if (g > 0) writeText(",");
    writeLine();
    line.clear();
    line.put("    {\"acp\": ");
    line.putString(acpNameOf(options, levelNames[nameGroups[g].first].level).name.text());
    line.put(", \"users\": ");
    line.putNumber(static_cast<long long>(nameGroups[g].users));
    line.put("}");
    writeGlyphs(line.text());
  }
  writeText("],");
  writeLine();
  writeText("  \"collisions\": [");
  bool first = true;
  for (std::size_t g = 0; g < nameGroupCount; ++g) {
    const NameGroup& group = nameGroups[g];
    if (group.textLevels < 2) continue;
    if (!first) writeText(",");
    first = false;
    writeLine();
    line.clear();
    line.put("    {\"acp\": ");
    line.putString(acpNameOf(options, levelNames[group.first].level).name.text());
    line.put(", \"levels\": [");
    constexpr int kLevelsPerLine = 10;
    int onLine = 0;
    bool firstLevel = true;
    for (std::size_t i = group.first; i < group.end; ++i) {
      if (levelNames[i].source != AcpNameSource::levelText) continue;
      if (!firstLevel) line.put(",");
      if (onLine == kLevelsPerLine) {
        writeGlyphs(line.text());
        writeLine();
        line.clear();
        line.put("      ");
        onLine = 0;
      } else if (!firstLevel) {
        line.put(" ");
      }
      line.putNumber(levelNames[i].level);
      ++onLine;
      firstLevel = false;
    }
    line.put("]}");
    writeGlyphs(line.text());
  }
  writeText("]}}");
  writeLine();
}

}  // namespace

bool listRequested() {
  for (int n = 1; n <= argumentCount(); ++n) {
    const std::string_view word = argument(n);
    if (word == "--list") return true;
    if (word == "--" || !word.starts_with("-")) return false;
  }
  return false;
}

void runUserList() {
  // The list is data: what goes wrong goes to standard error, so that a list sent to a file
  // holds nothing else.
  sendConsoleTextTo(ConsoleStream::errors);
  OptionWords words{};
  if (!checkOptionsAndPaths(words, 1)) endProgram(static_cast<std::uint16_t>(kExitUsage));
  // A file that is no userbase is refused as a batch run refuses it, unless --any-records says
  // it is to be taken anyway: a list asks nothing.
  const NoUserRecords ifNone =
      words.answers.anyRecords == PresetAnswer::yes ? NoUserRecords::taken : NoUserRecords::refused;
  if (!openSourceUserbase() || !sourceHoldsUsers(ifNone)) {
    setTextColor(labelColor);
    writeStatusText(" an error occurred");
    writeLine();
    endProgram(static_cast<std::uint16_t>(kExitNothingConverted));
  }
  std::uint64_t bytes = 0;
  stopOnFailure(recordFileSize(sourceFile, bytes));
  numberWidth = kLeastNumberWidth;
  for (std::uint64_t records = bytes / kSourceUserSize; records >= 1'000'000; records /= 10) {
    ++numberWidth;
  }
  takeAnswers(words.answers);
  listForm = words.csv ? ListForm::csv : words.json ? ListForm::json : ListForm::text;
  setPlainLines(listForm == ListForm::csv    ? PlainLines::table
                : listForm == ListForm::json ? PlainLines::data
                                             : PlainLines::text);
  std::fill(std::begin(usersOfLevel), std::end(usersOfLevel), 0u);
  usersListed = 0;

  // From here on standard output carries the list; a run-time stop still goes to standard
  // error.
  sendConsoleTextTo(ConsoleStream::output);
  writeHeader();
  readSourceBlocks(listRecord, nullptr);
  if (listForm == ListForm::text) writeSummary();
  if (listForm == ListForm::json) writeJsonSummary();
  endProgram(static_cast<std::uint16_t>(kExitConverted));
}
