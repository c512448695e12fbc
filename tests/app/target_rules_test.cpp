// The rules of the target, tested once over faults in the plain file operations beneath them:
// the new file takes the target's name only when whole, and only while the name names neither
// the userbase nor a standard stream; a failure at any step keeps the old target and leaves no
// new file; a file under a new file's name that this run did not make is never touched; a
// write that fails is cut back to whole records, in place too.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/new_file_name.h"
#include "files/record_file.h"
#include "files/target_file.h"
#include "process/error_codes.h"
#include "tests/app/test_platform.h"

namespace {

// How the new files of USERS.DAT begin: the faults of a path that begins so are theirs.
const std::string kNewFile = ".USERS.DAT" + std::string(kNewFileMark);

// The new files beside USERS.DAT, each with a name of its own.
std::vector<std::string> newFilesIn(const MemoryFileSystem& files) {
  std::vector<std::string> found;
  for (const auto& [path, entry] : files.files) {
    if (path.starts_with(kNewFile)) found.push_back(path);
  }
  return found;
}

// A fresh file system as a process finds it, with a userbase of two bytes a record.
MemoryFileSystem& freshFiles(const FileFaults& faults = {}) {
  resetRecordFiles();
  testPlatform().console.consoleFiles.clear();
  MemoryFileSystem& files = testPlatform().files;
  files = MemoryFileSystem{.faults = faults};
  files.put("users.qlm", "AB");
  return files;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The run as the program makes it: open both, empty the target, write, replace; then the end
// of the program. The code of the first step that fails.
std::uint16_t convertOnce(const std::string& records) {
  RecordFile source = {};
  RecordFile target = {};
  std::uint16_t code = openRecordFile(source, "users.qlm", 2);
  if (code == kSuccess) code = createRecordFile(target, "USERS.DAT", 2);
  if (code == kSuccess) code = emptyRecordFile(target);
  if (code == kSuccess) code = writeRecords(target, bytesOf(records));
  if (code == kSuccess) code = replaceRecordFile(target, source);
  discardUnstartedRecordFiles();  // as the end of the program does
  return code;
}

TEST(TargetRulesTest, ANewFileTakesTheTargetsNameOnlyWhenWhole) {
  static const struct {
    const char* label;
    FileFaults faults;
    bool existing;
    std::uint16_t code;  // of the step that fails, or of the replacement
    bool replaced;       // the new records are at the target's name
  } cases[] = {
      {"replaced", {}, true, kSuccess, true},
      {"made", {}, false, kSuccess, true},
      {"the write", {.path = kNewFile, .writeLimit = 1, .writeError = ENOSPC}, true, 101, false},
      {"the flush", {.path = kNewFile, .syncError = EIO}, true, 162, false},
      {"the close", {.path = kNewFile, .closeError = EDQUOT}, true, 101, false},
      {"the rename", {.path = kNewFile, .renameError = EACCES}, true, kAccessDenied, false},
      {"the rename, no target before", {.path = kNewFile, .renameError = EIO}, false, 162, false},
      {"the make", {.path = kNewFile, .createError = EIO}, true, 162, false},
      // After the rename the new file is whole and in place: only the flush of its entry failed.
      {"the folder's flush", {.path = "USERS.DAT", .folderSyncError = EIO}, true, 162, true},
  };
  for (const auto& c : cases) {
    MemoryFileSystem& files = freshFiles(c.faults);
    if (c.existing) files.put("USERS.DAT", "old");
    const MemoryFile before = c.existing ? files.files.at("USERS.DAT") : MemoryFile{};
    EXPECT_EQ(convertOnce("ABCD"), c.code) << c.label;
    EXPECT_EQ(newFilesIn(files), std::vector<std::string>{}) << c.label;
    if (c.replaced) {
      EXPECT_EQ(files.bytes("USERS.DAT"), "ABCD") << c.label;
    } else if (c.existing) {
      EXPECT_EQ(files.bytes("USERS.DAT"), "old") << c.label;
      EXPECT_EQ(files.files.at("USERS.DAT").identity, before.identity) << c.label;
      EXPECT_EQ(files.files.at("USERS.DAT").modified, before.modified) << c.label;
    } else {
      EXPECT_FALSE(files.exists("USERS.DAT")) << c.label;
    }
  }
}

// What stands at the target's name is looked at once more right before the rename: a swap
// during the run that put the userbase or a redirected standard stream under it is refused.
TEST(TargetRulesTest, TheNameIsLookedAtOnceMoreBeforeTheRename) {
  static const struct {
    const char* label;
    const char* swappedIn;  // the file put at the target's name during the run
    bool stream;            // that file is standard output's
    bool copy;              // a file of its own with that file's bytes, not that file
  } cases[] = {
      {"the userbase", "users.qlm", false, false},
      {"a copy of the userbase", "users.qlm", false, true},
      {"standard output's file", "log", true, false},
  };
  for (const auto& c : cases) {
    MemoryFileSystem& files = freshFiles();
    files.put("log", "the log");
    files.put("USERS.DAT", "old");
    if (c.stream) testPlatform().console.consoleFiles = {"", "log"};
    RecordFile source = {};
    RecordFile target = {};
    ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess) << c.label;
    ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess) << c.label;
    EXPECT_FALSE(sameRecordFile(target, source)) << c.label;
    EXPECT_FALSE(isStandardStreamFile(target)) << c.label;
    ASSERT_EQ(emptyRecordFile(target), kSuccess) << c.label;
    ASSERT_EQ(writeRecords(target, bytesOf("XY")), kSuccess) << c.label;
    if (c.copy) {
      files.put("USERS.DAT", files.bytes(c.swappedIn));
    } else {
      files.files["USERS.DAT"] = files.files.at(c.swappedIn);  // a link or a rename, in effect
    }
    EXPECT_EQ(replaceRecordFile(target, source), kAccessDenied) << c.label;
    EXPECT_EQ(files.bytes(c.swappedIn), files.bytes("USERS.DAT")) << c.label;
    EXPECT_NE(files.bytes("USERS.DAT"), "XY") << c.label;
    EXPECT_EQ(newFilesIn(files), std::vector<std::string>{}) << c.label;
    discardUnstartedRecordFiles();
  }
  testPlatform().console.consoleFiles.clear();
}

// A rename the system refuses at the end (a sticky folder keeps another user's file at the
// name) writes the new records into the target itself, but only into the very file found at the
// opening: a file that took its name during the run is not written.
TEST(TargetRulesTest, ARefusedRenameWritesInPlaceOnlyIntoTheTargetFound) {
  MemoryFileSystem& files = freshFiles();
  files.implicitFolder = folderOfMode(01777);
  files.implicitFolder.owner = 0;
  files.put("USERS.DAT", "old");
  RecordFile source = {};
  RecordFile target = {};
  ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess);
  ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess);
  ASSERT_EQ(emptyRecordFile(target), kSuccess);
  ASSERT_EQ(writeRecords(target, bytesOf("XY")), kSuccess);
  // Another user's file, which anyone may write, swapped in at the name.
  MemoryFile theirs;
  theirs.bytes = "theirs";
  theirs.mode = 0666;
  theirs.owner = kAnotherUser;
  theirs.group = kAnotherUser;
  theirs.identity = ++files.identities;
  files.files["USERS.DAT"] = theirs;
  EXPECT_EQ(replaceRecordFile(target, source), kAccessDenied);
  discardUnstartedRecordFiles();
  EXPECT_EQ(files.bytes("USERS.DAT"), "theirs");
  EXPECT_EQ(files.files.at("USERS.DAT").identity, theirs.identity);
  EXPECT_EQ(newFilesIn(files), std::vector<std::string>{});
}

TEST(TargetRulesTest, TheTargetIsComparedAsFoundNotItsNewFile) {
  MemoryFileSystem& files = freshFiles();
  testPlatform().console.consoleFiles = {"log"};
  files.put("log", "");
  RecordFile source = {};
  ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess);
  RecordFile same = {};
  ASSERT_EQ(createRecordFile(same, "users.qlm", 2), kSuccess);
  EXPECT_TRUE(sameRecordFile(same, source));
  RecordFile stream = {};
  ASSERT_EQ(createRecordFile(stream, "log", 2), kSuccess);
  EXPECT_TRUE(isStandardStreamFile(stream));
  RecordFile fresh = {};
  ASSERT_EQ(createRecordFile(fresh, "USERS.DAT", 2), kSuccess);
  EXPECT_FALSE(sameRecordFile(fresh, source)) << "no file yet";
  EXPECT_FALSE(isStandardStreamFile(fresh));
  discardUnstartedRecordFiles();
  testPlatform().console.consoleFiles.clear();
}

// The new file is removed only while it is the very file made, and replaces the target only
// then: a file someone put at its name is neither renamed nor removed.
TEST(TargetRulesTest, OnlyTheFileMadeIsRenamedOrRemoved) {
  for (const bool replacing : {true, false}) {
    MemoryFileSystem& files = freshFiles();
    files.put("USERS.DAT", "old");
    RecordFile source = {};
    RecordFile target = {};
    ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess);
    ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess);
    const std::vector<std::string> made = newFilesIn(files);
    ASSERT_EQ(made.size(), 1u);
    files.put(made[0], "a stranger");
    if (replacing) {
      EXPECT_EQ(replaceRecordFile(target, source), kAccessDenied);
    }
    discardUnstartedRecordFiles();
    EXPECT_EQ(files.bytes(made[0]), "a stranger") << replacing;
    EXPECT_EQ(files.bytes("USERS.DAT"), "old") << replacing;
  }
}

TEST(TargetRulesTest, AFileUnderANewFilesNameIsNeverTouched) {
  // A leftover of a killed run, one that another conversion holds, a folder: none is this
  // run's, so none is opened, locked, taken over or removed, and the run makes its own file.
  static const struct {
    const char* label;
    const char* name;
    bool regular;
    bool held;
  } cases[] = {
      {"a leftover of a killed run", ".USERS.DAT.qlmtovel-AAAAAA", true, false},
      {"one under the old fixed name", "USERS.DAT.qlmtovel-new", true, false},
      {"a conversion writing it", ".USERS.DAT.qlmtovel-BBBBBB", true, true},
      {"a folder", ".USERS.DAT.qlmtovel-CCCCCC", false, false},
  };
  for (const auto& c : cases) {
    // A fault in any open of it would show.
    MemoryFileSystem& files = freshFiles({.path = c.name, .openError = EIO, .lockError = EIO});
    files.put("USERS.DAT", "old");
    files.put(c.name, "leftover", c.regular);
    FileHandle holder = 0;
    if (c.held) {
      files.faults = {};
      Folder here;
      std::string name;
      ASSERT_EQ(openFolderOf(c.name, here, name), kSuccess);
      ASSERT_EQ(openForWriting(here, name, holder), kSuccess);
      ASSERT_EQ(lockFile(holder), kSuccess);
      files.faults = {.path = c.name, .openError = EIO, .lockError = EIO};
    }
    const MemoryFile before = files.files.at(c.name);
    EXPECT_EQ(convertOnce("ABCD"), kSuccess) << c.label;
    EXPECT_EQ(files.bytes("USERS.DAT"), "ABCD") << c.label;
    ASSERT_TRUE(files.exists(c.name)) << c.label;
    EXPECT_EQ(files.bytes(c.name), "leftover") << c.label;
    EXPECT_EQ(files.files.at(c.name).identity, before.identity) << c.label;
    EXPECT_EQ(files.files.at(c.name).modified, before.modified) << c.label;
    EXPECT_EQ(files.files.at(c.name).regular, c.regular) << c.label;
    if (holder != 0) closeFile(holder);
  }
}

// A folder (or anything that is no regular file) at the target's name is left alone, not even
// opened: a fault in the open would show. A read-only file is refused at its open.
TEST(TargetRulesTest, WhatIsNoWritableRegularFileIsRefusedUntouched) {
  static const struct {
    const char* label;
    bool regular;
    bool readOnly;
  } cases[] = {
      {"a folder", false, false},
      {"a read-only file", true, true},
  };
  for (const auto& c : cases) {
    MemoryFileSystem& files = freshFiles({.path = "USERS.DAT", .openError = c.regular ? 0 : EIO});
    files.put("USERS.DAT", "old", c.regular);
    files.files["USERS.DAT"].readOnly = c.readOnly;
    RecordFile target = {};
    EXPECT_EQ(createRecordFile(target, "USERS.DAT", 2), kAccessDenied) << c.label;
    EXPECT_EQ(newFilesIn(files), std::vector<std::string>{}) << c.label;
    EXPECT_EQ(files.bytes("USERS.DAT"), "old") << c.label;
    EXPECT_EQ(openFileCount(), 0u) << c.label << ": every handle closed again";
  }
}

// A write that the disk takes only in part leaves the whole records that fitted and not a
// byte of the next, in the new file as in a target written in place; the position stands
// after the whole ones.
TEST(TargetRulesTest, AFailedWriteIsCutBackToWholeRecords) {
  static const struct {
    const char* label;
    bool inPlace;
    std::int64_t limit;
    std::size_t whole;  // bytes of whole records that stay
  } cases[] = {
      {"new file: a piece of the first record", false, 1, 0},
      {"new file: two records and a piece", false, 5, 4},
      {"in place: a piece of the first record", true, 1, 0},
      {"in place: two records and a piece", true, 5, 4},
      {"in place: exactly two records", true, 4, 4},
  };
  for (const auto& c : cases) {
    // In place: the folder takes no new file, the target itself is written.
    FileFaults faults = {.path = c.inPlace ? "USERS.DAT" : kNewFile, .writeLimit = c.limit};
    if (c.inPlace) faults.createError = EACCES;
    MemoryFileSystem& files = freshFiles(faults);
    files.put("USERS.DAT", "old records");
    RecordFile target = {};
    ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess) << c.label;
    const std::vector<std::string> made = newFilesIn(files);
    EXPECT_EQ(made.size(), c.inPlace ? 0u : 1u) << c.label;
    const std::string path = c.inPlace || made.empty() ? "USERS.DAT" : made[0];
    ASSERT_EQ(emptyRecordFile(target), kSuccess) << c.label;
    EXPECT_EQ(writeRecords(target, bytesOf("AABBCC")), kDiskWriteError) << c.label;
    EXPECT_EQ(files.bytes(path), std::string("AABBCC").substr(0, c.whole)) << c.label;
    EXPECT_EQ(target.position, c.whole) << c.label;
    closeRecordFile(target);
    discardUnstartedRecordFiles();
    EXPECT_EQ(newFilesIn(files), std::vector<std::string>{}) << c.label;
    EXPECT_EQ(files.exists("USERS.DAT"), true) << c.label;
  }
}

// The target's bytes are compared with the userbase's only as the very file found at the
// opening: a copy of the userbase put at its name since is no reason to refuse it.
TEST(TargetRulesTest, TheBytesComparedAreTheTargetFoundsOnly) {
  MemoryFileSystem& files = freshFiles();
  files.put("USERS.DAT", "old");
  RecordFile source = {};
  RecordFile target = {};
  ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess);
  ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess);
  EXPECT_FALSE(holdsSameBytes(target, source));
  files.put("USERS.DAT", files.bytes("users.qlm"));
  EXPECT_FALSE(holdsSameBytes(target, source)) << "another file than the one found";
  discardUnstartedRecordFiles();
  RecordFile copy = {};
  ASSERT_EQ(createRecordFile(copy, "USERS.DAT", 2), kSuccess);
  EXPECT_TRUE(holdsSameBytes(copy, source)) << "the file found holds the userbase's bytes";
  discardUnstartedRecordFiles();
}

TEST(TargetRulesTest, TheEndRemovesTheNewFileOnceAndNothingAfterTheRename) {
  MemoryFileSystem& files = freshFiles();
  files.put("USERS.DAT", "old");
  RecordFile target = {};
  ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess);
  const std::vector<std::string> made = newFilesIn(files);
  ASSERT_EQ(made.size(), 1u);
  discardUnstartedRecordFiles();
  EXPECT_EQ(newFilesIn(files), std::vector<std::string>{});
  files.put(made[0], "made by another run since");
  discardUnstartedRecordFiles();  // twice: the second removes nothing
  EXPECT_EQ(files.bytes(made[0]), "made by another run since");
  EXPECT_EQ(files.bytes("USERS.DAT"), "old");

  MemoryFileSystem& next = freshFiles();
  EXPECT_EQ(convertOnce("ABCD"), kSuccess);  // the end after the rename removes nothing
  EXPECT_EQ(next.bytes("USERS.DAT"), "ABCD");
  EXPECT_EQ(newFilesIn(next), std::vector<std::string>{});
}

}  // namespace
