// The test platform's file system behaves as a POSIX one where the rules of the target meet it:
// the names of one file are one file, the permission bits and sticky folders refuse as the
// system does, and a power cut keeps only what was synced for sure. The model check relies on
// each; a file system that copied a hard link's bytes or kept every write could not show a
// backup written in place or a rename lost with the power.
#include <gtest/gtest.h>

#include <cerrno>
#include <span>
#include <string>

#include "files/file_system.h"
#include "process/error_codes.h"
#include "tests/app/test_platform.h"

namespace {

MemoryFileSystem& freshFiles() {
  resetRecordFiles();
  MemoryFileSystem& files = testPlatform().files;
  files = MemoryFileSystem{};
  return files;
}

Folder top() { return Folder{}; }

std::uint16_t write(FileHandle file, std::uint64_t at, const std::string& text) {
  std::size_t placed = 0;
  return writeAt(
      file, at, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), placed);
}

TEST(MemoryFileSystemTest, TheNamesOfOneFileAreOneFile) {
  MemoryFileSystem& files = freshFiles();
  files.put("a", "old");
  ASSERT_EQ(linkFile(top(), "a", "b"), kSuccess);
  FileHandle file = 0;
  ASSERT_EQ(openForWriting(top(), "b", file), kSuccess);
  ASSERT_EQ(write(file, 0, "new"), kSuccess);
  EXPECT_EQ(files.bytes("a"), "new");
  FileInfo info;
  ASSERT_EQ(fileInfo(file, info), kSuccess);
  EXPECT_EQ(info.links, 2u);
  // A rename between two names of one file does nothing, as POSIX has it: both stay.
  EXPECT_EQ(renameReplacing(top(), "a", "b"), kSuccess);
  EXPECT_TRUE(files.exists("a") && files.exists("b"));
  // The file lives on through its handle once its names are gone.
  FileHandle none = 0;
  ASSERT_EQ(removeFile(top(), "a", none), kSuccess);
  ASSERT_EQ(removeFile(top(), "b", none), kSuccess);
  EXPECT_EQ(write(file, 3, "er"), kSuccess);
  std::uint8_t bytes[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(readAt(file, 0, bytes, got), kSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), got), "newer");
  // Without hard links there is no second name.
  files.put("c", "");
  files.hardLinks = false;
  EXPECT_EQ(linkFile(top(), "c", "d"), errorCodeFor(EPERM));
  closeFile(file);
}

TEST(MemoryFileSystemTest, PermissionBitsAndStickyFoldersRefuseAsTheSystemDoes) {
  static const struct {
    const char* label;
    std::uint32_t user;
    std::uint32_t folderMode;
    std::uint32_t fileOwner;
    std::uint32_t fileMode;
    bool written;   // the file may be opened for writing
    bool made;      // a new file may be made beside it
    bool replaced;  // a rename may replace it
    bool timed;     // its time may be set
  } cases[] = {
      {"the operator's own", kOperator, 0775, kOperator, 0644, true, true, true, true},
      {"read-only, the operator's", kOperator, 0775, kOperator, 0444, false, true, true, true},
      {"read-only, root's run", kRoot, 0775, kOperator, 0444, true, true, true, true},
      {"another's, group-writable", kOperator, 0775, kAnotherUser, 0664, true, true, true, false},
      {"another's, not writable", kOperator, 0775, kAnotherUser, 0644, false, true, true, false},
      {"a folder that takes no new file", kOperator, 0555, kOperator, 0644, true, false, false,
       true},
      {"another's in a sticky folder", kOperator, 01777, kAnotherUser, 0666, true, true, false,
       false},
      {"another's in a sticky folder, root's run", kRoot, 01777, kAnotherUser, 0666, true, true,
       true, true},
  };
  for (const auto& c : cases) {
    MemoryFileSystem& files = freshFiles();
    files.put("bbs", "", false);
    files.files.at("bbs").mode = c.folderMode;
    files.files.at("bbs").owner = kRoot;
    files.files.at("bbs").group = kStaff;
    files.put("bbs/f", "old");
    MemoryFile& file = files.files.at("bbs/f");
    file.owner = c.fileOwner;
    file.group = kStaff;
    file.mode = c.fileMode;
    files.user = c.user;
    Folder bbs{0, "bbs/"};
    FileHandle writing = 0;
    EXPECT_EQ(openForWriting(bbs, "f", writing) == kSuccess, c.written) << c.label;
    FileHandle made = 0;
    EXPECT_EQ(createNewFile(bbs, "new", 0666, made) == kSuccess, c.made) << c.label;
    if (made != 0) {
      // Made as the user, under the umask.
      FileInfo info;
      ASSERT_EQ(fileInfo(made, info), kSuccess) << c.label;
      EXPECT_EQ(info.owner, c.user) << c.label;
      EXPECT_EQ(info.mode, 0644u) << c.label;
      EXPECT_EQ(renameReplacing(bbs, "new", "f") == kSuccess, c.replaced) << c.label;
    }
    if (writing != 0) {
      EXPECT_EQ(setModifiedTime(writing, 1) == kSuccess, c.timed) << c.label;
      closeFile(writing);
    }
    if (made != 0) closeFile(made);
  }
}

TEST(MemoryFileSystemTest, APowerCutKeepsWhatWasSyncedAndAnyPartOfTheRest) {
  static const struct {
    const char* label;
    std::uint64_t seed;
    bool syncFile;
    bool syncFolder;
    const char* bytes;  // of "new" after the cut; nullptr: the name is gone
    bool renamed;       // "old" was renamed to "gone"
  } cases[] = {
      {"nothing synced, nothing kept", 0, false, false, nullptr, false},
      {"nothing synced, all kept", ~std::uint64_t{0}, false, false, "page1page2", true},
      {"the file synced, not its folder", 0, true, false, nullptr, false},
      {"the folder synced, not the file", 0, false, true, "", true},
      {"both synced", 0, true, true, "page1page2", true},
  };
  for (const auto& c : cases) {
    MemoryFileSystem& files = freshFiles();
    files.pageSize = 5;
    files.put("old", "kept");
    FileHandle file = 0;
    ASSERT_EQ(createNewFile(top(), "new", 0600, file), kSuccess) << c.label;
    ASSERT_EQ(write(file, 0, "page1page2"), kSuccess) << c.label;
    ASSERT_EQ(renameReplacing(top(), "old", "gone"), kSuccess) << c.label;
    EXPECT_EQ(c.syncFile ? syncFile(file) : kSuccess, kSuccess) << c.label;
    EXPECT_EQ(c.syncFolder ? syncFolder(top()) : kSuccess, kSuccess) << c.label;
    files.crash(c.seed);
    EXPECT_EQ(files.exists("new"), c.bytes != nullptr) << c.label;
    if (c.bytes != nullptr) {
      EXPECT_EQ(files.bytes("new"), c.bytes) << c.label;
    }
    EXPECT_EQ(files.exists("gone"), c.renamed) << c.label;
    EXPECT_EQ(files.exists("old"), !c.renamed) << c.label;
    EXPECT_EQ(files.bytes(c.renamed ? "gone" : "old"), "kept") << c.label;
  }
  // Any part: over many cuts, each page of an unsynced write is seen kept and lost, on its own.
  bool seen[2][2] = {};
  for (std::uint64_t seed = 1; seed < 64; ++seed) {
    MemoryFileSystem& files = freshFiles();
    files.pageSize = 5;
    files.put("f", "aaaaabbbbb");
    FileHandle file = 0;
    ASSERT_EQ(openForWriting(top(), "f", file), kSuccess);
    ASSERT_EQ(write(file, 0, "AAAAABBBBB"), kSuccess);
    files.crash(seed);
    const std::string bytes = files.bytes("f");
    ASSERT_EQ(bytes.size(), 10u);
    seen[bytes[0] == 'A'][bytes[5] == 'B'] = true;
  }
  EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
}

}  // namespace
