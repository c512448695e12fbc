// The target is never the userbase or a file the console itself writes or reads, however it
// is named; it is replaced only by a whole conversion, once the records are on the disk: a lost
// write that the file system reports only at fsync or close stops the run with its report, and
// every stop before the new file takes the target's name leaves the old target as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "app/record_blocks.h"
#include "tests/support/fault_runs.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kDefaults = "\r\r ";
// The new file's name of its own, as the stand-in file system matches it.
const std::string kNewFile = ".USERS.DAT.qlmtovel-??????";

using Environment = std::vector<std::pair<std::string, std::string>>;

// The environment that preloads the stand-in file system: `variable` (QLM_FAIL_SYNC or
// QLM_FAIL_CLOSE) fails with `error` for the file whose path ends in `pathEnd`. The address
// sanitizer, when built in, must not insist on being the first library loaded.
Environment failingSync(const char* pathEnd, const char* variable, int error) {
  return {{"LD_PRELOAD", FAILING_SYNC_PATH},
          {"ASAN_OPTIONS", "verify_asan_link_order=0"},
          {"QLM_FAIL_PATH", pathEnd},
          {variable, std::to_string(error)}};
}

// The stand-in that stops the run at the `count`th `call` on the new file: the call fails with
// `error`, or `signal` is raised just before it.
Environment stoppingAt(const char* call, int count, int error, int signal) {
  Environment environment = {{"LD_PRELOAD", FAILING_SYNC_PATH},
                             {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                             {"QLM_FAIL_PATH", "/" + kNewFile},
                             {"QLM_STOP_CALL", call},
                             {"QLM_STOP_COUNT", std::to_string(count)}};
  if (signal != 0) environment.push_back({"QLM_STOP_SIGNAL", std::to_string(signal)});
  if (error != 0) environment.push_back({"QLM_STOP_ERROR", std::to_string(error)});
  return environment;
}

// What a stop must leave of an old target: bytes, time and inode, and no new file beside it.
struct OldTarget {
  FileState state;
  std::uint64_t inode;
};
OldTarget oldTarget(const TempDir& dir) {
  return {fileState(dir.file("USERS.DAT")), inodeOf(dir.file("USERS.DAT"))};
}
std::string checkKept(const TempDir& dir, const OldTarget& before) {
  if (fileState(dir.file("USERS.DAT")) != before.state) return "the old target changed";
  if (inodeOf(dir.file("USERS.DAT")) != before.inode) return "the old target was replaced";
  if (!newFilesBeside(dir.file("USERS.DAT")).empty()) return "the new file was left behind";
  return "";
}

TEST(TargetSafetyTest, ATargetThatIsAStandardStreamIsRefused) {
  // The shell opens (and for output, empties) the redirected file before the program starts,
  // so the target exists and the overwrite question comes first.
  static const struct {
    const char* label;
    const char* command;
  } cases[] = {
      {"standard output", "exec \"$0\" users.qlm t.dat > t.dat"},
      {"standard output, another spelling", "exec \"$0\" users.qlm ./t.dat > t.dat"},
      {"standard error", "exec \"$0\" users.qlm t.dat 2> t.dat > out.txt"},
      {"standard input", "printf 'y' > t.dat; exec \"$0\" users.qlm t.dat < t.dat > out.txt"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
    const PipedRun run = runPiped("/bin/sh", {.arguments = {"-c", c.command, kProgram},
                                              .input = "y" + kDefaults,
                                              .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 1) << c.label << "\n" << run.output;
    const std::string log = pathExists(dir.file("out.txt")) ? readFile(dir.file("out.txt"))
                                                            : readFile(dir.file("t.dat"));
    EXPECT_NE(log.find(kMark + " unable to create :"), std::string::npos) << c.label << "\n" << log;
    EXPECT_NE(log.find("\n  is the file that standard input, output or error is redirected to\n"),
              std::string::npos)
        << c.label << "\n"
        << log;
    EXPECT_EQ(log.find("succesfully"), std::string::npos) << c.label << "\n" << log;
    // No record went into the file: it holds only what the shell or the console put there.
    EXPECT_EQ(readFile(dir.file("t.dat")).find("Sysop"), std::string::npos) << c.label;
  }
}

TEST(TargetSafetyTest, ALostWriteAtFlushOrCloseIsARunTimeStop) {
  static const struct {
    const char* label;
    const char* variable;
    int error;
    int code;
  } cases[] = {
      {"fsync reports EIO", "QLM_FAIL_SYNC", EIO, 162},
      {"fsync reports ENOSPC", "QLM_FAIL_SYNC", ENOSPC, 101},
      {"fsync reports EDQUOT", "QLM_FAIL_SYNC", EDQUOT, 101},
      {"close reports EIO", "QLM_FAIL_CLOSE", EIO, 162},
      {"close reports ENOSPC", "QLM_FAIL_CLOSE", ENOSPC, 101},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Sysop") + sourceRecord("Guest"));
    const PipedRun run = runPiped(
        kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                   .input = kDefaults,
                   .workingDirectory = dir.path(),
                   .environment = failingSync("/.USERS.DAT.qlmtovel-??????", c.variable, c.error)});
    EXPECT_EQ(run.status, c.code) << c.label << "\n" << run.output << run.errors;
    // The report follows the last name shown; no summary claims success. The failed call is
    // the driver's (unit 0001).
    const std::string progress = kMark + " converting :Guest";
    EXPECT_NE(run.output.find(progress + "Runtime error " + std::to_string(c.code) + " at 0001:"),
              std::string::npos)
        << c.label << "\n"
        << run.output;
    EXPECT_EQ(run.output.find("succesfully"), std::string::npos) << c.label;
  }
}

TEST(TargetSafetyTest, TheStandInFileSystemLetsAGoodRunThrough) {
  // The same preload with no fault to play: the run converts as always, so the stops above
  // come from the faults and not from the preload itself.
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  const PipedRun run =
      runPiped(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                          .input = kDefaults,
                          .workingDirectory = dir.path(),
                          .environment = failingSync("/other.dat", "QLM_FAIL_SYNC", EIO)});
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), kTargetBytes);
}

TEST(TargetSafetyTest, AClosedStandardInputIsNoSourceOfKeys) {
  // With descriptor 0 closed, the userbase opened first would get it: its own bytes (here a
  // name that reads as Enter, Enter, blank) must never answer the dialogue.
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("\r\r x"));
  const PipedRun run = runPiped(
      kProgram,
      {.arguments = {"users.qlm", "t.dat"}, .workingDirectory = dir.path(), .closeInput = true});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(run.output.ends_with(kMark + " aborted\n")) << run.output;
  EXPECT_FALSE(pathExists(dir.file("t.dat")));
}

TEST(TargetSafetyTest, AStopAtAnyStageOfTheConversionKeepsTheOldTarget) {
  // Three blocks of users; the stand-in stops the run at one call on the new file. A break (SIGINT)
  // only marks the run, and the console acts on it at its next write: after a block's write that is
  // the next name, after the flush and close the moment before the rename. A break that comes
  // while the rename itself runs is acted on after it, when the new file is already whole and in
  // place, so the rename has no Ctrl-C row.
  static const struct {
    const char* label;
    const char* call;
    int count;
    int error;  // of the run-time stop: the code follows from it
    int code;
  } stages[] = {
      {"the first block", "write", 1, ENOSPC, 101}, {"mid-run", "write", 2, ENOSPC, 101},
      {"the last block", "write", 3, EIO, 162},     {"the flush", "fsync", 1, EIO, 162},
      {"the close", "close", 1, EIO, 162},          {"the rename", "rename", 1, EIO, 162},
  };
  static const struct {
    const char* label;
    int signal;  // 0: the call fails
    int status;  // 0: the stage's code
  } ways[] = {
      {"run-time stop", 0, 0},
      {"Ctrl-C", SIGINT, 255},
      {"SIGTERM", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", SIGHUP, 128 + SIGHUP},
  };
  const std::string userbase = madeUpUserbase(/*seed=*/4, /*count=*/2 * kBlockRecords + 8);
  for (const auto& stage : stages) {
    for (const auto& way : ways) {
      if (way.signal == SIGINT && std::string(stage.call) == "rename") continue;
      const std::string label = std::string(way.label) + " at " + stage.label;
      TempDir dir;
      writeFile(dir.file("users.qlm"), userbase);
      writeOldFile(dir.file("USERS.DAT"), "the old users");
      const OldTarget before = oldTarget(dir);
      const PipedRun run = runPiped(
          kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                     .input = "y" + kDefaults,
                     .workingDirectory = dir.path(),
                     .environment = stoppingAt(stage.call, stage.count,
                                               way.signal == 0 ? stage.error : 0, way.signal)});
      EXPECT_EQ(run.status, way.status == 0 ? stage.code : way.status) << label << "\n"
                                                                       << run.output << run.errors;
      if (way.signal == 0) {
        EXPECT_NE(run.output.find("Runtime error " + std::to_string(stage.code) + " at 0001:"),
                  std::string::npos)
            << label << "\n"
            << run.output;
      }
      if (way.signal == SIGINT) {
        EXPECT_NE(run.output.find("^C\n"), std::string::npos) << label << "\n" << run.output;
      }
      // Every way out says last that the old USERS.DAT is as it was.
      EXPECT_TRUE(run.output.ends_with("  USERS.DAT is as it was\r\n")) << label << "\n"
                                                                        << run.output;
      EXPECT_EQ(run.output.find("succesfully"), std::string::npos) << label;
      EXPECT_EQ(checkKept(dir, before), "") << label;
    }
  }
}

TEST(TargetSafetyTest, AWholeConversionReplacesTheTargetAndKeepsItsKind) {
  const std::string userbase = madeUpUserbase(/*seed=*/8, /*count=*/5);
  const std::string expected = defaultConversion(userbase);
  static const struct {
    const char* label;
    bool existing;
    const char* linkTo;  // the target is a symbolic link to this file in data/; null: none
    mode_t mode;         // of the old target
  } cases[] = {
      {"a new target", false, nullptr, 0},
      {"an old target of mode 0640", true, nullptr, 0640},
      {"an old target of mode 0604", true, nullptr, 0604},
      {"a link to an old target", true, "real.dat", 0600},
      {"a link that dangles", false, "real.dat", 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), userbase);
    ::mkdir(dir.file("data").c_str(), 0755);
    const std::string file =
        c.linkTo != nullptr ? dir.file(std::string("data/") + c.linkTo) : dir.file("USERS.DAT");
    if (c.linkTo != nullptr) {
      ASSERT_EQ(::symlink((std::string("data/") + c.linkTo).c_str(), dir.file("USERS.DAT").c_str()),
                0);
    }
    if (c.existing) {
      writeOldFile(file, "the old users");
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    const PipedRun run =
        runPiped(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                            // a dangling link is an entry: the question
                            .input = (c.existing || c.linkTo ? "y" : "") + kDefaults,
                            .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.label << "\n" << run.output;
    EXPECT_TRUE(readFile(file) == expected) << c.label;
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0) << c.label;
    const mode_t umask = [] {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      return mask;
    }();
    EXPECT_EQ(status.st_mode & 07777, c.existing ? c.mode : 0666 & ~umask) << c.label;
    struct stat named {};
    ASSERT_EQ(::lstat(dir.file("USERS.DAT").c_str(), &named), 0) << c.label;
    EXPECT_EQ(S_ISLNK(named.st_mode), c.linkTo != nullptr) << c.label << ": still a link";
    EXPECT_EQ(newFilesBeside(file), std::vector<std::string>{}) << c.label;
  }
}

TEST(TargetSafetyTest, AReplacedTargetKeepsItsOwnerAndOnlyItsOwnName) {
  // Run as root, the new file is given the old one's owner and group; a second hard link of
  // the old file keeps the old records, since only the name given is replaced.
  const std::string userbase = madeUpUserbase(/*seed=*/9, /*count=*/2);
  TempDir dir;
  writeFile(dir.file("users.qlm"), userbase);
  writeOldFile(dir.file("USERS.DAT"), "the old users");
  ASSERT_EQ(::link(dir.file("USERS.DAT").c_str(), dir.file("BACKUP.DAT").c_str()), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(dir.file("USERS.DAT").c_str(), 65534, 65534), 0);
  }
  const PipedRun run =
      runPiped(kProgram, {.arguments = {"--batch", "--overwrite", "users.qlm", "USERS.DAT"},
                          .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(readFile(dir.file("USERS.DAT")) == defaultConversion(userbase));
  EXPECT_EQ(readFile(dir.file("BACKUP.DAT")), "the old users");
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("USERS.DAT").c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 1u);
  if (root) {
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
  } else {
    EXPECT_EQ(status.st_uid, ::geteuid());
  }
}

TEST(TargetSafetyTest, AWrongUserbaseOrAFileSizeLimitKeepsTheOldTarget) {
  // A file that is no userbase (its size no whole number of records) stops with 100 once its
  // whole records are converted; a file size limit stops the write of the new file with 101.
  static const struct {
    const char* label;
    std::string source;
    std::int64_t fileSizeLimit;
    int code;
  } cases[] = {
      {"notes picked by mistake", "Some notes of the sysop.\n", -1, 100},
      {"two records and a piece", madeUpUserbase(1, 2) + "piece", -1, 100},
      {"room for two and a half records", madeUpUserbase(1, 6), 2500, 101},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), c.source);
    writeOldFile(dir.file("USERS.DAT"), "the old users");
    const OldTarget before = oldTarget(dir);
    FaultChild child(kProgram, {.arguments = {"--batch", "--overwrite", "users.qlm", "USERS.DAT"},
                                .workingDirectory = dir.path(),
                                .fileSizeLimit = c.fileSizeLimit});
    const FaultRun run = child.finish();
    EXPECT_TRUE(run.exited && run.exitCode == c.code) << c.label << "\n" << run.describe();
    EXPECT_EQ(checkKept(dir, before), "") << c.label;
  }
}

TEST(TargetSafetyTest, AFolderThatTakesNoNewFileHasItsTargetWrittenInPlace) {
  // Write permission on USERS.DAT but not on its folder: no new file can stand beside it, so
  // the file itself is emptied at the start and written, its old bytes put back on a stop. A
  // userbase whose size is no whole number of records stops the run before that: the old file
  // stays as it was.
  const OtherUser& user = unprivilegedUser();
  if (!user.unavailable.empty()) {
    GTEST_SKIP() << "no user whom permissions bind: " << user.unavailable;
  }
  TempDir dir;
  std::string why;
  const std::string program = copyProgramInto(dir, kProgram, &why);
  if (program.empty()) GTEST_SKIP() << "no copy of the program to run: " << why;
  const std::string whole = madeUpUserbase(/*seed=*/3, /*count=*/3);
  static const struct {
    const char* label;
    std::string tail;  // after the three records
    int status;
    bool converted;  // USERS.DAT holds the conversion; else the old bytes, put back
  } cases[] = {
      {"a whole conversion", "", 0, true},
      {"a userbase that ends in a piece of a record", "piece", 100, false},
  };
  for (const auto& c : cases) {
    const std::string source = std::string("users") + (c.tail.empty() ? "" : "-cut") + ".qlm";
    writeFile(dir.file(source), whole + c.tail);
    ASSERT_EQ(::chmod(dir.file(source).c_str(), 0644), 0);
    ::mkdir(dir.file("closed").c_str(), 0755);
    ::chmod(dir.file("closed").c_str(), 0755);
    writeOldFile(dir.file("closed/USERS.DAT"), "the old users");
    ASSERT_EQ(::chmod(dir.file("closed/USERS.DAT").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0555), 0);
    const std::uint64_t inode = inodeOf(dir.file("closed/USERS.DAT"));
    const PipedRun run = runPiped(program, {.arguments = {source, "closed/USERS.DAT"},
                                            .input = "y" + kDefaults,
                                            .workingDirectory = dir.path(),
                                            .userId = user.userId,
                                            .groupId = user.groupId});
    ASSERT_LT(run.status, 125) << c.label << ": " << run.errors;
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.output;
    EXPECT_EQ(inodeOf(dir.file("closed/USERS.DAT")), inode) << c.label;
    EXPECT_TRUE(readFile(dir.file("closed/USERS.DAT")) ==
                (c.converted ? defaultConversion(whole) : std::string("the old users")))
        << c.label;
    ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0755), 0);
  }
}

}  // namespace
