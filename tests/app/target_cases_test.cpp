// The target's rules where the file system's owners, modes, hard links and sticky folders
// decide: a target written in place keeps every other name of it out of the run, a backup is
// never a name of the file written, a read-only file is read-only for root too, and a new
// target gets the umask's mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/new_file_name.h"
#include "tests/app/journal_stage.h"
#include "tests/app/program_run.h"
#include "tests/support/user_records.h"

namespace {

const ConsoleSetup kPlain = {.terminal = false};
const std::vector<std::string> kBatch = {"--batch", "--acp=NOR", "--no-eall", "--overwrite"};

std::vector<std::string> batch(std::vector<std::string> more) {
  std::vector<std::string> arguments = kBatch;
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Another user's USERS.DAT in a folder of its group that takes new names: a new file of this
// user's could not have the target's owner, so the target is written in place.
MemoryFileSystem othersTarget() {
  MemoryFileSystem files;
  files.put("users.qlm", sourceRecord("Ann") + sourceRecord("Bob"));
  files.files["bbs"] = folderOfMode(02775);
  files.files["bbs"].group = kStaff;
  files.put("bbs/USERS.DAT", "the old users");
  files.files["bbs/USERS.DAT"].mode = 0664;
  files.files["bbs/USERS.DAT"].group = kStaff;
  files.user = kAnotherUser;
  files.files["home"] = folderOfMode(0700);
  files.files["home"].owner = kAnotherUser;
  journalStage() = JournalStage{};
  journalStage().places = {{"home", {"qlmtovel"}}};
  return files;
}

std::string leftovers(const MemoryFileSystem& files) {
  std::string found;
  for (const auto& [path, file] : files.files) {
    if (path.find(kNewFileMark) != std::string::npos || path.ends_with(".journal")) {
      found += path + " ";
    }
  }
  return found;
}

TEST(TargetCasesTest, ATargetWrittenInPlaceWithOtherNamesIsRefusedBeforeAnyQuestion) {
  MemoryFileSystem files = othersTarget();
  files.putHardLink("bbs/OTHER.DAT", "bbs/USERS.DAT");
  const ProgramRun run = runProgram(files, batch({"users.qlm", "bbs/USERS.DAT"}), {}, kPlain);
  EXPECT_EQ(run.status, 1) << run.sent;
  EXPECT_NE(run.sent.find("has 1 other name (OTHER.DAT)"), std::string::npos) << run.sent;
  EXPECT_EQ(files.bytes("bbs/USERS.DAT"), "the old users");
  EXPECT_EQ(files.bytes("bbs/OTHER.DAT"), "the old users");
  EXPECT_EQ(files.links("bbs/USERS.DAT"), 2u);
  EXPECT_EQ(leftovers(files), "");
}

// The backup of a target written in place is a copy, made before the target changes: never a
// second name of the file that is then written.
TEST(TargetCasesTest, TheBackupOfATargetWrittenInPlaceIsACopy) {
  MemoryFileSystem files = othersTarget();
  const ProgramRun run =
      runProgram(files, batch({"--backup", "users.qlm", "bbs/USERS.DAT"}), {}, kPlain);
  EXPECT_EQ(run.status, 0) << run.sent;
  EXPECT_EQ(files.bytes("bbs/USERS.DAT~"), "the old users");
  EXPECT_EQ(files.bytes("bbs/USERS.DAT").size(), 2 * kTargetBytes);
  EXPECT_EQ(files.links("bbs/USERS.DAT"), 1u);
  EXPECT_EQ(files.links("bbs/USERS.DAT~"), 1u);
  EXPECT_EQ(files.files.at("bbs/USERS.DAT").owner, kOperator) << "written in place";
  EXPECT_EQ(leftovers(files), "");
}

// An older backup that is already a name of the target is the backup as it stands; another
// user's older backup in a sticky folder could not be replaced, and is refused at the opening.
TEST(TargetCasesTest, AnOlderBackupTheRunCannotReplaceIsKnownAtTheOpening) {
  {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann"));
    files.put("USERS.DAT", "the old users");
    files.putHardLink("USERS.DAT~", "USERS.DAT");
    const ProgramRun run =
        runProgram(files, batch({"--backup", "users.qlm", "USERS.DAT"}), {}, kPlain);
    EXPECT_EQ(run.status, 0) << run.sent;
    EXPECT_EQ(files.bytes("USERS.DAT~"), "the old users");
    EXPECT_EQ(files.bytes("USERS.DAT").size(), kTargetBytes);
    EXPECT_EQ(leftovers(files), "") << "a hard link of the target";
  }
  {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann"));
    files.files["pub"] = folderOfMode(01777);
    files.files["pub"].owner = kRoot;
    files.put("pub/USERS.DAT", "the old users");
    files.put("pub/USERS.DAT~", "another user's");
    files.files["pub/USERS.DAT~"].owner = kAnotherUser;
    const ProgramRun run =
        runProgram(files, batch({"--backup", "users.qlm", "pub/USERS.DAT"}), {}, kPlain);
    EXPECT_EQ(run.status, 1) << run.sent;
    EXPECT_NE(run.sent.find("is another user's, in a sticky folder"), std::string::npos)
        << run.sent;
    EXPECT_EQ(files.bytes("pub/USERS.DAT"), "the old users");
    EXPECT_EQ(files.bytes("pub/USERS.DAT~"), "another user's");
    EXPECT_EQ(leftovers(files), "") << "another user's backup";
  }
}

// A file that no one may write is read-only whoever runs the program: root's run refuses it as
// every other user's does.
TEST(TargetCasesTest, AReadOnlyTargetIsRefusedForRootToo) {
  for (const std::uint32_t user : {kOperator, kRoot}) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann"));
    files.put("ro.dat", "x");
    files.files["ro.dat"].mode = 0444;
    files.user = user;
    const ProgramRun run = runProgram(files, batch({"users.qlm", "ro.dat"}), {}, kPlain);
    EXPECT_EQ(run.status, 1) << user << "\n" << run.sent;
    EXPECT_NE(run.sent.find("access denied (5)"), std::string::npos) << user << "\n" << run.sent;
    EXPECT_EQ(files.bytes("ro.dat"), "x") << user;
  }
}

// A new target gets 0666 less the umask, as any new file; a replaced one keeps its own bits.
TEST(TargetCasesTest, TheNewFilesModeIsTheUmasksOrTheOldFiles) {
  static const struct {
    const char* label;
    bool existing;
    std::uint32_t mode;  // of the old target
    std::uint32_t after;
  } cases[] = {
      {"a new target", false, 0, 0664},
      {"a target of 0640", true, 0640, 0640},
      {"a target of 0666", true, 0666, 0666},
  };
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.umask = 002;
    files.put("users.qlm", sourceRecord("Ann"));
    if (c.existing) {
      files.put("USERS.DAT", "old");
      files.files["USERS.DAT"].mode = c.mode;
    }
    const ProgramRun run = runProgram(files, batch({"users.qlm", "USERS.DAT"}), {}, kPlain);
    EXPECT_EQ(run.status, 0) << c.label << "\n" << run.sent;
    EXPECT_EQ(files.files.at("USERS.DAT").mode & 07777, c.after) << c.label;
  }
}

// The link rule holds for a target that names a folder: another user's link in a sticky folder
// is not followed, with or without the separator after it. (USERS.DAT through the link: on real
// files, own_files_test.cpp.)
TEST(TargetCasesTest, AFolderThroughAnotherUsersLinkInAStickyFolderIsRefused) {
  for (const char* target : {"pub/bbs", "pub/bbs/"}) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Ann"));
    files.files["pub"] = folderOfMode(01777);
    files.files["pub"].owner = kRoot;
    files.files["secret"] = folderOfMode(0700);
    files.files["secret"].owner = kRoot;
    files.put("secret/USERS.DAT", "root's users");
    files.files["secret/USERS.DAT"].owner = kRoot;
    files.putLink("pub/bbs", "../secret", kAnotherUser);
    files.user = kRoot;
    const ProgramRun run = runProgram(files, batch({"users.qlm", target}), {}, kPlain);
    EXPECT_EQ(run.status, 1) << target << "\n" << run.sent;
    EXPECT_EQ(files.bytes("secret/USERS.DAT"), "root's users") << target;
    EXPECT_EQ(leftovers(files), "") << target;
  }
}

}  // namespace
