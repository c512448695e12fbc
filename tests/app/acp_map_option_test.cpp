// --acp-map: the ACP field of every converted record against a model that applies the rules
// record by record to one 4-byte field, as the one target record of a run holds it (a shorter
// name leaves the tail of a longer one before it); the list shows the same names; the faults
// stop the run before the userbase is opened; the dialogue says that a map applies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

struct Rule {
  int low, high;
  std::string name;     // code page 437 bytes, as stored
  std::string written;  // as given on the command line or in a file
};

struct Model {
  std::vector<Rule> rules;
  std::string defaultName;  // empty: the level's text
  std::string field = std::string(4, '\0');

  // The name of the one rule that covers the level, else what the answers give; stored as the
  // counted string of capacity 3 that the field is, its tail left as it was.
  std::string next(int level) {
    std::string name = defaultName.empty() ? std::to_string(level).substr(0, 3) : defaultName;
    for (const Rule& rule : rules) {
      if (level >= rule.low && level <= rule.high) name = rule.name;
    }
    field[0] = static_cast<char>(name.size());
    field.replace(1, name.size(), name);
    return field;
  }
};

const int kLevels[] = {123, 7, -32768, 5, 32767, 1000, -5, 0, 42, 255, 19, 20, -1, 1000, 6};

std::string userbase() {
  std::string bytes;
  int k = 0;
  for (const int level : kLevels) {
    bytes += sourceRecord("User " + std::to_string(++k), static_cast<std::int16_t>(level));
  }
  return bytes;
}

// clang-format off
const std::vector<std::vector<Rule>> kRuleSets = {
    {{5, 5, "A", "5=a"}},
    {{0, 9, "NEW", "0-9=new"}, {10, 99, "US", "10-99=US"}, {100, 32767, "SYS", "100-32767=SYS"}},
    {{-32768, -1, "BAN", "-32768--1=BAN"}, {42, 42, "\x82", "42=\xc3\xa9"}},
    {{-32768, 32767, "XY", "-32768-32767=xy"}},
    {{1000, 1000, "K", "1000=K"}, {7, 7, "LON", "  7 = LON "}, {-5, 5, "Z", "-5-5=z"}},
};
// clang-format on

std::string commaRules(const std::vector<Rule>& rules) {
  std::string text;
  for (const Rule& rule : rules) text += (text.empty() ? "" : ",") + rule.written;
  return text;
}

// One rule a line, with comments, blank lines and CR LF line ends between them.
std::string mapFile(const std::vector<Rule>& rules) {
  std::string text = "# the ACP names of the new system\r\n\r\n";
  for (const Rule& rule : rules) text += rule.written + "   # a rule\r\n   \r\n";
  return text;
}

struct MapRun {
  ProgramRun run;
  MemoryFileSystem files;
};

MapRun runWith(const std::vector<std::string>& options, const std::string& mapText = "",
               const std::string& keys = "") {
  MapRun run;
  run.files.put("users.qlm", userbase());
  if (!mapText.empty()) run.files.put("levels.txt", mapText);
  std::vector<std::string> arguments = options;
  arguments.push_back("users.qlm");
  arguments.push_back("USERS.DAT");
  run.run = runProgram(run.files, arguments, {.keys = keys}, {.terminal = false});
  return run;
}

// The ACP names in the list's CSV, one per record.
std::vector<std::string> listedNames(const std::string& csv) {
  std::vector<std::string> names;
  std::size_t at = csv.find("\r\n") + 2;
  while (at < csv.size()) {
    const std::size_t end = csv.find("\r\n", at);
    const std::string line = csv.substr(at, end - at);
    const std::size_t last = line.rfind(',');
    const std::size_t before = line.rfind(',', last - 1);
    names.push_back(line.substr(before + 1, last - before - 1));
    at = end + 2;
  }
  return names;
}

TEST(AcpMapOptionTest, EachRecordGetsTheNameTheRulesGiveItsLevel) {
  for (const std::vector<Rule>& rules : kRuleSets) {
    for (const std::string defaultName : {"", "Q"}) {
      for (const bool fromFile : {false, true}) {
        std::vector<std::string> options = {"--batch"};
        if (!defaultName.empty()) options.push_back("--acp=" + defaultName);
        options.push_back(fromFile ? "--acp-map=@levels.txt" : "--acp-map=" + commaRules(rules));
        std::string label;
        for (const std::string& option : options) label += option + " ";
        const MapRun run = runWith(options, fromFile ? mapFile(rules) : "");
        ASSERT_EQ(run.run.status, 0) << label << "\n" << run.run.screen();
        const std::string target = run.files.bytes("USERS.DAT");
        ASSERT_EQ(target.size(), std::size(kLevels) * kTargetBytes) << label;
        Model model{rules, defaultName};
        std::vector<std::string> names;
        for (std::size_t k = 0; k < std::size(kLevels); ++k) {
          const std::string field = model.next(kLevels[k]);
          EXPECT_EQ(acpField(target, k), field) << label << " record " << k + 1;
          names.push_back(field.substr(1, static_cast<unsigned char>(field[0])));
        }

        // The list with the same options shows the same names.
        MemoryFileSystem files;
        files.put("users.qlm", userbase());
        if (fromFile) files.put("levels.txt", mapFile(rules));
        std::vector<std::string> arguments = {"--list", "--csv"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("users.qlm");
        const ProgramRun list = runProgram(files, arguments, {}, {.terminal = false});
        ASSERT_EQ(list.status, 0) << label << "\n" << list.sent;
        std::vector<std::string> shown;
        for (std::string& name : names) {
          // CSV is UTF-8: the one byte above ASCII here, 0x82, is é.
          if (name == "\x82") name = "\xc3\xa9";
          shown.push_back(name);
        }
        EXPECT_EQ(listedNames(list.sent), shown) << label;
      }
    }
  }
}

// A map file is read whole, up to 1 MiB; a byte-order mark before its first rule is no part of
// it; @- reads the rules from standard input when that is no terminal.
TEST(AcpMapOptionTest, TheRulesComeWholeFromAFileOrFromStandardInput) {
  const std::string rules = "-32768-99=NEW\n100-32767=SYS\n";
  // Exactly the limit: the rules, then a comment that fills the rest.
  std::string full = rules + "#";
  full += std::string((1u << 20) - full.size() - 1, 'x') + "\n";
  static const struct {
    const char* label;
    const char* option;
    bool fromInput;
    std::string text;
  } cases[] = {
      {"a file", "--acp-map=@levels.txt", false, rules},
      {"a byte-order mark first", "--acp-map=@levels.txt", false, "\xEF\xBB\xBF" + rules},
      {"a file of 1 MiB", "--acp-map=@levels.txt", false, full},
      {"standard input", "--acp-map=@-", true, rules},
      {"standard input with a byte-order mark", "--acp-map=@-", true, "\xEF\xBB\xBF" + rules},
  };
  std::vector<std::string> expected;
  for (const int level : kLevels) expected.push_back(level < 100 ? "NEW" : "SYS");
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", userbase());
    if (c.fromInput) {
      files.standardInput = c.text;
    } else {
      files.put("levels.txt", c.text);
    }
    const ProgramRun list =
        runProgram(files, {"--list", "--csv", c.option, "users.qlm"}, {}, {.terminal = false});
    ASSERT_EQ(list.status, 0) << c.label << "\n" << list.errors;
    EXPECT_EQ(listedNames(list.sent), expected) << c.label;
  }
}

// The ACP field is written as --acp= writes it: a map that names every level the same gives the
// same USERS.DAT, whatever the first question's answer.
TEST(AcpMapOptionTest, AMapOfOneNameForEveryLevelWritesWhatAcpWrites) {
  const MapRun byName = runWith({"--batch", "--acp=XY"});
  ASSERT_EQ(byName.run.status, 0) << byName.run.screen();
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--batch", "--acp-map=-32768-32767=xy"},
        {"--batch", "--acp-from-level", "--acp-map=-32768--1=XY,0-32767=XY"},
        {"--batch", "--acp=N", "--acp-map=-32768-32767=XY"}}) {
    const MapRun byMap = runWith(options);
    ASSERT_EQ(byMap.run.status, 0) << options.back() << "\n" << byMap.run.screen();
    EXPECT_TRUE(byMap.files.bytes("USERS.DAT") == byName.files.bytes("USERS.DAT"))
        << options.back();
  }
}

TEST(AcpMapOptionTest, AFaultyMapNamesItsRuleAndOpensNoUserbase) {
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> options;
    std::string mapText;  // levels.txt, when not empty
    std::string fault;    // the lines before the usage line, after the first mark
  } cases[] = {
      {"no rule", {"--acp-map="}, "", " ACP map without a rule :--acp-map="},
      {"no =", {"--acp-map=5"}, "", " ACP map rule 1 has no = before the ACP name :5"},
      {"a level that is no number", {"--acp-map=5=A,x=B"}, "",
       " ACP map rule 2 has a level that is no decimal number :x=B"},
      {"a level beyond the range", {"--acp-map=-40000--1=A"}, "",
       " ACP map rule 1 has a level beyond -32768 to 32767 :-40000--1=A"},
      {"a range from high to low", {"--acp-map=1=A,10-5=A"}, "",
       " ACP map rule 2 goes from a higher level to a lower one :10-5=A"},
      {"a blank in the name", {"--acp-map=5=A B"}, "",
       " ACP map rule 1 has a character not allowed in ACP name :5=A B"},
      {"a name too long", {"--acp-map=5=ABCD"}, "",
       " ACP map rule 1 has an ACP name not of 1 to 3 characters :5=ABCD"},
      {"no name", {"--acp-map=5="}, "",
       " ACP map rule 1 has an ACP name not of 1 to 3 characters :5="},
      {"a control byte in the name", {"--acp-map=5=\x01"}, "",
       " ACP map rule 1 has a character not allowed in ACP name :5=?"},
      {"a character code page 437 lacks", {"--acp-map=5=\xe2\x82\xac"}, "",
       " ACP map rule 1 has a character not allowed in ACP name :5=?"},
      {"an overlap", {"--acp-map=1-10=A,20=B,5=C"}, "", " ACP map rule 3 overlaps rule 1 :5=C"},
      {"an empty rule", {"--acp-map=5=A,"}, "", " ACP map rule 2 is empty :"},
      {"an overlap in a file", {"--acp-map=@levels.txt"}, "1=A\n# c\n\n2-3=B\n3=C\n",
       " ACP map line 5 overlaps line 4 :3=C"},
      {"a fault in a file's last line", {"--acp-map=@levels.txt"}, "1=A\r\n2=", 
       " ACP map line 2 has an ACP name not of 1 to 3 characters :2="},
      {"a file of comments", {"--acp-map=@levels.txt"}, "# nothing yet\n\n",
       " ACP map without a rule :--acp-map=@levels.txt"},
      {"a file that is not there", {"--acp-map=@missing.txt"}, "",
       " unable to open the ACP map :missing.txt\n  file not found (2)"},
      {"a file larger than 1 MiB", {"--acp-map=@levels.txt"}, "1=A\n" + std::string(1 << 20, '#'),
       " ACP map file is larger than 1 MiB :levels.txt"},
      {"a long faulty line, cut", {"--acp-map=@levels.txt"}, "1=A\n5=" + std::string(200, 'B'),
       " ACP map line 2 has an ACP name not of 1 to 3 characters :5=" + std::string(15, 'B') +
           "..."},
      {"standard input at a terminal", {"--acp-map=@-"}, "",
       " unable to open the ACP map :-\n"
       "  standard input is the keyboard: give the rules through a pipe or with < FILE"},
      {"two maps", {"--acp-map=1=A", "--acp-map=2=B"}, "", " option given twice :--acp-map=2=B"},
      {"the rules apart", {"--acp-map", "1=A"}, "",
       " option takes its value after = :--acp-map\n  did you mean --acp-map=1=A?"},
  };
  // clang-format on
  for (const auto& c : cases) {
    const MapRun run = runWith(c.options, c.mapText, "y\r\r ");
    const std::size_t made = c.mapText.empty() ? 1 : 2;
    EXPECT_EQ(run.run.status, 2) << c.label;
    EXPECT_EQ(run.run.screen(),
              kHead + kMark + c.fault + "\n" + kUsage + "\n" + kHelpPointer + "\n")
        << c.label;
    EXPECT_EQ(run.run.keysRead, 0) << c.label;
    EXPECT_EQ(run.files.clock, made) << c.label;
    EXPECT_EQ(run.files.files.size(), made) << c.label;
  }
  // A list says the same, without the banner, on standard error: its standard output is data.
  MemoryFileSystem files;
  files.put("users.qlm", userbase());
  const ProgramRun list =
      runProgram(files, {"--list", "--acp-map=1=A,1=B", "users.qlm"}, {}, {.terminal = false});
  EXPECT_EQ(list.status, 2);
  EXPECT_EQ(list.errorText(),
            kMark + " ACP map rule 2 overlaps rule 1 :1=B\n" + kUsage + "\n" + kHelpPointer + "\n");
  EXPECT_EQ(list.sent, "");
}

TEST(AcpMapOptionTest, TheDialogueSaysUnderTheFirstAnswerThatAMapApplies) {
  static const struct {
    const char* label;
    std::vector<std::string> options;
    std::string keys;
    std::string dialogue;
  } cases[] = {
      {"two rules, the level",
       {"--acp-map=1=A,2-5=B"},
       "\r\r ",
       kQuestion1 + "YES\n  ACP map: 2 rules, for the levels they cover\n" + kQuestion2 + "NO\n\n" +
           kStart + "\n"},
      {"one rule, a name for the rest",
       {"--acp-map=1=A"},
       "n\r\r ",
       kQuestion1 + "NO\n  ACP map: 1 rule, for the levels it covers\n" + kEditor + "NOR\n" +
           kQuestion2 + "NO\n\n" + kStart + "\n"},
      {"answered by the command line",
       {"--batch", "--acp=x", "--acp-map=@levels.txt"},
       "",
       kQuestion1 + "NO\n  ACP map: 3 rules, for the levels they cover\n" + kEditor + "X\n" +
           kQuestion2 + "NO\n\n"},
      {"no map, no line", {}, "\r\r ", kDialogue},
  };
  for (const auto& c : cases) {
    const MapRun run = runWith(c.options, "1=A\n2=B\n3=C\n", c.keys);
    EXPECT_EQ(run.run.status, 0) << c.label;
    const std::string screen = run.run.screen();
    EXPECT_EQ(screen.substr(kHead.size(), c.dialogue.size()), c.dialogue) << c.label;
  }
}

}  // namespace
