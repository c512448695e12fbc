// The in-memory record files of the test platform, where the program's tests cannot reach them
// yet: a target written as a new file beside it takes its name only when whole, and a fault at
// any step keeps the old target and leaves no new file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "platform/error_codes.h"
#include "platform/record_file.h"
#include "tests/app/test_platform.h"

namespace {

// Every case runs the same steps (open, create, empty, write, replace, discard) with at most one
// fault set, then checks three things: the code, that the new file is gone, and what the target's
// name now holds.
TEST(MemoryFilesTest, ANewFileTakesTheTargetsNameOnlyWhenWhole) {
  static const struct {
    const char* label;
    FileFaults faults;
    bool existing;
    std::uint16_t code;  // of the step that fails, or of the replacement
  } cases[] = {
      {"replaced", {}, true, kSuccess},
      {"made", {}, false, kSuccess},
      {"the write", {.path = "USERS.DAT", .writeLimit = 1, .writeError = ENOSPC}, true, 101},
      {"the flush", {.path = "USERS.DAT", .syncError = EIO}, true, 162},
      {"the close", {.path = "USERS.DAT", .closeError = EDQUOT}, true, 101},
      {"the rename", {.path = "USERS.DAT", .renameError = EACCES}, true, kAccessDenied},
      {"the rename, no target before", {.path = "USERS.DAT", .renameError = EIO}, false, 162},
  };
  const std::string newFile = "USERS.DAT" + std::string(kMemoryNewFileSuffix);
  for (const auto& c : cases) {
    resetRecordFiles();
    MemoryFileSystem& files = testPlatform().files;
    // The reference reaches the shared platform's own file system, so this assignment drops the
    // files and faults of the case before.
    files = MemoryFileSystem{.faults = c.faults, .newFiles = true};
    files.put("users.qlm", "AB");
    if (c.existing) files.put("USERS.DAT", "old");
    // A missing target has no entry for at() to find; the 0 is never compared, since only cases
    // with an existing target check the time.
    const std::uint64_t modified = c.existing ? files.files.at("USERS.DAT").modified : 0;
    RecordFile source = {};
    RecordFile target = {};
    ASSERT_EQ(openRecordFile(source, "users.qlm", 2), kSuccess) << c.label;
    ASSERT_EQ(createRecordFile(target, "USERS.DAT", 2), kSuccess) << c.label;
    EXPECT_FALSE(sameRecordFile(target, source)) << c.label;
    // Creating alone must not show under the target's name: the old bytes are still read there, or
    // none if there was no file.
    EXPECT_EQ(files.bytes("USERS.DAT"), c.existing ? "old" : "") << c.label;
    ASSERT_EQ(emptyRecordFile(target), kSuccess) << c.label;
    const std::uint8_t record[2] = {'A', 'B'};
    // The code of the first failing step is kept. With writeLimit 1 the two-byte record fails with
    // 101, the replacement is skipped, and the new file is left for the discard to remove.
    std::uint16_t code = writeRecord(target, std::span<const std::uint8_t>(record, 2));
    if (code == kSuccess) code = replaceRecordFile(target, source);
    discardUnstartedRecordFiles();  // as the end of the program does
    EXPECT_EQ(code, c.code) << c.label;
    EXPECT_FALSE(files.exists(newFile)) << c.label;
    if (c.code == kSuccess) {
      EXPECT_EQ(files.bytes("USERS.DAT"), "AB") << c.label;
    } else if (c.existing) {
      EXPECT_EQ(files.bytes("USERS.DAT"), "old") << c.label;
      // Equal bytes could also come from writing the old content back; the unchanged time rules
      // that out.
      EXPECT_EQ(files.files.at("USERS.DAT").modified, modified) << c.label;
    } else {
      // Asks for existence because an empty file left behind would also read as "".
      EXPECT_FALSE(files.exists("USERS.DAT")) << c.label;
    }
  }
}

// With newFiles set, a created record file writes to a separate new file, so comparing that one
// would miss a target that is the source or a redirected stream.
TEST(MemoryFilesTest, TheTargetIsComparedAsFoundNotItsNewFile) {
  resetRecordFiles();
  MemoryFileSystem& files = testPlatform().files;
  files = MemoryFileSystem{.newFiles = true};
  testPlatform().console.consoleFiles = {"log"};
  files.put("users.qlm", "AB");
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
  // The list belongs to the shared platform and would otherwise outlast this test.
  testPlatform().console.consoleFiles.clear();
}

}  // namespace
