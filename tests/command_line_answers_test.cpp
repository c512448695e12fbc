// The options that answer the questions on the command line, run against the same answers
// typed: the same records, the same text, the same screen; and the faulty options, which stop
// the run before any file is opened.
#include <gtest/gtest.h>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kHead = kBanner + "\n" + kRule + "\n";
const std::string kStartLine = "Press a key to start the conversion, press ESC to abort now\n";
const std::string kOldTarget = "old contents";

// Two users whose security levels (123, then 7) differ from every ACP name given below.
const std::string kSource = sourceRecord("Ann", 123) + sourceRecord("Bob", 7);

struct Outcome {
  PipedRun run;
  FileState target;
};

// One run in a fresh directory holding users.qlm and, when `targetExists`, an old USERS.DAT.
Outcome convert(std::vector<std::string> options, const std::string& keys, bool targetExists) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), kSource);
  if (targetExists) writeOldFile(dir.file("USERS.DAT"), kOldTarget);
  options.push_back("users.qlm");
  options.push_back("USERS.DAT");
  Outcome outcome;
  outcome.run =
      runPiped(kProgram, {.arguments = options, .input = keys, .workingDirectory = dir.path()});
  outcome.target = fileState(dir.file("USERS.DAT"));
  outcome.target.modifiedNs = 0;  // two runs in two directories: only the bytes compare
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
    // A UTF-8 letter is the code page 437 byte that typing it gives; from a pipe that byte is
    // typed as it stands.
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
            ASSERT_EQ(byKeys.run.status, declined ? 1 : 0) << label << "\n" << byKeys.run.output;
            EXPECT_EQ(byOptions.run.status, byKeys.run.status) << label;
            EXPECT_EQ(byOptions.target, byKeys.target) << label;
            // The same text, but for the start prompt, which a batch run skips.
            std::string expected = byKeys.run.output;
            if (batch && !declined) {
              const auto at = expected.find(kStartLine);
              ASSERT_NE(at, std::string::npos) << label;
              expected.erase(at, kStartLine.size());
            }
            EXPECT_EQ(byOptions.run.output, expected) << label;
            if (declined) {
              EXPECT_EQ(byOptions.target.bytes, kOldTarget) << label;
            } else {
              EXPECT_EQ(byOptions.target.bytes.size(), 2 * kTargetBytes) << label;
            }
          }
        }
      }
    }
  }
}

TEST(CommandLineAnswersTest, ABatchRunConvertsTheSameWhetherOrNotTheTargetExists) {
  const std::vector<std::string> options = {"--batch", "--acp=NOR", "--no-eall", "--overwrite"};
  const Outcome fresh = convert(options, "", false);
  const Outcome again = convert(options, "", true);
  ASSERT_EQ(fresh.run.status, 0) << fresh.run.output;
  ASSERT_EQ(again.run.status, 0) << again.run.output;
  EXPECT_EQ(again.target, fresh.target);
  ASSERT_EQ(fresh.target.bytes.size(), 2 * kTargetBytes);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(fresh.target.bytes.substr(k * kTargetBytes + 202, 4), "\x03NOR") << k;
    EXPECT_EQ(fresh.target.bytes[k * kTargetBytes + 535], 0) << k;
  }
  const std::string dialogue =
      "Use seclevl as ACP name [YES]:NO\n"
      "Enter default ACP name [NOR]:NOR\n"
      "Are users allowed to enter EALL messages [NO]:NO\n"
      "\n" +
      kMark + " converting :Bob\n" + kMark + " succesfully converted :  2 users\n";
  EXPECT_EQ(fresh.run.output, kHead + dialogue);
  EXPECT_EQ(again.run.output,
            kHead + kMark + " found :USERS.DAT    Overwrite [Y/n] :YES\n" + dialogue);
}

TEST(CommandLineAnswersTest, AFaultyOptionStopsTheRunBeforeAnyFileIsOpened) {
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> options;
    std::string fault;  // the line before the usage line, after the mark
  } cases[] = {
      {"unknown", {"--frob"}, " unknown option :--frob"},
      {"options are spelled exactly", {"--Batch"}, " unknown option :--Batch"},
      {"three dashes", {"---batch"}, " unknown option :---batch"},
      {"--acp without a name", {"--acp"}, " unknown option :--acp"},
      {"unknown after good ones", {"--batch", "--eall", "--help-me"},
       " unknown option :--help-me"},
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
      TempDir dir;
      writeOldFile(dir.file("users.qlm"), kSource);
      if (targetExists) writeOldFile(dir.file("USERS.DAT"), kOldTarget);
      const FileState source = fileState(dir.file("users.qlm"));
      const FileState target = fileState(dir.file("USERS.DAT"));
      std::vector<std::string> arguments = c.options;
      arguments.push_back("users.qlm");
      arguments.push_back("USERS.DAT");
      const PipedRun run = runPiped(
          kProgram, {.arguments = arguments, .input = "y\r\r ", .workingDirectory = dir.path()});
      EXPECT_EQ(run.status, 2) << c.label;
      EXPECT_EQ(run.output, kHead + kMark + c.fault + "\n" + kUsage + "\n" + kHelpPointer + "\n")
          << c.label;
      EXPECT_EQ(fileState(dir.file("users.qlm")), source) << c.label;
      EXPECT_EQ(fileState(dir.file("USERS.DAT")), target) << c.label;
    }
  }
}

TEST(CommandLineAnswersTest, TheFaultLineShowsTheOptionInTheValueColour) {
  PtySession session(kProgram, {.arguments = {"--eall", "--no-eall", "a", "b"}});
  ASSERT_EQ(session.waitForExit(), 2);
  EXPECT_EQ(session.row(3), kMark + " contradicting options :--eall --no-eall");
  EXPECT_EQ(session.foreground(3, 3), kWhite);
  EXPECT_EQ(session.foreground(3, 25), kWhite);  // the colon
  EXPECT_EQ(session.foreground(3, 26), kLightBlue);
  EXPECT_EQ(session.foreground(3, 40), kLightBlue);
  EXPECT_EQ(session.row(4), kUsage);
  EXPECT_EQ(session.foreground(4, 3), kWhite);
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
    TempDir dir;
    writeFile(dir.file(c.source), kSource);
    const PipedRun run = runPiped(
        kProgram, {.arguments = c.arguments, .input = c.keys, .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.label << "\n" << run.output;
    EXPECT_EQ(readFile(dir.file(c.target)).size(), 2 * kTargetBytes) << c.label;
    EXPECT_EQ(readFile(dir.file(c.source)), kSource) << c.label;
  }
}

// A run that read a key would wait for ever on a terminal where nothing is typed.
TEST(CommandLineAnswersTest, ABatchRunReadsNoKey) {
  for (const bool targetExists : {false, true}) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), kSource);
    if (targetExists) writeFile(dir.file("USERS.DAT"), kOldTarget);
    PtySession session(kProgram, {.arguments = {"--batch", "--overwrite", "users.qlm", "USERS.DAT"},
                                  .workingDirectory = dir.path()});
    ASSERT_EQ(session.waitForExit(), 0) << targetExists << "\n" << session.screen();
    const int first = targetExists ? 4 : 3;  // after the overwrite question
    EXPECT_EQ(session.row(first), "Use seclevl as ACP name [YES]:YES");
    EXPECT_EQ(session.row(first + 1), "Are users allowed to enter EALL messages [NO]:NO");
    EXPECT_EQ(session.row(first + 2), "");
    EXPECT_EQ(session.row(first + 3), kMark + " converting :Bob");
    EXPECT_EQ(session.row(first + 4), kMark + " succesfully converted :  2 users");
    EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), 2 * kTargetBytes) << targetExists;
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
  }
}

// What a run in a terminal leaves on the screen: every cell's character and colour.
struct Screen {
  int status;
  std::string text;
  std::vector<int> colours;
  std::pair<int, int> cursor;
  int bells;
  bool operator==(const Screen&) const = default;
};

// Runs with an old USERS.DAT; once the screen shows `waitFor` (unless empty), types `keys`.
Screen screenAfter(std::vector<std::string> options, const std::string& waitFor,
                   const std::string& keys) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), kSource);
  writeFile(dir.file("USERS.DAT"), kOldTarget);
  options.push_back("users.qlm");
  options.push_back("USERS.DAT");
  PtySession session(kProgram, {.arguments = options, .workingDirectory = dir.path()});
  if (!waitFor.empty()) {
    EXPECT_TRUE(session.waitForText(waitFor)) << waitFor << "\n" << session.screen();
    session.send(keys);
  }
  Screen screen{.status = session.waitForExit(), .text = session.screen()};
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      screen.colours.push_back(session.foreground(row, column));
    }
  }
  screen.cursor = session.cursor();
  screen.bells = session.bells();
  return screen;
}

TEST(CommandLineAnswersTest, AnsweredQuestionsLookAsTyped) {
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> options;
    std::string waitFor;  // what the screen shows when the first key is read, with the options
    std::string beside;   // the keys typed beside the options
    std::string typed;    // the keys that answer all questions the same way
    int status;
  } cases[] = {
      {"overwrite, a UTF-8 name, EALL", {"--overwrite", "--acp=\xc3\xa9z", "--eall"},
       "abort now", " ", "yn\xc3\xa9z\ry ", 0},
      {"level as ACP, no EALL", {"--acp-from-level", "--no-eall"}, "] :", "y ", "yyn ", 0},
      {"keep", {"--keep"}, "", "", "n", 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    const Screen byOptions = screenAfter(c.options, c.waitFor, c.beside);
    const Screen byKeys = screenAfter({}, "] :", c.typed);
    EXPECT_EQ(byOptions.status, c.status) << c.label << "\n" << byOptions.text;
    EXPECT_TRUE(byOptions == byKeys) << c.label << "\n"
                                     << byOptions.text << "\n---\n"
                                     << byKeys.text;
  }
}

}  // namespace
