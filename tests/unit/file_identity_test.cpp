// What tells one file from another: the same entry by device and index, and a standard stream's
// file through a mirror of its folder on another device, where the times of the last change may
// be whole seconds or FAT's two.
#include <gtest/gtest.h>

#include "files/file_system.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;  // FileInfo's unit on POSIX

FileInfo file(std::uint64_t device, std::uint64_t index, std::uint64_t size, std::int64_t time) {
  return FileInfo{
      .kind = EntryKind::file, .device = device, .index = index, .size = size, .modified = time};
}

TEST(FileIdentityTest, AStreamsFileIsKnownThroughAMirrorWithinTwoSeconds) {
  const FileInfo log = file(1, 42, 300, 1000 * kSecond + 123'456'789);
  static const struct {
    const char* label;
    FileInfo other;
    bool same;
  } cases[] = {
      {"the very file", file(1, 42, 300, 1000 * kSecond + 123'456'789), true},
      {"another file", file(1, 43, 300, 1000 * kSecond + 123'456'789), false},
      {"a mirror keeping whole seconds", file(9, 42, 300, 1000 * kSecond), true},
      {"a mirror keeping FAT's 2 seconds", file(9, 42, 300, 1002 * kSecond), true},
      {"a mirror, another size", file(9, 42, 301, 1000 * kSecond), false},
      {"another device, 3 seconds apart", file(9, 42, 300, 1003 * kSecond + 200'000'000), false},
      {"another device, another index", file(9, 41, 300, 1000 * kSecond), false},
      {"nothing there", FileInfo{}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameFile(log, c.other), c.same) << c.label;
    EXPECT_EQ(sameFile(c.other, log), c.same) << c.label;
  }
  // The userbase is never told by the mirror rule: only by the entry itself (and its bytes).
  EXPECT_FALSE(sameEntry(log, file(9, 42, 300, 1000 * kSecond)));
}

TEST(FileIdentityTest, NoOneMayWriteAFileWithoutWriteBits) {
  for (const std::uint32_t mode : {0444u, 0555u, 0400u, 0u}) {
    EXPECT_TRUE(writableByNoOne(FileInfo{.mode = mode})) << std::oct << mode;
  }
  for (const std::uint32_t mode : {0644u, 0464u, 0446u, 0200u}) {
    EXPECT_FALSE(writableByNoOne(FileInfo{.mode = mode})) << std::oct << mode;
  }
}

}  // namespace
