// The target is never a file the console itself writes or reads, and the summary is shown only
// once the records are on the disk: a lost write that the file system reports only at fsync or
// close stops the run with its report.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kHead = kBanner + "\n" + kRule + "\n";
const std::string kDefaults = "\r\r ";

// The environment that preloads the stand-in file system: `variable` (QLM_FAIL_SYNC or
// QLM_FAIL_CLOSE) fails with `error` for the file whose path ends in `pathEnd`. The address
// sanitizer, when built in, must not insist on being the first library loaded.
std::vector<std::pair<std::string, std::string>> failingSync(const char* pathEnd,
                                                             const char* variable, int error) {
  return {{"LD_PRELOAD", FAILING_SYNC_PATH},
          {"ASAN_OPTIONS", "verify_asan_link_order=0"},
          {"QLM_FAIL_PATH", pathEnd},
          {variable, std::to_string(error)}};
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
                   .environment = failingSync("/USERS.DAT.qlmtovel-new", c.variable, c.error)});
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

}  // namespace
