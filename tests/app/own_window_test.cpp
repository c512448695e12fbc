// A console window made for the program alone (started from the Explorer, or a userbase
// dropped on it) closes the moment the program ends: every run that read keys from it ends with
// "Press a key to close this window", after its last line, a run-time stop's report included.
// A batch run, and text alone (the help, the list), read no key and wait for none. A userbase
// dropped on the program is one path: the usage is followed by what to type instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/user_records.h"

namespace {

const std::string kHold = "Press a key to close this window\n";
const std::string kDropped =
    "  A userbase dropped on the program is one path of two; in a command prompt:\n"
    "  \"/q/qlmtovel.exe\" \"/bbs/users.qlm\" USERS.DAT\n";

TEST(OwnWindowTest, ARunThatReadKeysWaitsForOneMoreBeforeItsWindowCloses) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string keys;
    bool ownWindow;
    std::string ends;  // the end of the screen
    bool held;
  } cases[] = {
      {"no path: the usage", {}, "", true, "options and more: qlmtovel --help\n", true},
      {"a userbase dropped on it",
       {"/bbs/users.qlm"},
       "",
       true,
       "options and more: qlmtovel --help\n" + kDropped,
       true},
      {"one path typed in a command prompt",
       {"/bbs/users.qlm"},
       "",
       false,
       "options and more: qlmtovel --help\n",
       false},
      {"a conversion",
       {"/bbs/users.qlm", "/bbs/USERS.DAT"},
       "\r\r ",
       true,
       "converted :  2 users\n",
       true},
      {"a conversion in a command prompt",
       {"/bbs/users.qlm", "/bbs/USERS.DAT"},
       "\r\r ",
       false,
       "converted :  2 users\n",
       false},
      {"an abort", {"/bbs/users.qlm", "/bbs/USERS.DAT"}, "\x1b", true, "aborted\n", true},
      {"a batch run",
       {"--batch", "/bbs/users.qlm", "/bbs/USERS.DAT"},
       "",
       true,
       "converted :  2 users\n",
       false},
      {"a batch run refused for a faulty option",
       {"--batch", "--bogus", "/bbs/users.qlm"},
       "",
       true,
       "options and more: qlmtovel --help\n",
       false},
      {"a run-time stop",
       {"/bbs/piece.qlm", "/bbs/USERS.DAT"},
       "",
       true,
       "its size: 1 whole record and 10 bytes left over\n",
       true},
      {"the help", {"--help"}, "", true, "The manual: man qlmtovel\n", false},
      {"the list", {"--list", "/bbs/users.qlm"}, "", true, "10         2\n", false},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.programFolder = "/q/";
    files.put("/bbs/users.qlm", sourceRecord("Anna") + sourceRecord("Piotr"));
    files.put("/bbs/piece.qlm", sourceRecord("Anna") + std::string(10, 'x'));
    const ProgramRun run = runProgram(files, c.arguments, {.keys = c.keys},
                                      {.terminal = false, .ownWindow = c.ownWindow});
    const std::string screen = run.screen();
    EXPECT_TRUE(screen.ends_with(c.ends + (c.held ? kHold : ""))) << c.label << "\n" << screen;
    EXPECT_EQ(screen.find(kHold) != std::string::npos, c.held) << c.label << "\n" << screen;
    if (c.ends.find("dropped") == std::string::npos) {
      EXPECT_EQ(screen.find("dropped"), std::string::npos) << c.label << "\n" << screen;
    }
  }
}

}  // namespace
