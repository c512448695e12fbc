// Ctrl-C at every place the run waits for a key, in process: the run ends at once with 255
// and "^C" after what the screen shows, the terminal put back, and no file changed or left.
#include <gtest/gtest.h>

#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

TEST(BreakTest, CtrlCAtAnyQuestionEndsTheRunAndChangesNoFile) {
  static const struct {
    const char* label;
    bool existing;
    std::string keys;  // read before the break
    std::string lastRow;
  } cases[] = {
      {"the overwrite question", true, "", kMark + " found :USERS.DAT    Overwrite [Y/n] :^C"},
      {"question 1", false, "", kQuestion1 + "^C"},
      {"question 1 after the overwrite question", true, "y", kQuestion1 + "^C"},
      {"the name editor", false, "na", kEditor + "A^C"},
      {"question 2", false, "\r", kQuestion2 + "^C"},
      {"the start prompt", true, "y\r\r", kStart + "^C"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann") + sourceRecord("Bob"));
    if (c.existing) files.put("USERS.DAT", "old");
    const MemoryFileSystem before = files;
    const ProgramRun run =
        runProgram(files, {"users.qlm", "USERS.DAT"},
                   {.keys = c.keys + "\r\r ", .breakAfter = static_cast<int>(c.keys.size())});
    EXPECT_EQ(run.status, 255) << c.label;
    const std::string screen = run.screen();
    EXPECT_TRUE(screen.ends_with("\n" + c.lastRow)) << c.label << "\n" << screen;
    EXPECT_EQ(run.terminal().cursor().second, 1) << c.label << ": the line is ended";
    EXPECT_TRUE(run.rawModeEntered && run.terminalRestored) << c.label;
    // An existing target as it was, to its time of change; a target made for the run removed.
    ASSERT_EQ(files.exists("USERS.DAT"), c.existing) << c.label;
    if (c.existing) {
      EXPECT_EQ(files.bytes("USERS.DAT"), "old") << c.label;
      EXPECT_EQ(files.files.at("USERS.DAT").modified, before.files.at("USERS.DAT").modified)
          << c.label;
    }
    EXPECT_EQ(files.files.size(), before.files.size()) << c.label;
  }
}

}  // namespace
