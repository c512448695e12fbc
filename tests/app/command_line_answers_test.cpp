// The options that answer the questions on the command line, run against the same answers
// typed: the same records, the same text, the same screen; and the faulty options, which stop
// the run before any file is opened.
#include <gtest/gtest.h>

#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

const std::string kStartLine = "Press a key to start the conversion, press ESC to abort now\n";
const std::string kOldTarget = "old contents";
const ConsoleSetup kPlain = {.terminal = false};

// Two users whose security levels (123, then 7) differ from every ACP name given below.
const std::string kSource = sourceRecord("Ann", 123) + sourceRecord("Bob", 7);

struct Outcome {
  ProgramRun run;
  MemoryFileSystem files;
  bool targetExists() const { return files.exists("USERS.DAT"); }
  std::string target() const { return files.bytes("USERS.DAT"); }
};

// One run on files holding users.qlm and, when `targetExists`, an old USERS.DAT.
Outcome convert(std::vector<std::string> options, const std::string& keys, bool targetExists,
                const ConsoleSetup& console = kPlain) {
  Outcome outcome;
  outcome.files.put("users.qlm", kSource);
  if (targetExists) outcome.files.put("USERS.DAT", kOldTarget);
  options.push_back("users.qlm");
  options.push_back("USERS.DAT");
  outcome.run = runProgram(outcome.files, options, {.keys = keys}, console);
  return outcome;
}

// One way to answer a question: the option (none when empty) and the keys that answer it as the
// option does. With no option, an interactive run types the keys; they are never the default,
// so that a run that took the default instead shows.
struct Choice {
  std::string option;
  std::string keys;
};

// clang-format off
const Choice kOverwriteChoices[] = {{"", "y"}, {"--overwrite", "y"}, {"--keep", "n"}};
const Choice kAcpChoices[] = {
    {"", "nab\r"}, {"--acp-from-level", "y"}, {"--acp=xyz", "nxyz\r"},
    // A UTF-8 letter is the code page 437 byte that typing it gives.
    {"--acp=\xc3\xa9q", "n\x82q\r"}};
const Choice kEallChoices[] = {{"", "y"}, {"--eall", "y"}, {"--no-eall", "n"}};
// clang-format on

// The keys a batch run takes for a question that no option answers.
const std::string kBatchOverwrite = "n";
const std::string kBatchAcp = "\r";
const std::string kBatchEall = "\r";

TEST(CommandLineAnswersTest, EveryOptionAnswersAsItsKeysWould) {
  for (const bool batch : {false, true}) {
    for (const Choice& overwrite : kOverwriteChoices) {
      for (const Choice& acp : kAcpChoices) {
        for (const Choice& eall : kEallChoices) {
          for (const bool targetExists : {false, true}) {
            std::vector<std::string> options;
            if (batch) options.push_back("--batch");
            // The keys of the typed run, and those typed beside the options.
            std::string typed;
            std::string beside;
            const auto answer = [&](const Choice& choice, const std::string& batchDefault) {
              const std::string& keys = choice.option.empty() && batch ? batchDefault : choice.keys;
              typed += keys;
              if (!choice.option.empty()) {
                options.push_back(choice.option);
              } else if (!batch) {
                beside += keys;
              }
            };
            // The overwrite option is given whether or not the question comes.
            if (!overwrite.option.empty()) options.push_back(overwrite.option);
            bool declined = false;
            if (targetExists) {
              const std::string& keys =
                  overwrite.option.empty() && batch ? kBatchOverwrite : overwrite.keys;
              typed += keys;
              if (overwrite.option.empty() && !batch) beside += keys;
              declined = keys == "n";
            }
            if (!declined) {
              answer(acp, kBatchAcp);
              answer(eall, kBatchEall);
              typed += " ";
              if (!batch) beside += " ";
            }

            std::string label = batch ? "--batch" : "";
            for (const std::string& option : options) label += " " + option;
            label += targetExists ? ", the target exists" : ", no target";

            const Outcome byKeys = convert({}, typed, targetExists);
            const Outcome byOptions = convert(options, beside, targetExists);
            ASSERT_EQ(byKeys.run.status, declined ? 1 : 0) << label << "\n" << byKeys.run.sent;
            EXPECT_EQ(byOptions.run.status, byKeys.run.status) << label;
            EXPECT_EQ(byOptions.targetExists(), byKeys.targetExists()) << label;
            EXPECT_EQ(byOptions.target(), byKeys.target()) << label;
            // Every key typed beside the options was taken, and a batch run took none.
            EXPECT_EQ(byOptions.run.keysRead, static_cast<int>(beside.size())) << label;
            // The same text, but for the start prompt, which a batch run skips.
            std::string expected = byKeys.run.screen();
            if (batch && !declined) {
              const auto at = expected.find(kStartLine);
              ASSERT_NE(at, std::string::npos) << label;
              expected.erase(at, kStartLine.size());
            }
            // Declined by the batch run's default, not by anyone: the line that says how to
            // replace the file follows the answer.
            if (batch && declined && overwrite.option.empty()) {
              const auto at = expected.find("Overwrite [Y/n] :NO\n");
              ASSERT_NE(at, std::string::npos) << label;
              expected.insert(at + std::string("Overwrite [Y/n] :NO\n").size(),
                              "  USERS.DAT is kept; --overwrite replaces it\n");
            }
            EXPECT_EQ(byOptions.run.screen(), expected) << label;
            if (declined) {
              EXPECT_EQ(byOptions.target(), kOldTarget) << label;
            } else {
              EXPECT_EQ(byOptions.target().size(), 2 * kTargetBytes) << label;
            }
          }
        }
      }
    }
  }
}

TEST(CommandLineAnswersTest, AFaultyOptionStopsTheRunBeforeAnyFileIsOpened) {
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> options;
    std::string fault;  // the line before the usage line, after the mark
  } cases[] = {
      {"unknown", {"--frob"}, " unknown option :--frob"},
      {"options are spelled exactly", {"--Batch"},
       " unknown option :--Batch\n  did you mean --batch?"},
      {"three dashes", {"---batch"}, " unknown option :---batch\n  did you mean --batch?"},
      {"a misspelt option", {"--overwite"},
       " unknown option :--overwite\n  did you mean --overwrite?"},
      {"a dash and a letter", {"-x"}, " unknown option :-x"},
      // The word after it is taken for the value, whatever it is.
      {"--acp without a name", {"--acp"},
       " option takes its value after = :--acp\n  did you mean --acp=users.qlm?"},
      {"--acp and its name apart", {"--acp", "NOR"},
       " option takes its value after = :--acp\n  did you mean --acp=NOR?"},
      {"--csv without --list", {"--csv"}, " option only with --list :--csv"},
      {"unknown after good ones", {"--batch", "--eall", "--help-me"},
       " unknown option :--help-me"},
      {"--help with other words", {"--help"}, " option must stand alone :--help"},
      {"--eall twice", {"--eall", "--eall"}, " option given twice :--eall"},
      {"--batch twice", {"--batch", "--keep", "--batch"}, " option given twice :--batch"},
      {"--acp= twice, other names", {"--acp=AB", "--acp=CD"}, " option given twice :--acp=CD"},
      {"--keep twice", {"--keep", "--keep"}, " option given twice :--keep"},
      {"--eall, --no-eall", {"--eall", "--no-eall"}, " contradicting options :--eall --no-eall"},
      {"--no-eall, --eall", {"--no-eall", "--batch", "--eall"},
       " contradicting options :--no-eall --eall"},
      {"--acp=X, --acp-from-level", {"--acp=X", "--acp-from-level"},
       " contradicting options :--acp=X --acp-from-level"},
      {"--acp-from-level, --acp=X", {"--acp-from-level", "--acp=X"},
       " contradicting options :--acp-from-level --acp=X"},
      {"--overwrite, --keep", {"--overwrite", "--keep"},
       " contradicting options :--overwrite --keep"},
      {"empty name", {"--acp="}, " ACP name must have 1 to 3 characters :--acp="},
      {"four letters", {"--acp=abcd"}, " ACP name must have 1 to 3 characters :--acp=abcd"},
      {"four UTF-8 letters", {"--acp=\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
       " ACP name must have 1 to 3 characters :--acp=\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
      // A control byte would move the cursor or ring: it shows as "?".
      {"a control byte", {"--acp=a\x01"}, " character not allowed in ACP name :--acp=a?"},
      {"a line feed", {"--acp=\n"}, " character not allowed in ACP name :--acp=?"},
      {"Delete", {"--acp=a\x7f"}, " character not allowed in ACP name :--acp=a\u2302"},
      {"no code page 437 byte", {"--acp=\xe2\x82\xac"},
       " character not allowed in ACP name :--acp=?"},
      // A Latin-1 byte is no UTF-8 character; it shows as its own glyph.
      {"no UTF-8", {"--acp=\xe9"}, " character not allowed in ACP name :--acp=\u0398"},
  };
  // clang-format on
  for (const auto& c : cases) {
    for (const bool targetExists : {false, true}) {
      const Outcome outcome = convert(c.options, "y\r\r ", targetExists);
      EXPECT_EQ(outcome.run.status, 2) << c.label;
      EXPECT_EQ(outcome.run.screen(),
                kHead + kMark + c.fault + "\n" + kUsage + "\n" + kHelpPointer + "\n")
          << c.label;
      EXPECT_EQ(outcome.run.keysRead, 0) << c.label;
      // Neither file was touched: the clock of the file system never moved past the setup.
      EXPECT_EQ(outcome.files.clock, targetExists ? 2u : 1u) << c.label;
      EXPECT_EQ(outcome.files.files.size(), targetExists ? 2u : 1u) << c.label;
    }
  }
}

// Only the exact option words are options: every other word, and every word after "--", is a
// path.
TEST(CommandLineAnswersTest, WordsThatLookLikeOptionsArePaths) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    const char* source;  // the file that holds the userbase
    const char* target;  // the file that the records go to
    std::string keys;
  } cases[] = {
      {"one dash", {"-x.qlm", "USERS.DAT"}, "-x.qlm", "USERS.DAT", "\r\r "},
      {"one dash after an option", {"--batch", "-x.qlm", "-"}, "-x.qlm", "-", ""},
      {"-- before a path of two dashes",
       {"--", "--odd.qlm", "USERS.DAT"},
       "--odd.qlm",
       "USERS.DAT",
       "\r\r "},
      {"-- after options", {"--batch", "--", "--odd.qlm", "--eall"}, "--odd.qlm", "--eall", ""},
      {"-- as the first path after --",
       {"--batch", "--", "--", "USERS.DAT"},
       "--",
       "USERS.DAT",
       ""},
      // Without the "--", an option word after the first path is a fault.
      {"an option word after the first path, after --",
       {"--", "users.qlm", "--batch"},
       "users.qlm",
       "--batch",
       "\r\r "},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put(c.source, kSource);
    const ProgramRun run = runProgram(files, c.arguments, {.keys = c.keys}, kPlain);
    EXPECT_EQ(run.status, 0) << c.label << "\n" << run.screen();
    EXPECT_EQ(files.bytes(c.target).size(), 2 * kTargetBytes) << c.label;
    EXPECT_EQ(files.bytes(c.source), kSource) << c.label;
  }
}

// What a run on a terminal leaves on the screen: every cell's character and colour.
struct Screen {
  int status;
  std::string cells;
  std::pair<int, int> cursor;
  int bells;
  bool operator==(const Screen&) const = default;
};

Screen screenAfter(std::vector<std::string> options, const std::string& keys) {
  const Outcome outcome = convert(std::move(options), keys, /*targetExists=*/true, {});
  const VtermTerminal& terminal = outcome.run.terminal();
  return {outcome.run.status, terminal.cells(), terminal.cursor(), terminal.bells()};
}

TEST(CommandLineAnswersTest, AnsweredQuestionsLookAsTyped) {
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> options;
    std::string beside;   // the keys typed beside the options
    std::string typed;    // the keys that answer all questions the same way
    int status;
  } cases[] = {
      {"overwrite, a UTF-8 name, EALL", {"--overwrite", "--acp=\xc3\xa9z", "--eall"},
       " ", "yn\x82z\ry ", 0},
      {"level as ACP, no EALL", {"--acp-from-level", "--no-eall"}, "y ", "yyn ", 0},
      {"keep", {"--keep"}, "", "n", 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    const Screen byOptions = screenAfter(c.options, c.beside);
    const Screen byKeys = screenAfter({}, c.typed);
    EXPECT_EQ(byOptions.status, c.status) << c.label << "\n" << byOptions.cells;
    EXPECT_TRUE(byOptions == byKeys) << c.label << "\n"
                                     << byOptions.cells << "\n---\n"
                                     << byKeys.cells;
  }
}

}  // namespace
