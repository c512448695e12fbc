// USERS.DAT written in place, on real files: a folder that takes no new file (the run as a user
// without write permission on it) has its USERS.DAT overwritten as the records come, its old
// bytes first copied to the temporary folder. Every stop puts them back, with the old time of
// the last change; where that fails too, the copy stays and the run names it; a whole run
// leaves no copy.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/record_blocks.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kPreload = FAILING_SYNC_PATH;
using Environment = std::vector<std::pair<std::string, std::string>>;

// A folder only root may write in, with a USERS.DAT the other user may write, a temporary
// folder for everyone, and copies of the program and of the stand-in file system to run.
struct Stage {
  TempDir dir;
  std::string program;
  std::string preload;
  std::string skip;

  Stage() {
    const OtherUser& user = unprivilegedUser();
    if (!user.unavailable.empty() || user.userId < 0) {
      skip = "no other user to run as: " + (user.unavailable.empty()
                                                ? std::string("the tests do not run as root")
                                                : user.unavailable);
      return;
    }
    program = copyProgramInto(dir, kProgram, &skip);
    if (program.empty()) return;
    preload = dir.file("stand-in.so");
    std::filesystem::copy_file(kPreload, preload);
    ::chmod(preload.c_str(), 0755);
    writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/9, /*count=*/2 * kBlockRecords + 8));
    ::chmod(dir.file("users.qlm").c_str(), 0644);
    ::mkdir(dir.file("tmp").c_str(), 0777);
    ::chmod(dir.file("tmp").c_str(), 0777);
    ::mkdir(dir.file("bbs").c_str(), 0755);
    writeOldFile(dir.file("bbs/USERS.DAT"), "the old users");
    if (::chown(dir.file("bbs/USERS.DAT").c_str(), static_cast<uid_t>(user.userId),
                static_cast<gid_t>(user.groupId)) != 0) {
      skip = "cannot give USERS.DAT to the other user";
    }
    ::chmod(dir.file("bbs").c_str(), 0555);
  }
  ~Stage() { ::chmod(dir.file("bbs").c_str(), 0755); }

  PipedRun run(const std::vector<std::string>& options, Environment environment) const {
    environment.push_back({"TMPDIR", dir.file("tmp")});
    std::vector<std::string> arguments = options;
    arguments.push_back("users.qlm");
    arguments.push_back("bbs/USERS.DAT");
    const OtherUser& user = unprivilegedUser();
    return runPiped(program, {.arguments = arguments,
                              .input = "y\r\r ",
                              .workingDirectory = dir.path(),
                              .environment = environment,
                              .userId = user.userId,
                              .groupId = user.groupId});
  }

  // The stand-in stops the run at the `count`th call `call` on USERS.DAT, with an error or a
  // signal; or fails every flush of it.
  Environment stoppingAt(const char* call, int count, int error, int signal) const {
    Environment environment = {{"LD_PRELOAD", preload},
                               {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                               {"QLM_FAIL_PATH", "/USERS.DAT"}};
    if (call != nullptr) {
      environment.push_back({"QLM_STOP_CALL", call});
      environment.push_back({"QLM_STOP_COUNT", std::to_string(count)});
    }
    if (signal != 0) environment.push_back({"QLM_STOP_SIGNAL", std::to_string(signal)});
    if (error != 0 && call != nullptr) {
      environment.push_back({"QLM_STOP_ERROR", std::to_string(error)});
    }
    if (error != 0 && call == nullptr) {
      environment.push_back({"QLM_FAIL_SYNC", std::to_string(error)});
    }
    return environment;
  }

  std::vector<std::string> copies() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("tmp"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST(InPlaceTest, AWholeRunOverwritesTheTargetAndLeavesNoCopy) {
  const Stage stage;
  if (!stage.skip.empty()) GTEST_SKIP() << stage.skip;
  const PipedRun run = stage.run({}, {});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find(" its folder takes no new file, it is written in place "
                            ":BBS/USERS.DAT\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(stage.dir.file("bbs/USERS.DAT")).size(), (2 * kBlockRecords + 8) * 1000u);
  EXPECT_TRUE(stage.copies().empty());
}

TEST(InPlaceTest, EveryStopPutsTheOldBytesBack) {
  static const struct {
    const char* label;
    const char* call;
    int count;
    int error;
    int signal;
    int status;
  } cases[] = {
      {"a full disk at the first block", "write", 1, ENOSPC, 0, 101},
      {"a size limit at the second block", "write", 2, EFBIG, 0, 101},
      {"an I/O error at the last block", "write", 3, EIO, 0, 162},
      {"Ctrl-C in the middle", "write", 2, 0, SIGINT, 255},
      {"SIGTERM in the middle", "write", 2, 0, SIGTERM, 128 + SIGTERM},
      {"SIGHUP at the flush", "fsync", 1, 0, SIGHUP, 128 + SIGHUP},
  };
  for (const auto& c : cases) {
    const Stage stage;
    if (!stage.skip.empty()) GTEST_SKIP() << stage.skip;
    const FileState before = fileState(stage.dir.file("bbs/USERS.DAT"));
    const PipedRun run = stage.run({}, stage.stoppingAt(c.call, c.count, c.error, c.signal));
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.output << run.errors;
    EXPECT_TRUE(run.output.ends_with("  bbs/USERS.DAT was put back as it was\r\n"))
        << c.label << "\n"
        << run.output;
    EXPECT_EQ(fileState(stage.dir.file("bbs/USERS.DAT")), before) << c.label;
    EXPECT_TRUE(stage.copies().empty()) << c.label;
  }
}

TEST(InPlaceTest, ACopyThatCannotBePutBackIsKeptAndNamed) {
  const Stage stage;
  if (!stage.skip.empty()) GTEST_SKIP() << stage.skip;
  // Every flush of USERS.DAT fails: the conversion's at its end, and the write-back's.
  const PipedRun run = stage.run({}, stage.stoppingAt(nullptr, 0, EIO, 0));
  EXPECT_EQ(run.status, 162) << run.output << run.errors;
  const std::vector<std::string> copies = stage.copies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], "qlmtovel-old-USERS.DAT");
  const std::string copy = stage.dir.file("tmp/" + copies[0]);
  EXPECT_EQ(readFile(copy), "the old users");
  struct stat status {};
  ASSERT_EQ(::stat(copy.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(run.output.ends_with("  bbs/USERS.DAT could not be put back: its old bytes are in " +
                                   copy + "\r\n"))
      << run.output;
}

}  // namespace
