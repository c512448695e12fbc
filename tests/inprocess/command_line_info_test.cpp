// --help, -h and --version answer only when the word is the only argument; every other command
// line runs as before.
#include <gtest/gtest.h>

#include "tests/inprocess/program_run.h"
#include "tests/support/screen_text.h"

namespace {

TEST(CommandLineInfoTest, HelpAndVersionAnswerAndEndTheRun) {
  for (const char* word : {"--help", "-h", "--version"}) {
    MemoryFileSystem files;
    const ProgramRun run = runProgram(files, {word}, {}, {.terminal = false});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_EQ(run.keysRead, 0) << word;
    EXPECT_TRUE(files.files.empty()) << word;
    const std::string text = run.screen();
    if (std::string(word) == "--version") {
      EXPECT_EQ(text, "qlmtovel " QLM_VERSION "\n");
    } else {
      EXPECT_EQ(text.substr(0, kHead.size() + kUsage.size() + 1), kHead + kUsage + "\n") << word;
      EXPECT_TRUE(text.ends_with("\nThe manual: man qlmtovel\n")) << word << "\n" << text;
    }
  }
}

TEST(CommandLineInfoTest, OnlyTheWordAloneIsTakenForIt) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {"a file named --help, as ./--help", {"./--help"}, 2, kHead + kUsage + "\n"},
      // Words that begin with "--" are options; these are none.
      {"another spelling",
       {"--HELP"},
       2,
       kHead + kMark + " unknown option :--HELP\n" + kUsage + "\n"},
      {"a word that only begins alike",
       {"--help=all"},
       2,
       kHead + kMark + " unknown option :--help=all\n" + kUsage + "\n"},
      {"--help with a second argument",
       {"--help", "USERS.DAT"},
       2,
       kHead + kMark + " option must stand alone :--help\n" + kUsage + "\n"},
      {"--version with a second argument",
       {"--version", "USERS.DAT"},
       2,
       kHead + kMark + " option must stand alone :--version\n" + kUsage + "\n"},
      // A word with one "-" is a path.
      {"-h with a second argument",
       {"-h", "USERS.DAT"},
       1,
       kHead + kMark + " unable to open :-H\n" + kMark + " an error occurred\n"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("--help", "");  // a file of that name answers nothing
    const ProgramRun run = runProgram(files, c.arguments, {}, {.terminal = false});
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(run.screen(), c.output) << c.label;
    EXPECT_EQ(files.files.size(), 1u) << c.label;
  }
}

}  // namespace
