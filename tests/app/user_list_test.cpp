// --list and --list --csv against the records' own fields: the text parsed back by its columns,
// the CSV by RFC 4180, each user's name, level, ACP name and EALL flag held against what the
// records hold and the options give, and the summary against a count of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/character_set.h"
#include "tests/app/program_run.h"
#include "tests/support/json_value.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"
#include "tests/support/utf8.h"

namespace {

// A user as the records hold it: the name as far as its length byte and the 30 a conversion
// takes, and the level as stored.
struct User {
  std::string name;  // code page 437 bytes
  std::int16_t level;
};

User userIn(const std::string& record) {
  const auto length = std::min<std::size_t>(static_cast<unsigned char>(record[0]), 30);
  const auto level = static_cast<std::int16_t>(static_cast<unsigned char>(record[943]) |
                                               (static_cast<unsigned char>(record[944]) << 8));
  return {record.substr(1, length), level};
}

std::vector<User> usersIn(const std::string& userbase) {
  std::vector<User> users;
  for (std::size_t at = 0; at + kSourceBytes <= userbase.size(); at += kSourceBytes) {
    users.push_back(userIn(userbase.substr(at, kSourceBytes)));
  }
  return users;
}

// What the answers make of a level, worked out here on its own: the level's text cut to 3
// characters, or the one name given.
struct Answers {
  std::vector<std::string> options;
  std::string name;  // empty: the level as ACP name
  bool eall;
};

std::string acpOf(const Answers& answers, std::int16_t level) {
  return answers.name.empty() ? std::to_string(level).substr(0, 3) : answers.name;
}

// Code page 437 bytes as the console shows them in `set`, one string per column.
std::vector<std::string> glyphColumns(const std::string& bytes, CharacterSet set) {
  std::vector<std::string> columns;
  for (const char c : bytes) {
    char glyph[4];
    const int length = encodeGlyphIn(set, static_cast<std::uint8_t>(c), glyph);
    columns.emplace_back(glyph, static_cast<std::size_t>(length));
  }
  return columns;
}

std::string joined(const std::vector<std::string>& columns, std::size_t from, std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < std::min(columns.size(), from + count); ++i) text += columns[i];
  return text;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// A line of text as columns: in UTF-8 each character is one, in an 8-bit set each byte.
std::vector<std::string> columnsOf(const std::string& line, CharacterSet set) {
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(line[i]);
    if (set == CharacterSet::utf8) length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    columns.push_back(line.substr(i, length));
    i += length;
  }
  return columns;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The columns of the list: the number (6, right-aligned), the name (30), the level (6,
// right-aligned), the ACP name (3), EALL; two blanks between each.
struct ListedUser {
  std::string number, name, level, acp, eall;
};

ListedUser listedUser(const std::string& line, CharacterSet set) {
  const std::vector<std::string> c = columnsOf(line, set);
  return {joined(c, 0, 6), joined(c, 8, 30), joined(c, 40, 6), joined(c, 48, 3), joined(c, 53, 3)};
}

// RFC 4180: fields between commas, a quoted one with its quotes doubled, records ended by CR LF.
std::vector<std::vector<std::string>> parseCsv(const std::string& text, std::string& fault) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) {
          fault = "a quoted field without its end";
          return records;
        }
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else if (text[i] == '"') {
          ++i;
          break;
        } else {
          field += text[i];
        }
      }
    }
    while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
      if (text[i] == '"') fault = "a quote inside an unquoted field";
      field += text[i++];
    }
    if (i >= text.size()) {
      fault = "the last record without CR LF";
      return records;
    }
    record.push_back(field);
    field.clear();
    if (text[i] == ',') {
      ++i;
      continue;
    }
    if (text.compare(i, 2, "\r\n") != 0) {
      fault = "a line end that is no CR LF";
      return records;
    }
    i += 2;
    records.push_back(record);
    record.clear();
  }
  return records;
}

// Names with every code page 437 byte, 30 to a name, then the name cut at 30 from a length byte
// of 255, an empty one, and one with CSV's separator and quotes; the levels at both ends of the
// int16 range, and levels whose texts cut to 3 characters are one name.
std::string adversarialUserbase() {
  static const std::int16_t levels[] = {-32768, 32767, -1, 0, 1000, 1001, 100, -100, -10};
  std::string userbase;
  for (int k = 0; k < 9; ++k) {
    std::string name;
    for (int i = 0; i < 30; ++i) name += static_cast<char>((k * 30 + i) % 256);
    userbase += sourceRecord(name, levels[k]);
  }
  std::string longName(255, 'x');
  longName.replace(25, 5, "ABCDE");
  std::string record = sourceRecordWithLength(longName, 255);
  record[943] = 10;
  userbase += record;
  userbase += sourceRecord("", 10);
  userbase += sourceRecord("Smith, \"Jo\" \"\"", 255);
  return userbase;
}

const std::string kPlausible = sourceRecord("Sysop", 255) + sourceRecord("Anna Kowalski", 50) +
                               sourceRecord("Piotr Schmidt", 200) + sourceRecord("Bob", 10);

struct Listing {
  ProgramRun run;
  MemoryFileSystem files;
};

Listing list(const std::string& userbase, std::vector<std::string> options,
             CharacterSet set = CharacterSet::utf8) {
  Listing listing;
  listing.files.put("users.qlm", userbase);
  std::vector<std::string> arguments = {"--list"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("users.qlm");
  listing.run = runProgram(listing.files, arguments, {}, {.terminal = false, .characterSet = set});
  return listing;
}

// The text with its line ends as sent: LF alone.
std::string textSent(const ProgramRun& run) { return run.sent; }

const Answers kAnswers[] = {
    {{}, "", false},
    {{"--acp-from-level", "--eall"}, "", true},
    {{"--acp=n\xc3\xa9", "--no-eall"}, "N\x82", false},
    {{"--batch", "--acp=Z"}, "Z", false},
};

// A name beyond ASCII is given as UTF-8 here: only a UTF-8 locale reads it so.
bool typedIn(const Answers& answers, CharacterSet set) {
  if (set == CharacterSet::utf8) return true;
  for (const std::string& option : answers.options) {
    for (const char c : option) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
  }
  return true;
}

TEST(UserListTest, EachLineShowsTheRecordsOwnFieldsInColumns) {
  for (const CharacterSet set : {CharacterSet::utf8, CharacterSet::latin1, CharacterSet::ascii}) {
    for (const std::string& userbase : {kPlausible, adversarialUserbase()}) {
      for (const Answers& answers : kAnswers) {
        if (!typedIn(answers, set)) continue;
        std::string label = "set " + std::to_string(static_cast<int>(set));
        for (const std::string& option : answers.options) label += " " + option;
        const Listing listing = list(userbase, answers.options, set);
        ASSERT_EQ(listing.run.status, 0) << label << "\n" << listing.run.sent;
        const std::string text = textSent(listing.run);
        EXPECT_EQ(text.find('\r'), std::string::npos) << label;
        const std::vector<std::string> lines = linesOf(text);
        const std::vector<User> users = usersIn(userbase);
        ASSERT_GT(lines.size(), users.size()) << label;
        const ListedUser header = listedUser(lines[0], set);
        EXPECT_EQ(trimmed(header.number), "#") << label;
        EXPECT_EQ(trimmed(header.name), "Name") << label;
        EXPECT_EQ(trimmed(header.level), "Level") << label;
        EXPECT_EQ(header.acp, "ACP") << label;
        EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "EALL") << label;
        for (std::size_t k = 0; k < users.size(); ++k) {
          const std::string& line = lines[1 + k];
          const ListedUser listed = listedUser(line, set);
          const std::string where = label + ", user " + std::to_string(k + 1);
          EXPECT_EQ(listed.number,
                    std::string(6 - std::to_string(k + 1).size(), ' ') + std::to_string(k + 1))
              << where;
          // Every byte as its glyph, blanks after it to the column's end.
          std::vector<std::string> name = glyphColumns(users[k].name, set);
          name.resize(30, " ");
          EXPECT_EQ(listed.name, joined(name, 0, 30)) << where;
          const std::string level = std::to_string(users[k].level);
          EXPECT_EQ(listed.level, std::string(6 - level.size(), ' ') + level) << where;
          std::vector<std::string> acp = glyphColumns(acpOf(answers, users[k].level), set);
          acp.resize(3, " ");
          EXPECT_EQ(listed.acp, joined(acp, 0, 3)) << where;
          EXPECT_EQ(trimmed(listed.eall), answers.eall ? "YES" : "NO") << where;
          EXPECT_EQ(columnsOf(line, set).size(), answers.eall ? 56u : 55u) << where;
        }
        EXPECT_EQ(lines[1 + users.size()], "") << label;
        EXPECT_EQ(lines[2 + users.size()], "Users: " + std::to_string(users.size())) << label;
        // Nothing read, nothing asked, nothing written.
        EXPECT_EQ(listing.run.keysRead, 0) << label;
        EXPECT_FALSE(listing.run.rawModeEntered) << label;
        EXPECT_EQ(listing.files.files.size(), 1u) << label;
        EXPECT_EQ(listing.files.clock, 1u) << label;
      }
    }
  }
}

TEST(UserListTest, TheCsvParsesBackToTheRecordsOwnFields) {
  // CSV is UTF-8 whatever the locale.
  for (const CharacterSet set : {CharacterSet::utf8, CharacterSet::latin1, CharacterSet::ascii}) {
    for (const std::string& userbase : {kPlausible, adversarialUserbase(), std::string()}) {
      for (const Answers& answers : kAnswers) {
        if (!typedIn(answers, set)) continue;
        std::vector<std::string> options = answers.options;
        options.push_back("--csv");
        std::string label = "set " + std::to_string(static_cast<int>(set));
        for (const std::string& option : options) label += " " + option;
        const Listing listing = list(userbase, options, set);
        ASSERT_EQ(listing.run.status, 0) << label << "\n" << listing.run.sent;
        std::string fault;
        const auto records = parseCsv(listing.run.sent, fault);
        ASSERT_EQ(fault, "") << label << "\n" << listing.run.sent;
        const std::vector<User> users = usersIn(userbase);
        ASSERT_EQ(records.size(), users.size() + 1) << label;
        EXPECT_EQ(records[0], (std::vector<std::string>{"number", "name", "level", "acp", "eall"}))
            << label;
        for (std::size_t k = 0; k < users.size(); ++k) {
          const std::string where = label + ", user " + std::to_string(k + 1);
          ASSERT_EQ(records[1 + k].size(), 5u) << where;
          EXPECT_EQ(records[1 + k][0], std::to_string(k + 1)) << where;
          EXPECT_EQ(records[1 + k][1],
                    joined(glyphColumns(users[k].name, CharacterSet::utf8), 0, 30))
              << where;
          EXPECT_EQ(records[1 + k][2], std::to_string(users[k].level)) << where;
          EXPECT_EQ(records[1 + k][3],
                    joined(glyphColumns(acpOf(answers, users[k].level), CharacterSet::utf8), 0, 3))
              << where;
          EXPECT_EQ(records[1 + k][4], answers.eall ? "YES" : "NO") << where;
        }
      }
    }
  }
}

// The summary: how many users, each ACP name with its users in the order of its lowest level,
// and the names that more than one level gives by its text.
TEST(UserListTest, TheSummaryCountsTheNamesAndTheLevelsThatShareOne) {
  std::string userbase;
  for (const std::int16_t level : {100, 1000, 10, 1001, -10, 255, -100, 10, 1000}) {
    userbase += sourceRecord("U", level);
  }
  static const struct {
    const char* label;
    std::vector<std::string> options;
    std::vector<std::string> summary;  // after "Users: 9"
  } cases[] = {
      {"the level's text",
       {},
       {"ACP names and their users:", "  -10        2", "  10         2", "  100        4",
        "  255        1", "Levels that give one ACP name, their text cut to 3 characters:",
        "  -10: levels -100, -10", "  100: levels 100, 1000, 1001"}},
      // One name for all: put together on purpose.
      {"one name", {"--acp=NOR"}, {"ACP names and their users:", "  NOR        9"}},
      // A rule takes 1000 and 1001 out; 100 alone gives its name by its text.
      {"a map for the thousands",
       {"--acp-map=1000-1999=SYS"},
       {"ACP names and their users:", "  -10        2", "  10         2", "  100        1",
        "  255        1", "  SYS        3",
        "Levels that give one ACP name, their text cut to 3 characters:",
        "  -10: levels -100, -10"}},
      // A rule's name that a level's text gives too: the levels by their text still share it.
      {"a rule named as a level's text",
       {"--acp-map=100=100,-32768--1=BAN"},
       {"ACP names and their users:", "  BAN        2", "  10         2", "  100        4",
        "  255        1", "Levels that give one ACP name, their text cut to 3 characters:",
        "  100: levels 1000, 1001"}},
      {"a map and a name for the rest",
       {"--acp-map=-100--10=NEG", "--acp=usr"},
       {"ACP names and their users:", "  NEG        2", "  USR        7"}},
  };
  for (const auto& c : cases) {
    const Listing listing = list(userbase, c.options);
    ASSERT_EQ(listing.run.status, 0) << c.label << "\n" << listing.run.sent;
    const std::vector<std::string> lines = linesOf(listing.run.sent);
    ASSERT_GE(lines.size(), 12u) << c.label;
    EXPECT_EQ(lines[10], "") << c.label;
    EXPECT_EQ(lines[11], "Users: 9") << c.label;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 12, lines.end()), c.summary) << c.label;

    // The JSON's summary holds the same, in the same order.
    std::vector<std::string> options = c.options;
    options.push_back("--json");
    const Listing json = list(userbase, options);
    ASSERT_EQ(json.run.status, 0) << c.label << "\n" << json.run.errors;
    std::string fault;
    const JsonValue summary = parseJson(json.run.sent, fault)["summary"];
    ASSERT_EQ(fault, "") << c.label << "\n" << json.run.sent;
    EXPECT_EQ(summary["users"].number, 9) << c.label;
    std::vector<std::string> shown = {"ACP names and their users:"};
    for (const JsonValue& name : summary["acpNames"].items) {
      const std::string users = std::to_string(name["users"].number);
      shown.push_back("  " + name["acp"].text + std::string(3 - name["acp"].text.size(), ' ') +
                      std::string(9 - users.size(), ' ') + users);
    }
    if (!summary["collisions"].items.empty()) {
      shown.push_back("Levels that give one ACP name, their text cut to 3 characters:");
    }
    for (const JsonValue& collision : summary["collisions"].items) {
      std::string levels;
      for (const JsonValue& level : collision["levels"].items) {
        levels += (levels.empty() ? "" : ", ") + std::to_string(level.number);
      }
      shown.push_back("  " + collision["acp"].text + ": levels " + levels);
    }
    EXPECT_EQ(shown, c.summary) << c.label << "\n" << json.run.sent;
  }
}

// JSON for a program: every user an object of the CSV's five fields, the same values (EALL as
// true or false), whatever the names hold; the summary's counts add up to them.
TEST(UserListTest, TheJsonParsesBackToTheCsv) {
  for (const CharacterSet set : {CharacterSet::utf8, CharacterSet::latin1}) {
    for (const std::string& userbase : {kPlausible, adversarialUserbase(), std::string()}) {
      for (const Answers& answers : kAnswers) {
        if (!typedIn(answers, set)) continue;
        std::string label = "set " + std::to_string(static_cast<int>(set));
        for (const std::string& option : answers.options) label += " " + option;
        std::vector<std::string> options = answers.options;
        options.push_back("--csv");
        const Listing csv = list(userbase, options, set);
        options.back() = "--json";
        const Listing json = list(userbase, options, set);
        ASSERT_EQ(json.run.status, 0) << label << "\n" << json.run.errors;
        EXPECT_EQ(json.run.errors, "") << label;
        std::string fault;
        const auto records = parseCsv(csv.run.sent, fault);
        ASSERT_EQ(fault, "") << label;
        const JsonValue list = parseJson(json.run.sent, fault);
        ASSERT_EQ(fault, "") << label << "\n" << json.run.sent;
        const std::vector<JsonValue>& users = list["users"].items;
        ASSERT_EQ(users.size() + 1, records.size()) << label;
        std::map<std::string, long long> usersOfName;
        for (std::size_t k = 0; k < users.size(); ++k) {
          const std::string where = label + ", user " + std::to_string(k + 1);
          const JsonValue& user = users[k];
          const std::vector<std::string>& record = records[1 + k];
          EXPECT_EQ(user.members.size(), 5u) << where;
          EXPECT_EQ(std::to_string(user["number"].number), record[0]) << where;
          EXPECT_EQ(user["name"].text, record[1]) << where;
          EXPECT_EQ(std::to_string(user["level"].number), record[2]) << where;
          EXPECT_EQ(user["acp"].text, record[3]) << where;
          EXPECT_EQ(user["eall"].kind, JsonValue::Kind::boolean) << where;
          EXPECT_EQ(user["eall"].boolean, record[4] == "YES") << where;
          ++usersOfName[record[3]];
        }
        const JsonValue& summary = list["summary"];
        EXPECT_EQ(summary["users"].number, static_cast<long long>(users.size())) << label;
        std::map<std::string, long long> counted;
        for (const JsonValue& name : summary["acpNames"].items) {
          counted[name["acp"].text] = name["users"].number;
        }
        EXPECT_EQ(counted, usersOfName) << label;
        EXPECT_EQ(summary["collisions"].kind, JsonValue::Kind::array) << label;
      }
    }
  }
}

TEST(UserListTest, AnEmptyUserbaseListsNoUser) {
  const Listing listing = list("", {});
  EXPECT_EQ(listing.run.status, 0);
  const std::vector<std::string> lines = linesOf(listing.run.sent);
  ASSERT_EQ(lines.size(), 3u) << listing.run.sent;
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Users: 0");
}

// Many levels sharing one name: the line goes on under its first level, never past 78 columns.
TEST(UserListTest, ALongLineOfLevelsWraps) {
  std::string userbase;
  std::set<std::string> expected;
  // 111 levels whose texts begin with 100.
  for (int level = 1000; level <= 10099; level = level == 1009 ? 10000 : level + 1) {
    userbase += sourceRecord("U", static_cast<std::int16_t>(level));
    expected.insert(std::to_string(level));
  }
  userbase += sourceRecord("U", 100);
  expected.insert("100");
  const Listing listing = list(userbase, {});
  ASSERT_EQ(listing.run.status, 0);
  const std::vector<std::string> lines = linesOf(listing.run.sent);
  const auto heading = std::find(lines.begin(), lines.end(),
                                 "Levels that give one ACP name, their text cut to 3 characters:");
  ASSERT_NE(heading, lines.end());
  ASSERT_TRUE(heading[1].starts_with("  100: levels 100, 1000, ")) << heading[1];
  std::set<std::string> listed;
  for (auto line = heading + 1; line != lines.end(); ++line) {
    EXPECT_LE(line->size(), 78u) << *line;
    if (line != heading + 1) {
      EXPECT_TRUE(line->starts_with(std::string(14, ' '))) << *line;
    }
    std::string levels = line->substr(line == heading + 1 ? 14 : 0);
    std::replace(levels.begin(), levels.end(), ',', ' ');
    std::istringstream words(levels);
    for (std::string word; words >> word;) listed.insert(word);
  }
  EXPECT_EQ(listed, expected);
}

TEST(UserListTest, TheListNeedsItsUserbaseAndTakesTheAnswerOptionsAlone) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {"no userbase", {"--list"}, 2, kUsage + "\n" + kHelpPointer + "\n"},
      {"an unknown option",
       {"--list", "--frob", "users.qlm"},
       2,
       kMark + " unknown option :--frob\n" + kUsage + "\n" + kHelpPointer + "\n"},
      {"--csv without --list",
       {"--csv", "users.qlm", "USERS.DAT"},
       2,
       kHead + kMark + " option only with --list :--csv\n" + kUsage + "\n" + kHelpPointer + "\n"},
      {"a userbase that is not there",
       {"--list", "gone.qlm"},
       1,
       kMark + " unable to open :GONE.QLM\n  file not found (2)\n" + kError},
      {"a path after --", {"--list", "--", "--odd.qlm"}, 0, ""},
      // After the path, the options are no longer taken.
      {"--list after the userbase",
       {"users.qlm", "--list"},
       2,
       kHead + kMark + " options go before the paths :--list\n" + kUsage + "\n" + kHelpPointer +
           "\n"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", kPlausible);
    files.put("--odd.qlm", kPlausible);
    const ProgramRun run = runProgram(files, c.arguments, {}, {.terminal = false});
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.sent << run.errors;
    if (c.status != 0) {
      // A list's faults go to standard error, a conversion's (--csv without --list) where its
      // report goes.
      const bool list = c.arguments[0] == "--list";
      EXPECT_EQ(list ? run.errorText() : run.screen(), c.output) << c.label;
      EXPECT_EQ(list ? run.sent : run.errors, "") << c.label;
    } else {
      EXPECT_NE(run.sent.find("Users: 4\n"), std::string::npos) << c.label;
    }
    EXPECT_EQ(files.files.size(), 2u) << c.label;
    EXPECT_EQ(files.clock, 2u) << c.label;
  }
}

// On a terminal as in a pipe: plain text, no question to the terminal, its modes left alone.
TEST(UserListTest, OnATerminalTheListAsksNothing) {
  MemoryFileSystem files;
  files.put("users.qlm", kPlausible);
  const ProgramRun run = runProgram(files, {"--list", "users.qlm"});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.rawModeEntered);
  EXPECT_EQ(run.keysRead, 0);
  EXPECT_EQ(run.sent.find('\x1b'), std::string::npos) << run.sent;
  EXPECT_NE(run.sent.find("Users: 4\n"), std::string::npos) << run.sent;
}

}  // namespace
