// Whole runs that meet a fault: a full disk, a kill or Ctrl-C in the middle of a long
// conversion, a signal while a question waits, an output that is closed or whose reader went
// away, input that ends early. Whatever happens, the target holds only whole, correct records
// (a prefix, on a record boundary, of what the full conversion writes; SIGKILL alone may cut
// the last one at a page boundary, see below), an existing target is changed only after the
// operator said yes, and the terminal is left as it was found.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/fault_runs.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
// Enter at both questions, then a blank to start.
const std::string kDefaults = "\r\r ";
const std::string kStartPrompt = "press ESC to abort now";

// Every byte of `target` as the full conversion wrote it there. Returns a description of what
// is wrong; empty when all is right.
std::string checkPrefix(const std::string& target, const std::string& full) {
  if (target.size() > full.size()) return "more than the full conversion";
  if (full.compare(0, target.size(), target) == 0) return "";
  std::size_t at = 0;
  while (target[at] == full[at]) ++at;
  return "record " + std::to_string(at / kTargetBytes) + " differs at byte " +
         std::to_string(at % kTargetBytes);
}

// What a target left by a stopped run must be: a whole number of records, each one as the
// full conversion wrote it.
std::string checkWholeRecords(const std::string& target, const std::string& full) {
  if (target.size() % kTargetBytes != 0) {
    return "a piece of a record: " + std::to_string(target.size()) + " bytes";
  }
  return checkPrefix(target, full);
}

bool reportsRunTimeError(const std::string& output, int code) {
  const std::regex report("Runtime error " + std::to_string(code) +
                          " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n  [^\r\n]+\r\n$");
  return std::regex_search(output, report);
}

// Six made-up users in a fresh folder, and the target that their full conversion writes.
struct SmallUserbase {
  TempDir dir;
  std::string full;

  SmallUserbase() {
    writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/5, /*count=*/6));
    FaultChild whole(kProgram, {.arguments = {"users.qlm", "full.dat"},
                                .input = kDefaults,
                                .workingDirectory = dir.path()});
    const FaultRun run = whole.finish();
    EXPECT_TRUE(run.exited && run.exitCode == 0) << run.describe();
    full = readFile(dir.file("full.dat"));
    EXPECT_EQ(full.size(), 6 * kTargetBytes);
  }
};

// A userbase long enough that a run can be stopped well inside it (100,000 users, 178 MB), and
// what its full conversion writes. A test run makes them once for all test processes (the CTest
// fixture of tests/fixtures/large_userbase.cpp); a test program run by hand makes its own on
// first use, since not every test needs them.
class FaultRunsTest : public ::testing::Test {
 protected:
  // The folder of users.qlm and full.dat, where the runs write their targets too.
  struct Folder {
    std::string folder;
    const std::string& path() const { return folder; }
    std::string file(const std::string& name) const { return folder + "/" + name; }
  };

  static const Folder& large() {
    if (large_ == nullptr) {
      large_ = new Folder{madeLargeUserbaseFolder()};
      if (large_->folder.empty()) {
        own_ = new TempDir;
        large_->folder = own_->path();
        writeMadeUpUserbase(large_->file("users.qlm"), kLargeUserbaseSeed, kLargeUserbaseCount);
        FaultChild whole(kProgram, {.arguments = {"users.qlm", "full.dat"},
                                    .input = kDefaults,
                                    .workingDirectory = large_->path()});
        const FaultRun run = whole.finish(300000);
        EXPECT_TRUE(run.exited && run.exitCode == 0) << run.describe();
      }
    }
    return *large_;
  }

  static const std::string& largeFull() {
    if (largeFull_ == nullptr) {
      largeFull_ = new std::string(readFile(large().file("full.dat")));
      EXPECT_EQ(largeFull_->size(), kLargeUserbaseCount * kTargetBytes);
    }
    return *largeFull_;
  }

  static void TearDownTestSuite() {
    delete large_;
    large_ = nullptr;
    delete own_;
    own_ = nullptr;
    delete largeFull_;
    largeFull_ = nullptr;
  }

 private:
  static Folder* large_;
  static TempDir* own_;
  static std::string* largeFull_;
};
FaultRunsTest::Folder* FaultRunsTest::large_ = nullptr;
TempDir* FaultRunsTest::own_ = nullptr;
std::string* FaultRunsTest::largeFull_ = nullptr;

TEST_F(FaultRunsTest, AFullDiskKeepsExactlyTheWholeRecordsThatFit) {
  SmallUserbase userbase;
  // The file size limit lets k whole records through and then `extra` bytes of the next.
  static const struct {
    const char* label;
    std::size_t records;
    std::size_t extra;
    bool ignoreFileSizeSignal;
  } cases[] = {
      // Every way a disk fills up, in process (tests/inprocess/target_file_test.cpp); here the
      // real limit of the system, with the signal ignored as by the program or as by a shell.
      {"three records and half of the next", 3, 500, true},
      {"three records and half, SIGXFSZ at its default", 3, 500, false},
  };
  std::vector<FaultRunOptions> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    runs.push_back({.arguments = {"users.qlm", "limited" + std::to_string(i) + ".dat"},
                    .input = kDefaults,
                    .workingDirectory = userbase.dir.path(),
                    .fileSizeLimit =
                        static_cast<std::int64_t>(cases[i].records * kTargetBytes + cases[i].extra),
                    .ignoreFileSizeSignal = cases[i].ignoreFileSizeSignal});
  }
  const std::vector<FaultRun> results = runConcurrently(kProgram, runs, 7);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const FaultRun& run = results[i];
    EXPECT_TRUE(run.exited) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.exitCode, 101) << c.label << "\n" << run.describe();
    EXPECT_TRUE(reportsRunTimeError(run.output, 101)) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.output.find("succesfully"), std::string::npos) << c.label;
    const std::string target = readFile(userbase.dir.file("limited" + std::to_string(i) + ".dat"));
    EXPECT_EQ(target.size(), c.records * kTargetBytes) << c.label;
    EXPECT_EQ(checkWholeRecords(target, userbase.full), "") << c.label;
  }
}

// SIGKILL cannot be caught, so nothing of the program runs after it. The kernel copies a
// buffered write() into the file a page at a time and gives up between two pages once a fatal
// signal is pending: a record that straddles a 4096-byte page boundary of USERS.DAT (one in
// four or five does) can be left cut at that boundary, and nothing can cut it off again. That
// cut is the only piece allowed; every byte on disk must be the full conversion's.
TEST_F(FaultRunsTest, AKillInTheMiddleLeavesOnlyCorrectRecords) {
  constexpr std::size_t kPageBytes = 4096;
  const std::string& full = largeFull();
  // The kill comes once the target holds at least this much.
  static const struct {
    const char* label;
    std::int64_t bytes;
  } cases[] = {
      {"after the first record", 1},
      {"a few hundred records in", 300 * 1000},
      {"ten thousand records in", 10000 * 1000},
  };
  for (const auto& c : cases) {
    const std::string target = large().file("killed.dat");
    ::unlink(target.c_str());  // a new target each time: no overwrite question
    FaultChild child(kProgram, {.arguments = {"users.qlm", "killed.dat"},
                                .input = kDefaults,
                                .workingDirectory = large().path()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fileSize(target) < c.bytes && std::chrono::steady_clock::now() < deadline) {
      child.pump(1);
    }
    child.signal(SIGKILL);
    const FaultRun run = child.finish();
    // Killed, not ended by itself: the run was still converting.
    ASSERT_FALSE(run.exited) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.signal, SIGKILL) << c.label;
    const std::string left = readFile(target);
    EXPECT_GE(static_cast<std::int64_t>(left.size()), c.bytes) << c.label;
    EXPECT_LT(left.size(), full.size()) << c.label;
    const bool wholeRecords = left.size() % kTargetBytes == 0;
    EXPECT_TRUE(wholeRecords || left.size() % kPageBytes == 0)
        << c.label << ": a piece of a record that ends inside a page: " << left.size() << " bytes";
    EXPECT_EQ(checkPrefix(left, full), "") << c.label;
  }
}

TEST_F(FaultRunsTest, CtrlCInTheMiddleStopsWithWholeRecordsAndTheTerminalRestored) {
  const std::string& full = largeFull();
  const std::string target = large().file("broken.dat");
  PtySession session(
      kProgram, {.arguments = {"users.qlm", "broken.dat"}, .workingDirectory = large().path()});
  ASSERT_TRUE(session.waitForText(kQuestion1)) << session.screen();
  session.send(kDefaults);
  ASSERT_TRUE(session.waitForText("converting :")) << session.screen();
  // Well inside the run; the screen is read meanwhile, so the names never hold it up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fileSize(target) < 1000 * 1000 && std::chrono::steady_clock::now() < deadline) {
    session.pump(1);
  }
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(30000), 255) << session.screen();
  // "^C" follows the last name written, on the progress row, and ends it.
  const std::string progress = session.row(7);
  const std::string start = kMark + " converting :";
  ASSERT_EQ(progress.substr(0, start.size()), start) << session.screen();
  const std::size_t mark = progress.find("^C");
  ASSERT_NE(mark, std::string::npos) << session.screen();
  EXPECT_GT(mark, start.size()) << session.screen();
  EXPECT_EQ(session.cursor(), std::make_pair(8, 1)) << session.screen();
  EXPECT_EQ(session.screen().find("succesfully"), std::string::npos) << session.screen();
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
  const std::string left = readFile(target);
  EXPECT_GE(left.size(), 1000 * kTargetBytes);
  EXPECT_LT(left.size(), full.size());
  EXPECT_EQ(checkWholeRecords(left, full), "");
}

// Where a run waits for a key, and the keys that lead there; `existing` tells whether the target
// exists before the run (the overwrite question is asked only then, and answered yes).
struct WaitPoint {
  const char* label;
  bool existing;
  std::vector<std::pair<std::string, std::string>> steps;  // prompt, then keys
  std::string waitsAt;
  std::string takenKey;  // a key this point would take, typed right after a Ctrl-C
};

std::vector<WaitPoint> waitPoints() {
  std::vector<WaitPoint> points = {{"overwrite question", true, {}, "Overwrite [Y/n] :", "y"}};
  for (const bool existing : {true, false}) {
    std::vector<std::pair<std::string, std::string>> before;
    if (existing) before.push_back({"Overwrite [Y/n] :", "y"});
    auto after = [&](std::vector<std::pair<std::string, std::string>> more) {
      auto steps = before;
      steps.insert(steps.end(), more.begin(), more.end());
      return steps;
    };
    points.push_back({"question 1", existing, after({}), kQuestion1, "n"});
    points.push_back({"name editor", existing, after({{kQuestion1, "n"}}),
                      "Enter default ACP name [NOR]:", "a"});
    points.push_back({"name editor, two letters typed", existing,
                      after({{kQuestion1, "n"}, {"[NOR]:", "ab"}}), "[NOR]:AB", "\r"});
    points.push_back(
        {"question 2", existing, after({{kQuestion1, "\r"}}), "EALL messages [NO]:", "y"});
    points.push_back({"start prompt", existing, after({{kQuestion1, "\r\r"}}), kStartPrompt, " "});
  }
  return points;
}

TEST_F(FaultRunsTest, AnInterruptionAtAQuestionRestoresTheTerminalAndChangesNoFile) {
  // Ctrl-C is typed with a key the question would take in the same write: the break comes
  // first. The signals end the run with their own action, the settings put back first.
  static const struct {
    const char* label;
    int number;  // 0: Ctrl-C typed
  } ways[] = {{"Ctrl-C", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};
  for (const WaitPoint& point : waitPoints()) {
    for (const auto& way : ways) {
      const std::string label = std::string(way.label) + " at the " + point.label +
                                (point.existing ? ", target existed" : ", no target before");
      TempDir dir;
      writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/9, /*count=*/2));
      if (point.existing) writeOldFile(dir.file("USERS.DAT"), "keep");
      const FileState before = fileState(dir.file("USERS.DAT"));
      PtySession session(kProgram,
                         {.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
      for (const auto& [prompt, keys] : point.steps) {
        ASSERT_TRUE(session.waitForText(prompt)) << label << "\n" << session.screen();
        session.send(keys);
      }
      ASSERT_TRUE(session.waitForText(point.waitsAt)) << label << "\n" << session.screen();
      session.pump(50);  // the run is now waiting for the key
      if (way.number == 0) {
        session.send("\x03" + point.takenKey);
        EXPECT_EQ(session.waitForExit(), 255) << label << "\n" << session.screen();
        // "^C" right after the prompt: the key after the break was never taken.
        EXPECT_NE(session.screen().find(point.waitsAt + "^C"), std::string::npos)
            << label << "\n"
            << session.screen();
      } else {
        session.signal(way.number);
        EXPECT_EQ(session.waitForExit(), 128 + way.number) << label << "\n" << session.screen();
      }
      EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow())) << label;
      EXPECT_EQ(fileState(dir.file("USERS.DAT")), before) << label;
    }
  }
}

TEST_F(FaultRunsTest, AClosedOrBrokenOutputStopsCleanlyAndTouchesNothing) {
  static const struct {
    const char* label;
    OutputKind output;
    bool terminalInput;
    int code;
  } cases[] = {
      {"standard output closed", OutputKind::closed, false, 6},
      {"standard output closed, keys from a terminal", OutputKind::closed, true, 6},
      {"a pipe without a reader", OutputKind::readerGone, false, 160},
      {"a pipe without a reader, keys from a terminal", OutputKind::readerGone, true, 160},
  };
  for (const auto& c : cases) {
    SmallUserbase userbase;
    writeFile(userbase.dir.file("USERS.DAT"), "keep");
    FaultChild child(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                                .input = c.terminalInput ? "" : "y" + kDefaults,
                                .workingDirectory = userbase.dir.path(),
                                .output = c.output,
                                .terminalInput = c.terminalInput});
    const FaultRun run = child.finish(20000);
    EXPECT_TRUE(run.exited) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.exitCode, c.code) << c.label << "\n" << run.describe();
    EXPECT_EQ(readFile(userbase.dir.file("USERS.DAT")), "keep") << c.label;
    if (c.terminalInput) {
      EXPECT_TRUE(sameSettings(run.settingsBefore, run.settingsAfter)) << c.label;
    }
  }
}

TEST_F(FaultRunsTest, AReaderGoingAwayDuringTheConversionLeavesWholeRecords) {
  const std::string& full = largeFull();
  static const struct {
    const char* label;
    bool terminalInput;
  } cases[] = {
      {"keys from a pipe", false},
      {"keys from a terminal", true},
  };
  for (const auto& c : cases) {
    const std::string target = large().file("unread.dat");
    ::unlink(target.c_str());
    FaultChild child(kProgram, {.arguments = {"users.qlm", "unread.dat"},
                                .input = c.terminalInput ? "" : kDefaults,
                                .workingDirectory = large().path(),
                                .terminalInput = c.terminalInput});
    if (c.terminalInput) {
      ASSERT_TRUE(child.waitForOutput(kQuestion1)) << c.label << "\n" << child.finish().describe();
      child.sendKeys(kDefaults);
    }
    ASSERT_TRUE(child.waitForOutput(kStartPrompt)) << c.label << "\n" << child.finish().describe();
    child.closeOutput();
    const FaultRun run = child.finish();
    EXPECT_TRUE(run.exited) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.exitCode, 160) << c.label << "\n" << run.describe();
    EXPECT_EQ(checkWholeRecords(readFile(target), full), "") << c.label;
    if (c.terminalInput) {
      EXPECT_TRUE(sameSettings(run.settingsBefore, run.settingsAfter)) << c.label;
    }
  }
}

TEST_F(FaultRunsTest, ConvertingNothingLeavesTheTargetAsItWas) {
  // Esc, or the end of the keys (which counts as Esc), at every step; with the target there
  // before (answered yes, so only an existing file is at stake) and not.
  static const struct {
    const char* label;
    std::string keys;  // after the overwrite answer, when there is a question
  } steps[] = {
      {"question 1", ""},   {"name editor", "n"},     {"name editor after a letter", "na"},
      {"question 2", "\r"}, {"start prompt", "\r\r"},
  };
  for (const bool existing : {true, false}) {
    // Label, keys, and the last line: quitting at the overwrite question is no abort.
    std::vector<std::tuple<std::string, std::string, std::string>> cases;
    if (existing) {
      cases.push_back({"the end at the overwrite question", "", " an error occurred\n"});
      cases.push_back({"an ignored key, then the end", "j", " an error occurred\n"});
      cases.push_back({"Esc at the overwrite question", "\x1b", " an error occurred\n"});
    }
    for (const auto& step : steps) {
      const std::string answer = existing ? "y" : "";
      cases.push_back(
          {std::string("the end at the ") + step.label, answer + step.keys, " aborted\n"});
      cases.push_back(
          {std::string("Esc at the ") + step.label, answer + step.keys + "\x1b", " aborted\n"});
    }
    for (const auto& [what, keys, lastLine] : cases) {
      const std::string label = what + (existing ? ", target existed" : ", no target before");
      TempDir dir;
      writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/2, /*count=*/3));
      if (existing) writeOldFile(dir.file("USERS.DAT"), "keep");
      const FileState before = fileState(dir.file("USERS.DAT"));
      const PipedRun run = runPiped(
          kProgram,
          {.arguments = {"users.qlm", "USERS.DAT"}, .input = keys, .workingDirectory = dir.path()});
      EXPECT_EQ(run.status, 1) << label << "\n" << run.output;
      EXPECT_TRUE(run.output.ends_with(kMark + lastLine)) << label << "\n" << run.output;
      EXPECT_EQ(fileState(dir.file("USERS.DAT")), before) << label;
    }
  }
}

TEST_F(FaultRunsTest, AConsoleFailureBeforeTheStartChangesNoFile) {
  // The reader of the output goes away while the start prompt waits: the key is read, the
  // line end after it fails, and the run stops before anything is converted.
  for (const bool existing : {true, false}) {
    const std::string label = existing ? "target existed" : "no target before";
    SmallUserbase userbase;
    if (existing) writeOldFile(userbase.dir.file("USERS.DAT"), "keep");
    const FileState before = fileState(userbase.dir.file("USERS.DAT"));
    FaultChild child(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                                .workingDirectory = userbase.dir.path(),
                                .terminalInput = true});
    if (existing) {
      ASSERT_TRUE(child.waitForOutput("Overwrite [Y/n] :")) << label;
      child.sendKeys("y");
    }
    ASSERT_TRUE(child.waitForOutput(kQuestion1)) << label << "\n" << child.finish().describe();
    child.sendKeys("\r\r");
    ASSERT_TRUE(child.waitForOutput(kStartPrompt)) << label << "\n" << child.finish().describe();
    child.closeOutput();
    child.sendKeys(" ");
    const FaultRun run = child.finish();
    EXPECT_TRUE(run.exited) << label << "\n" << run.describe();
    EXPECT_EQ(run.exitCode, 160) << label << "\n" << run.describe();
    EXPECT_TRUE(sameSettings(run.settingsBefore, run.settingsAfter)) << label;
    EXPECT_EQ(fileState(userbase.dir.file("USERS.DAT")), before) << label;
  }
}

TEST_F(FaultRunsTest, OnceStartedTheTargetIsTheNewFileEvenWithNoRecords) {
  for (const bool existing : {true, false}) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), "");
    if (existing) writeOldFile(dir.file("USERS.DAT"), "keep");
    const PipedRun run = runPiped(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                                             .input = (existing ? "y" : "") + kDefaults,
                                             .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << run.output;
    const FileState after = fileState(dir.file("USERS.DAT"));
    EXPECT_TRUE(after.exists) << existing;
    EXPECT_EQ(after.bytes, "") << existing;
  }
}

}  // namespace
