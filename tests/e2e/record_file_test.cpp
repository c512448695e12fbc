// Record files on real files in a temporary directory, in process: the same tests for every
// platform's implementation of record_file.h.
#include "files/record_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/target_file.h"
#include "process/error_codes.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include "tests/support/test_files.h"
#endif

namespace {

namespace fs = std::filesystem;

// The program's paths are UTF-8; so are these, whatever the system's own code page.
fs::path utf8Path(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(utf8Path(path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The new files beside the target at `path`: "." + its name + ".qlmtovel-" + six characters.
std::vector<std::string> newFilesOf(const std::string& path) {
  const fs::path target = utf8Path(path);
  const std::string start = "." + target.filename().string() + ".qlmtovel-";
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(target.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(start, 0) == 0 && name.size() == start.size() + 6) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

template <std::size_t N>
std::array<std::uint8_t, N> filled(std::uint8_t value) {
  std::array<std::uint8_t, N> bytes;
  bytes.fill(value);
  return bytes;
}

TEST(RecordFileTest, ReadsWholeRecordsAndReportsAPieceOfOne) {
  TempDir dir;
  // Two records of 4 bytes and 3 bytes of a third.
  writeBytes(dir.file("source"), "AAAABBBBCCC");
  RecordFile file = {};
  ASSERT_EQ(openRecordFile(file, dir.file("source"), 4), kSuccess);
  std::array<std::uint8_t, 4> record = {};
  bool end = true;
  for (const char expected : {'A', 'B'}) {
    ASSERT_EQ(atEnd(file, end), kSuccess);
    EXPECT_FALSE(end);
    ASSERT_EQ(readRecord(file, record), kSuccess);
    EXPECT_EQ(record, filled<4>(static_cast<std::uint8_t>(expected)));
  }
  ASSERT_EQ(atEnd(file, end), kSuccess);
  EXPECT_FALSE(end) << "3 bytes are left: not at the end";
  EXPECT_EQ(readRecord(file, record), kDiskReadError);
  ASSERT_EQ(atEnd(file, end), kSuccess);
  EXPECT_TRUE(end);
  EXPECT_EQ(readRecord(file, record), kDiskReadError) << "no bytes at all";
}

TEST(RecordFileTest, TheTargetKeepsItsBytesUntilTheNewFileTakesItsName) {
  TempDir dir;
  const std::string path = dir.file("USERS.DAT");
  writeBytes(path, "old records");
  RecordFile source = {};
  ASSERT_EQ(openRecordFile(source, dir.file("USERS.DAT"), 3), kSuccess);
  RecordFile file = {};
  ASSERT_EQ(createRecordFile(file, path, 3), kSuccess);
  const std::vector<std::string> made = newFilesOf(path);
  ASSERT_EQ(made.size(), 1u);
  const std::string newFile = made[0];
  ASSERT_EQ(emptyRecordFile(file), kSuccess);
  const auto first = filled<3>('x');
  const auto second = filled<3>('y');
  ASSERT_EQ(writeRecord(file, first), kSuccess);
  ASSERT_EQ(writeRecord(file, second), kSuccess);
  EXPECT_EQ(readBytes(path), "old records") << "written, not yet whole";
  // The target compares as the file it was when opened: here the userbase itself.
  EXPECT_TRUE(sameRecordFile(file, source));
  // Flushed and closed first, as the program does, then put in the target's place.
  ASSERT_EQ(closeRecordFile(file), kSuccess);
  EXPECT_EQ(readBytes(newFile), "xxxyyy");
  EXPECT_EQ(readBytes(path), "old records") << "closed, not yet in place";
  EXPECT_EQ(replaceRecordFile(file, source), kAccessDenied) << "the name names the userbase";
  EXPECT_EQ(readBytes(path), "old records");
  EXPECT_FALSE(fs::exists(newFile));
  closeRecordFile(source);

  // The lock on a target lasts as long as the process: the next one is another file.
  const std::string other = dir.file("OTHER.DAT");
  writeBytes(other, "old records");
  ASSERT_EQ(createRecordFile(file, other, 3), kSuccess);
  ASSERT_EQ(emptyRecordFile(file), kSuccess);
  ASSERT_EQ(writeRecord(file, first), kSuccess);
  ASSERT_EQ(replaceRecordFile(file, source), kSuccess);
  EXPECT_EQ(readBytes(other), "xxx");
  EXPECT_TRUE(newFilesOf(other).empty());
  EXPECT_EQ(writeRecord(file, first), kFileNotOpen) << "closed";
  EXPECT_EQ(closeRecordFile(file), kFileNotOpen);
  discardUnstartedRecordFiles();  // after the replacement nothing is removed
  EXPECT_EQ(readBytes(other), "xxx");
}

TEST(RecordFileTest, TheTargetIsKnownByTheUserbasesBytes) {
  // Compared piece by piece, so a change past the first piece counts as much as one in it.
  const std::string bytes = std::string(200000, 'r') + "end";
  std::string changedLate = bytes;
  changedLate[150000] = 'x';
  static const struct {
    const char* label;
    std::string target;
    bool same;
  } cases[] = {
      {"a copy", bytes, true},
      {"one byte changed past the first piece", changedLate, false},
      {"a byte more", bytes + "!", false},
      {"both empty", "", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeBytes(dir.file("users.qlm"), c.target.empty() ? "" : bytes);
    writeBytes(dir.file("USERS.DAT"), c.target);
    RecordFile source = {};
    RecordFile target = {};
    ASSERT_EQ(openRecordFile(source, dir.file("users.qlm"), 4), kSuccess) << c.label;
    ASSERT_EQ(createRecordFile(target, dir.file("USERS.DAT"), 3), kSuccess) << c.label;
    EXPECT_EQ(holdsSameBytes(target, source), c.same) << c.label;
    EXPECT_FALSE(sameRecordFile(target, source)) << c.label << ": two files all the same";
    closeRecordFile(target);
    discardUnstartedRecordFiles();
    closeRecordFile(source);
  }
}

TEST(RecordFileTest, AnUnfinishedNewFileIsRemovedAndTheTargetKept) {
  static const struct {
    const char* label;
    bool existing;
    bool started;
    bool closed;  // flushed and closed, but never put in the target's place
  } cases[] = {
      {"new target, never started", false, false, false},
      {"new target, started", false, true, false},
      {"new target, closed", false, true, true},
      {"old target, never started", true, false, false},
      {"old target, started", true, true, false},
      {"old target, closed", true, true, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.file("USERS.DAT");
    if (c.existing) writeBytes(path, "old");
    RecordFile file = {};
    ASSERT_EQ(createRecordFile(file, path, 3), kSuccess) << c.label;
    if (c.started) {
      ASSERT_EQ(emptyRecordFile(file), kSuccess) << c.label;
      ASSERT_EQ(writeRecord(file, filled<3>('n')), kSuccess) << c.label;
    }
    if (c.closed) {
      ASSERT_EQ(closeRecordFile(file), kSuccess) << c.label;
    }
    discardUnstartedRecordFiles();
    discardUnstartedRecordFiles();  // twice is harmless
    closeRecordFile(file);
    EXPECT_TRUE(newFilesOf(path).empty()) << c.label;
    EXPECT_EQ(fs::exists(path), c.existing) << c.label;
    if (c.existing) {
      EXPECT_EQ(readBytes(path), "old") << c.label;
    }
  }
}

TEST(RecordFileTest, ASecondConversionOntoAnExistingTargetIsRefused) {
  // The lock is between open files, so one process shows it as well as two. With no target
  // yet, each conversion writes a new file of its own.
  for (const bool existing : {true, false}) {
    TempDir dir;
    const std::string path = dir.file("USERS.DAT");
    if (existing) writeBytes(path, "old");
    // Leftovers of killed runs, under the old name and a new file's name: not this run's own,
    // so never opened, taken over or removed.
    writeBytes(path + ".qlmtovel-new", "leftover");
    writeBytes(dir.file(".USERS.DAT.qlmtovel-AAAAAA"), "leftover");
    RecordFile first = {};
    ASSERT_EQ(createRecordFile(first, path, 3), kSuccess) << existing;
    EXPECT_EQ(newFilesOf(path).size(), 2u) << existing;
    RecordFile second = {};
    EXPECT_EQ(createRecordFile(second, dir.file("./USERS.DAT"), 3),
              existing ? kSharingViolation : kSuccess)
        << existing;
    EXPECT_EQ(second.handle != 0, !existing);
    discardUnstartedRecordFiles();
    closeRecordFile(first);
    closeRecordFile(second);
    EXPECT_EQ(readBytes(path + ".qlmtovel-new"), "leftover") << existing;
    EXPECT_EQ(readBytes(dir.file(".USERS.DAT.qlmtovel-AAAAAA")), "leftover") << existing;
    EXPECT_EQ(newFilesOf(path).size(), 1u) << existing << ": only the leftover is left";
  }
}

TEST(RecordFileTest, WhatIsNoRegularFileIsRefused) {
  TempDir dir;
  fs::create_directory(dir.file("folder"));
  RecordFile file = {};
  EXPECT_EQ(openRecordFile(file, dir.file("folder"), 4), kAccessDenied);
  EXPECT_EQ(createRecordFile(file, dir.file("folder"), 4), kAccessDenied);
  EXPECT_TRUE(fs::is_directory(dir.file("folder")));
  EXPECT_EQ(openRecordFile(file, dir.file("missing"), 4), kFileNotFound);
  // Windows says which part of the path is missing; POSIX says only that something is.
#ifdef _WIN32
  EXPECT_EQ(createRecordFile(file, dir.file("missing/USERS.DAT"), 4), kPathNotFound);
#else
  EXPECT_EQ(createRecordFile(file, dir.file("missing/USERS.DAT"), 4), kFileNotFound);
#endif
  EXPECT_EQ(file.handle, 0u);
}

int createTarget(const std::string& path) {
  RecordFile file = {};
  const int code = createRecordFile(file, path, 3);
  if (code == kSuccess) closeRecordFile(file);
  return code;
}

int openSource(const std::string& path) {
  RecordFile file = {};
  const int code = openRecordFile(file, path, 3);
  if (code == kSuccess) closeRecordFile(file);
  return code;
}

TEST(RecordFileTest, AReadOnlyTargetIsRefusedAndKept) {
  TempDir dir;
  const std::string path = dir.file("USERS.DAT");
  writeBytes(path, "old");
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
#ifdef _WIN32
  // The read-only attribute binds every user on Windows, administrators too; wine keeps it in
  // the file's mode bits, which do not bind root.
  if (std::ofstream(utf8Path(path), std::ios::app).good()) {
    GTEST_SKIP() << "the read-only attribute does not bind this user (wine run as root)";
  }
  EXPECT_EQ(createTarget(path), kAccessDenied);
  EXPECT_EQ(openSource(path), kSuccess) << "the source is only read";
#else
  const OtherUser& user = unprivilegedUser();
  if (!user.unavailable.empty()) GTEST_SKIP() << user.unavailable;
  fs::permissions(dir.path(), fs::perms(0755));  // the folder open to that user, the file not
  EXPECT_EQ(callAsUser(user, createTarget, path), kAccessDenied);
  EXPECT_EQ(callAsUser(user, openSource, path), kSuccess) << "the source is only read";
#endif
  EXPECT_EQ(readBytes(path), "old");
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}

TEST(RecordFileTest, FindsAnEntryOfAnyKindAtExactlyThePath) {
  TempDir dir;
  writeBytes(dir.file("a.dat"), "");
  fs::create_directory(dir.file("folder"));
  EXPECT_EQ(findFirstEntry(dir.file("a.dat"), 0x3F), kSuccess);
  EXPECT_EQ(findFirstEntry(dir.file("folder"), 0x3F), kSuccess);
  EXPECT_EQ(findFirstEntry(dir.file("b.dat"), 0x3F), kFileNotFound);
  EXPECT_NE(findFirstEntry(dir.file("*.dat"), 0x3F), kSuccess) << "no wildcards";
  EXPECT_NE(findFirstEntry(dir.file("?.dat"), 0x3F), kSuccess) << "no wildcards";
}

TEST(RecordFileTest, OneFileByAnySpelling) {
  TempDir dir;
  writeBytes(dir.file("source"), "AAAA");
  writeBytes(dir.file("other"), "AAAA");
  fs::create_directory(dir.file("sub"));
  std::error_code linked;
  fs::create_hard_link(dir.file("source"), dir.file("link"), linked);
  RecordFile file = {};
  ASSERT_EQ(openRecordFile(file, dir.file("source"), 4), kSuccess);
  const struct {
    std::string path;
    bool same;
  } cases[] = {
      {dir.file("source"), true},
      {dir.file("sub/../source"), true},
      {dir.file("link"), !linked},  // a hard link, where the file system makes one
      {dir.file("other"), false},   // the same bytes, another file
  };
  for (const auto& c : cases) {
    if (!fs::exists(c.path)) continue;
    RecordFile named = {};
    ASSERT_EQ(openRecordFile(named, c.path, 4), kSuccess) << c.path;
    EXPECT_EQ(sameRecordFile(named, file), c.same) << c.path;
    closeRecordFile(named);
  }
  closeRecordFile(file);
  RecordFile named = {};
  ASSERT_EQ(openRecordFile(named, dir.file("source"), 4), kSuccess);
  EXPECT_FALSE(sameRecordFile(named, file)) << "no longer open";
  closeRecordFile(named);
}

TEST(RecordFileTest, PathsInUtf8) {
  TempDir dir;
  const std::string path = dir.file("M\xC3\xBCller.qlm");  // Müller.qlm
  writeBytes(path, "AAAA");
  RecordFile file = {};
  ASSERT_EQ(openRecordFile(file, path, 4), kSuccess);
  closeRecordFile(file);
  EXPECT_EQ(findFirstEntry(path, 0x3F), kSuccess);
  EXPECT_NE(findFirstEntry(dir.file("Muller.qlm"), 0x3F), kSuccess);
}

}  // namespace
