// USERS.DAT written in place, on real files: a folder that takes no new file (the run as a user
// without write permission on it) has its USERS.DAT overwritten as the records come, its old
// bytes first kept in a journal in the user's state folder. Every stop puts them back, with the
// old time of the last change (where the user may set it); where that fails too, the journal
// stays, the run names it, and the next run puts it back; a whole run leaves no journal.
#include <sys/stat.h>
#include <sys/vfs.h>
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

// A folder only root may write in, with a USERS.DAT the other user may write (its own, or
// root's with write permission for all), a state folder of the other user's, and copies of the
// program and of the stand-in file system to run.
struct Stage {
  TempDir dir;
  std::string program;
  std::string preload;
  std::string skip;

  explicit Stage(bool rootsTarget = false) {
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
    ::mkdir(dir.file("state").c_str(), 0700);
    ::mkdir(dir.file("bbs").c_str(), 0755);
    writeOldFile(dir.file("bbs/USERS.DAT"), "the old users");
    if (::chown(dir.file("state").c_str(), static_cast<uid_t>(user.userId),
                static_cast<gid_t>(user.groupId)) != 0 ||
        (!rootsTarget && ::chown(dir.file("bbs/USERS.DAT").c_str(), static_cast<uid_t>(user.userId),
                                 static_cast<gid_t>(user.groupId)) != 0)) {
      skip = "cannot give files to the other user";
    }
    if (rootsTarget) ::chmod(dir.file("bbs/USERS.DAT").c_str(), 0666);
    ::chmod(dir.file("bbs").c_str(), 0555);
  }
  ~Stage() { ::chmod(dir.file("bbs").c_str(), 0755); }

  PipedRun run(const std::vector<std::string>& options, Environment environment) const {
    std::vector<std::string> arguments = options;
    arguments.push_back("users.qlm");
    arguments.push_back("bbs/USERS.DAT");
    return runWith(arguments, std::move(environment));
  }

  PipedRun runWith(const std::vector<std::string>& arguments, Environment environment) const {
    environment.push_back({"XDG_STATE_HOME", dir.file("state")});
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

  // What the journal folder holds.
  std::vector<std::string> journals() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir.file("state/qlmtovel"), error)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST(InPlaceTest, AWholeRunOverwritesTheTargetAndLeavesNoJournal) {
  const Stage stage;
  if (!stage.skip.empty()) GTEST_SKIP() << stage.skip;
  const PipedRun run = stage.run({}, {});
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find(" its folder takes no new file, it is written in place "
                            ":BBS/USERS.DAT\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(stage.dir.file("bbs/USERS.DAT")).size(), (2 * kBlockRecords + 8) * 1000u);
  EXPECT_TRUE(stage.journals().empty());
  // The journal folder was made for the user alone.
  struct stat status {};
  ASSERT_EQ(::stat(stage.dir.file("state/qlmtovel").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(static_cast<int>(status.st_uid), unprivilegedUser().userId);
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
  for (const bool rootsTarget : {false, true}) {
    for (const auto& c : cases) {
      const std::string label =
          std::string(c.label) + (rootsTarget ? ", root's target" : ", the user's target");
      const Stage stage(rootsTarget);
      if (!stage.skip.empty()) GTEST_SKIP() << stage.skip;
      const FileState before = fileState(stage.dir.file("bbs/USERS.DAT"));
      const PipedRun run = stage.run({}, stage.stoppingAt(c.call, c.count, c.error, c.signal));
      EXPECT_EQ(run.status, c.status) << label << "\n" << run.output << run.errors;
      // The bytes are back in every case; the time of the last change only where the user may
      // set it, which the line says.
      const std::string line =
          rootsTarget ? "  bbs/USERS.DAT was put back as it was, but for its time of the last "
                        "change, which the system would not set\r\n"
                      : "  bbs/USERS.DAT was put back as it was\r\n";
      EXPECT_TRUE(run.output.ends_with(line)) << label << "\n" << run.output;
      EXPECT_EQ(readFile(stage.dir.file("bbs/USERS.DAT")), "the old users") << label;
      if (!rootsTarget) {
        EXPECT_EQ(fileState(stage.dir.file("bbs/USERS.DAT")), before) << label;
      }
      EXPECT_TRUE(stage.journals().empty()) << label;
    }
  }
}

TEST(InPlaceTest, AJournalThatCannotBePutBackIsKeptNamedAndPutBackByTheNextRun) {
  const Stage stage;
  if (!stage.skip.empty()) GTEST_SKIP() << stage.skip;
  // Every flush of USERS.DAT fails: the conversion's at its end, and the put-back's.
  const PipedRun run = stage.run({}, stage.stoppingAt(nullptr, 0, EIO, 0));
  EXPECT_EQ(run.status, 162) << run.output << run.errors;
  const std::vector<std::string> journals = stage.journals();
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_TRUE(journals[0].starts_with("qlmtovel-") && journals[0].ends_with(".journal"))
      << journals[0];
  const std::string journal = stage.dir.file("state/qlmtovel/" + journals[0]);
  EXPECT_TRUE(readFile(journal).ends_with("the old users"));
  struct stat status {};
  ASSERT_EQ(::stat(journal.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(run.output.ends_with("  bbs/USERS.DAT could not be put back: its old bytes are in " +
                                   journal + ", which the next run puts back\r\n"))
      << run.output;
  // The bytes went back, but not to the disk: the next run, its flushes working again, finds
  // them there before it asks anything, and removes the journal.
  const PipedRun next = stage.run({"--batch", "--overwrite", "--acp=NOR", "--no-eall"}, {});
  EXPECT_EQ(next.status, 0) << next.output << next.errors;
  EXPECT_NE(next.output.find(" as it was, its journal removed :BBS/USERS.DAT\n"), std::string::npos)
      << next.output;
  EXPECT_EQ(readFile(stage.dir.file("bbs/USERS.DAT")).size(), (2 * kBlockRecords + 8) * 1000u);
  EXPECT_TRUE(stage.journals().empty());
}

// A SIGKILL leaves the journal hot: the next run puts the old bytes back by itself, and a run
// that goes on converts from there.
TEST(InPlaceTest, AKilledRunsJournalIsPutBackByTheNextRun) {
  const Stage stage;
  if (!stage.skip.empty()) GTEST_SKIP() << stage.skip;
  const FileState before = fileState(stage.dir.file("bbs/USERS.DAT"));
  const PipedRun killed = stage.run({}, stage.stoppingAt("write", 2, 0, SIGKILL));
  EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.output << killed.errors;
  EXPECT_NE(readFile(stage.dir.file("bbs/USERS.DAT")), "the old users");
  ASSERT_EQ(stage.journals().size(), 1u);
  const PipedRun list = stage.runWith({"--list", "users.qlm"}, {});
  EXPECT_NE(list.errors.find(" journal found :"), std::string::npos) << list.errors;
  EXPECT_EQ(list.output.find(" journal found :"), std::string::npos) << "the list stays data";
  EXPECT_EQ(stage.journals().size(), 1u) << "a look changes nothing";
  // Declined at the question: the bytes are back all the same, with their time.
  const PipedRun next = stage.run({"--batch", "--keep"}, {});
  EXPECT_NE(next.output.find(" put back from its journal :BBS/USERS.DAT\n"), std::string::npos)
      << next.output;
  EXPECT_EQ(fileState(stage.dir.file("bbs/USERS.DAT")), before);
  EXPECT_TRUE(stage.journals().empty());
}

// Root's USERS.DAT, which the other user may write, in a folder the other user may write: a new
// file could not have its owner, so it is written in place. Its backup is then a copy, never a
// second name of the file written; a target with another name is not written in place at all.
TEST(InPlaceTest, AnotherUsersTargetGetsACopyAsItsBackupAndNoOtherNameChanges) {
  const OtherUser& user = unprivilegedUser();
  if (!user.unavailable.empty() || user.userId < 0) GTEST_SKIP() << "no other user to run as";
  for (const bool secondName : {false, true}) {
    TempDir dir;
    std::string why;
    const std::string program = copyProgramInto(dir, kProgram, &why);
    if (program.empty()) GTEST_SKIP() << why;
    writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/9, /*count=*/3));
    ::chmod(dir.file("users.qlm").c_str(), 0644);
    ::mkdir(dir.file("state").c_str(), 0700);
    ASSERT_EQ(::chown(dir.file("state").c_str(), static_cast<uid_t>(user.userId),
                      static_cast<gid_t>(user.groupId)),
              0);
    ::mkdir(dir.file("bbs").c_str(), 0777);
    ::chmod(dir.file("bbs").c_str(), 0777);
    writeOldFile(dir.file("bbs/USERS.DAT"), "the old users");
    ::chmod(dir.file("bbs/USERS.DAT").c_str(), 0666);
    if (secondName) {
      ASSERT_EQ(::link(dir.file("bbs/USERS.DAT").c_str(), dir.file("bbs/OTHER.DAT").c_str()), 0);
    }
    const PipedRun run =
        runPiped(program, {.arguments = {"--batch", "--acp=NOR", "--no-eall", "--overwrite",
                                         "--backup", "users.qlm", "bbs/USERS.DAT"},
                           .workingDirectory = dir.path(),
                           .environment = {{"XDG_STATE_HOME", dir.file("state")}},
                           .userId = user.userId,
                           .groupId = user.groupId});
    struct stat target {};
    ASSERT_EQ(::stat(dir.file("bbs/USERS.DAT").c_str(), &target), 0);
    if (secondName) {
      EXPECT_EQ(run.status, 1) << run.output;
      EXPECT_NE(run.output.find("has 1 other name (OTHER.DAT)"), std::string::npos) << run.output;
      EXPECT_EQ(readFile(dir.file("bbs/USERS.DAT")), "the old users");
      EXPECT_EQ(readFile(dir.file("bbs/OTHER.DAT")), "the old users");
      EXPECT_FALSE(pathExists(dir.file("bbs/USERS.DAT~")));
    } else {
      EXPECT_EQ(run.status, 0) << run.output << run.errors;
      EXPECT_EQ(readFile(dir.file("bbs/USERS.DAT")).size(), 3u * 1000u);
      EXPECT_EQ(target.st_uid, 0u) << "written in place, the owner is root still";
      EXPECT_EQ(target.st_nlink, 1u);
      EXPECT_EQ(readFile(dir.file("bbs/USERS.DAT~")), "the old users");
      struct stat backup {};
      ASSERT_EQ(::stat(dir.file("bbs/USERS.DAT~").c_str(), &backup), 0);
      EXPECT_NE(backup.st_ino, target.st_ino);
    }
  }
}

// A journal folder in memory (tmpfs) would lose the old bytes to a power cut: the run says so
// before the question.
TEST(InPlaceTest, AJournalFolderInMemoryIsSaidBeforeTheQuestion) {
  const Stage stage;
  if (!stage.skip.empty()) GTEST_SKIP() << stage.skip;
  struct statfs shm {};
  if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != 0x01021994) {
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  }
  char folder[] = "/dev/shm/qlmtovel-test-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const OtherUser& user = unprivilegedUser();
  ASSERT_EQ(::chown(folder, static_cast<uid_t>(user.userId), static_cast<gid_t>(user.groupId)), 0);
  const PipedRun run = stage.runWith({"--batch", "--keep", "users.qlm", "bbs/USERS.DAT"},
                                     {{"XDG_STATE_HOME", folder}});
  std::filesystem::remove_all(folder);
  std::string text = run.output;
  std::erase(text, '\n');  // the console wraps at 80 columns
  EXPECT_NE(text.find(" is in memory: a power cut during the run loses the old file"),
            std::string::npos)
      << run.output;
}

}  // namespace
