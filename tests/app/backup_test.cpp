// --backup as a step of its own: its name is checked at the opening, before any question, and a
// whole run leaves exactly the old bytes under it; a stop never costs an older backup, and no
// run leaves a name of its own behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "files/new_file_name.h"
#include "tests/app/journal_stage.h"
#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

const ConsoleSetup kPlain = {.terminal = false};

// Names that a run made for itself and left behind: new files, second names, journals.
std::string leftovers(const MemoryFileSystem& files) {
  std::string found;
  for (const auto& [path, file] : files.files) {
    if (path.find(kNewFileMark) != std::string::npos || path.ends_with(".journal") ||
        path.ends_with(".part")) {
      found += path + " ";
    }
  }
  return found;
}

TEST(BackupTest, ABackupNameThatIsNoneToWriteIsRefusedBeforeAnyQuestion) {
  static const struct {
    const char* label;
    std::string option;
    std::function<void(MemoryFileSystem&, ConsoleSetup&)> stage;
    const char* words;  // the refusal's line
  } cases[] = {
      {"the userbase itself", "--backup=.qlm", nullptr, "would be the userbase itself"},
      {"a copy of the userbase", "--backup",
       [](MemoryFileSystem& files, ConsoleSetup&) {
         files.put("USERS.DAT~", files.bytes("USERS.DAT.qlm"));
       },
       "holds the same bytes as the userbase"},
      {"standard output's file", "--backup=.log",
       [](MemoryFileSystem& files, ConsoleSetup& console) {
         files.put("USERS.DAT.log", "the log so far");
         console.consoleFiles = {"", "USERS.DAT.log"};
       },
       "is the file that standard input"},
      {"a folder", "--backup",
       [](MemoryFileSystem& files, ConsoleSetup&) { files.put("USERS.DAT~", "", false); },
       "is a folder"},
      {"a name longer than the folder takes", "--backup=" + std::string(250, 'x'), nullptr,
       "would be a longer name than its folder takes"},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("USERS.DAT.qlm", sourceRecord("Ann"));
    files.put("USERS.DAT", "the old users");
    ConsoleSetup console = kPlain;
    if (c.stage) c.stage(files, console);
    const MemoryFileSystem before = files;
    const ProgramRun run =
        runProgram(files, {c.option, "--overwrite", "USERS.DAT.qlm", "USERS.DAT"},
                   {.keys = kDefaultKeys}, console);
    EXPECT_EQ(run.status, 1) << c.label << "\n" << run.sent;
    EXPECT_NE(run.sent.find(std::string(c.words)), std::string::npos) << c.label << "\n"
                                                                      << run.sent;
    EXPECT_EQ(run.sent.find("Overwrite"), std::string::npos) << c.label;
    for (const auto& [path, file] : before.files) {
      ASSERT_TRUE(files.exists(path)) << c.label << ": " << path;
      EXPECT_EQ(files.files.at(path).bytes, file.bytes) << c.label << ": " << path;
      EXPECT_EQ(files.files.at(path).modified, file.modified) << c.label << ": " << path;
    }
    EXPECT_EQ(leftovers(files), "") << c.label;
  }
}

// A whole run leaves exactly the old bytes under the backup's name: the old file itself where
// it is replaced, a copy where hard links fail or it is written in place. A stop before the
// end leaves the older backup as it was.
TEST(BackupTest, AWholeRunLeavesTheOldBytesAndAStopTheOlderBackup) {
  static const struct {
    const char* label;
    FileFaults faults;
    bool whole;
    bool sameFile;  // the backup is the old file itself, not a copy
  } cases[] = {
      {"replaced", {}, true, true},
      {"no hard links", {.path = "USERS.DAT~", .linkError = EPERM}, true, false},
      // The folder takes the backup's copy, but no new file beside the target.
      {"in place", {.path = "USERS.DAT.", .createError = EACCES}, true, false},
      {"replaced, a full disk", {.path = ".USERS.DAT.qlmtovel-", .writeLimit = 10}, false, true},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann") + sourceRecord("Bob"));
    files.put("USERS.DAT", "the old users");
    files.put("USERS.DAT~", "an older backup");
    const MemoryFile old = files.files.at("USERS.DAT");
    files.faults = c.faults;
    const KeyScript keys = {.keys = kDefaultKeys};
    journalStage() = JournalStage{};
    const ProgramRun run =
        runProgram(files, {"--backup", "--overwrite", "users.qlm", "USERS.DAT"}, keys, kPlain);
    EXPECT_EQ(run.status == 0, c.whole) << c.label << "\n" << run.sent;
    if (c.whole) {
      EXPECT_EQ(files.bytes("USERS.DAT~"), "the old users") << c.label;
      EXPECT_EQ(files.files.at("USERS.DAT~").identity == old.identity, c.sameFile) << c.label;
      EXPECT_EQ(files.bytes("USERS.DAT").size(), 2 * kTargetBytes) << c.label;
    } else {
      EXPECT_EQ(files.bytes("USERS.DAT~"), "an older backup") << c.label;
      EXPECT_EQ(files.bytes("USERS.DAT"), "the old users") << c.label;
    }
    EXPECT_EQ(leftovers(files), "") << c.label;
  }
}

// Where the old file cannot take the backup's name at the end, it is kept under the name aside
// that it still has, and the report names it: the new USERS.DAT is whole, the old bytes are
// not lost, and the older backup is as it was.
TEST(BackupTest, AFailedBackupRenameKeepsTheOldFileAsideAndNamesIt) {
  MemoryFileSystem files;
  files.put("users.qlm", sourceRecord("Ann"));
  files.put("USERS.DAT", "the old users");
  files.put("USERS.DAT~", "an older backup");
  files.faults = {.path = "USERS.DAT~", .renameError = EIO};
  const ProgramRun run = runProgram(files, {"--backup", "--overwrite", "users.qlm", "USERS.DAT"},
                                    {.keys = kDefaultKeys}, kPlain);
  EXPECT_EQ(run.status, 162) << run.sent;
  EXPECT_EQ(files.bytes("USERS.DAT").size(), kTargetBytes);
  EXPECT_EQ(files.bytes("USERS.DAT~"), "an older backup");
  std::string aside;
  for (const auto& [path, file] : files.files) {
    if (path.starts_with(".USERS.DAT~" + std::string(kNewFileMark))) aside = path;
  }
  ASSERT_FALSE(aside.empty()) << run.sent;
  EXPECT_EQ(files.bytes(aside), "the old users");
  EXPECT_NE(run.sent.find("  the old USERS.DAT is kept as " + aside + "\r\n"), std::string::npos)
      << run.sent;
  EXPECT_NE(run.sent.find("USERS.DAT is the whole new file"), std::string::npos) << run.sent;
}

}  // namespace
