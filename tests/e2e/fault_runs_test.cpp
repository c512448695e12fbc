// Whole runs that meet a fault: a full disk, a kill or Ctrl-C in the middle of a long
// conversion, a signal while a question waits, an output that is closed or whose reader went
// away, input that ends early, a second converter, a folder that goes away, a name swapped for
// a link to the userbase. Whatever happens, USERS.DAT is the old file, as it was, or the whole
// new one: the records go to a new file beside it, which takes its name only once it is whole,
// and only SIGKILL can leave that file behind. The terminal is left as it was found.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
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

bool reportsRunTimeError(const std::string& output, int code) {
  const std::regex report("Runtime error " + std::to_string(code) +
                          " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n  [^\r\n]+\r\n"
                          "(  [^\r\n]+ (is as it was|was put back as it was)\r\n)?$");
  return std::regex_search(output, report);
}

// Brings a run whose keys come from a terminal to the first question: the overwrite question,
// asked only when the target exists, is answered yes.
::testing::AssertionResult reachFirstQuestion(FaultChild& child, bool targetExists) {
  if (targetExists) {
    if (!child.waitForOutput("Overwrite [Y/n] :")) {
      return ::testing::AssertionFailure() << "no overwrite question";
    }
    child.sendKeys("y");
  }
  if (!child.waitForOutput(kQuestion1)) return ::testing::AssertionFailure() << "no question 1";
  return ::testing::AssertionSuccess();
}

// Six made-up users in a fresh folder.
struct SmallUserbase {
  TempDir dir;

  SmallUserbase() { writeFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/5, /*count=*/6)); }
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

TEST_F(FaultRunsTest, AFullDiskStopsTheRunAndKeepsTheOldTarget) {
  SmallUserbase userbase;
  // The file size limit lets k whole records through and then `extra` bytes of the next.
  static const struct {
    const char* label;
    std::size_t records;
    std::size_t extra;
    bool ignoreFileSizeSignal;
    bool existing;
  } cases[] = {
      // Every way a disk fills up, in process (tests/app/target_file_test.cpp); here the
      // real limit of the system, with the signal ignored as by the program or as by a shell,
      // over an old target and over none.
      {"three records and half of the next", 3, 500, true, true},
      {"three records and half, SIGXFSZ at its default", 3, 500, false, false},
  };
  std::vector<FaultRunOptions> runs;
  std::vector<FileState> before;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "limited" + std::to_string(i) + ".dat";
    if (cases[i].existing) writeOldFile(userbase.dir.file(name), "the old users");
    before.push_back(fileState(userbase.dir.file(name)));
    runs.push_back({.arguments = {"--batch", "--overwrite", "users.qlm", name},
                    .workingDirectory = userbase.dir.path(),
                    .fileSizeLimit =
                        static_cast<std::int64_t>(cases[i].records * kTargetBytes + cases[i].extra),
                    .ignoreFileSizeSignal = cases[i].ignoreFileSizeSignal});
  }
  const std::vector<FaultRun> results = runConcurrently(kProgram, runs, 7);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const FaultRun& run = results[i];
    const std::string name = userbase.dir.file("limited" + std::to_string(i) + ".dat");
    EXPECT_TRUE(run.exited) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.exitCode, 101) << c.label << "\n" << run.describe();
    EXPECT_TRUE(reportsRunTimeError(run.output, 101)) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.output.find("succesfully"), std::string::npos) << c.label;
    EXPECT_EQ(fileState(name), before[i]) << c.label;
    EXPECT_EQ(newFilesBeside(name), std::vector<std::string>{}) << c.label;
  }
}

// SIGKILL cannot be caught, so nothing of the program runs after it: a kill at any moment must
// find USERS.DAT the old file or the whole new one, never a piece, and at most the new file
// beside it, which the next run takes over. The kills fall at random moments over the time a
// whole run takes here, measured first; the outcomes are counted and shown.
TEST_F(FaultRunsTest, AKillAtAnyMomentLeavesTheOldTargetOrTheWholeNewOne) {
  constexpr int kRuns = 100;
  constexpr std::uint64_t kCount = 10000;
  TempDir dir;
  writeMadeUpUserbase(dir.file("users.qlm"), /*seed=*/6, kCount);
  const std::string expected = defaultConversion(readFile(dir.file("users.qlm")));
  const std::vector<std::string> arguments = {"--batch", "--overwrite", "users.qlm", "USERS.DAT"};
  const std::string target = dir.file("USERS.DAT");

  writeOldFile(target, "the old users");
  const auto started = std::chrono::steady_clock::now();
  const FaultRun whole =
      FaultChild(kProgram, {.arguments = arguments, .workingDirectory = dir.path()}).finish();
  const auto runMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - started)
                         .count();
  ASSERT_TRUE(whole.exited && whole.exitCode == 0) << whole.describe();
  ASSERT_TRUE(readFile(target) == expected);

  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> moment(0, static_cast<int>(runMs * 5 / 4) + 1);
  int keptOld = 0;
  int newInPlace = 0;
  int finished = 0;
  int leftovers = 0;
  for (int i = 0; i < kRuns; ++i) {
    writeOldFile(target, "the old users " + std::to_string(i));
    const FileState old = fileState(target);
    const int killAfterMs = moment(random);
    FaultChild child(kProgram, {.arguments = arguments, .workingDirectory = dir.path()});
    child.pump(killAfterMs);
    child.signal(SIGKILL);
    const FaultRun run = child.finish();
    const FileState now = fileState(target);
    const std::string label =
        "run " + std::to_string(i) + ", killed after " + std::to_string(killAfterMs) + " ms";
    if (run.exited) {
      EXPECT_EQ(run.exitCode, 0) << label << "\n" << run.describe();
      ++finished;
    } else {
      EXPECT_EQ(run.signal, SIGKILL) << label;
    }
    if (now == old) {
      EXPECT_FALSE(run.exited) << label << ": a whole run that kept the old file";
      ++keptOld;
    } else {
      EXPECT_TRUE(now.bytes == expected) << label << ": " << now.bytes.size() << " bytes";
      if (!run.exited) ++newInPlace;
    }
    for (const std::string& name : folderNames(dir.path())) {
      EXPECT_TRUE(name == "users.qlm" || name == "USERS.DAT" ||
                  name.rfind(".USERS.DAT.qlmtovel-", 0) == 0)
          << label << ": " << name;
    }
    if (!newFilesBeside(target).empty()) ++leftovers;
  }
  std::cout << "whole run " << runMs << " ms; of " << kRuns << " runs killed at random: " << keptOld
            << " kept the old target, " << newInPlace
            << " were killed after the new one took its name, " << finished
            << " had ended; a new file was left beside the target after " << leftovers << "\n";
  EXPECT_GT(keptOld, 0) << "no kill fell inside a run";
}

TEST_F(FaultRunsTest, CtrlCInTheMiddleKeepsTheOldTargetAndRestoresTheTerminal) {
  const std::string target = large().file("broken.dat");
  writeOldFile(target, "the old users");
  const FileState before = fileState(target);
  PtySession session(
      kProgram, {.arguments = {"users.qlm", "broken.dat"}, .workingDirectory = large().path()});
  ASSERT_TRUE(session.waitForText("Overwrite [Y/n] :")) << session.screen();
  session.send("y");
  ASSERT_TRUE(session.waitForText(kQuestion1)) << session.screen();
  session.send(kDefaults);
  ASSERT_TRUE(session.waitForText("converting :")) << session.screen();
  // Well inside the run; the screen is read meanwhile, so the names never hold it up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (newFileSize(target) < 1000 * 1000 && std::chrono::steady_clock::now() < deadline) {
    session.pump(1);
  }
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(30000), 255) << session.screen();
  // "^C" follows the last name written, on the progress row, and ends it.
  const std::string progress = session.row(8);
  const std::string start = kMark + " converting :";
  ASSERT_EQ(progress.substr(0, start.size()), start) << session.screen();
  const std::size_t mark = progress.find("^C");
  ASSERT_NE(mark, std::string::npos) << session.screen();
  EXPECT_GT(mark, start.size()) << session.screen();
  // Then a line says that the old file is as it was.
  EXPECT_EQ(session.row(9), "  broken.dat is as it was") << session.screen();
  EXPECT_EQ(session.cursor(), std::make_pair(10, 1)) << session.screen();
  EXPECT_EQ(session.screen().find("succesfully"), std::string::npos) << session.screen();
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
  EXPECT_EQ(fileState(target), before);
  EXPECT_EQ(newFilesBeside(target), std::vector<std::string>{});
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
      EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{}) << label;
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
    EXPECT_EQ(newFilesBeside(userbase.dir.file("USERS.DAT")), std::vector<std::string>{})
        << c.label;
    if (c.terminalInput) {
      EXPECT_TRUE(sameSettings(run.settingsBefore, run.settingsAfter)) << c.label;
    }
  }
}

// Written as plain text, the progress row goes out only when it ends, so a reader that goes
// away during the conversion is noticed at the end of it: before the rename the old target is
// kept, after it the whole new one stands. Either way the run ends with 160 and no success.
TEST_F(FaultRunsTest, AReaderGoingAwayDuringTheConversionNeverLeavesAPieceOfTheTarget) {
  const std::string expected = defaultConversion(readFile(large().file("users.qlm")));
  static const struct {
    const char* label;
    bool terminalInput;
  } cases[] = {
      {"keys from a pipe", false},
      {"keys from a terminal", true},
  };
  for (const auto& c : cases) {
    const std::string target = large().file("unread.dat");
    writeOldFile(target, "the old users");
    const FileState before = fileState(target);
    FaultChild child(kProgram, {.arguments = {"users.qlm", "unread.dat"},
                                .input = c.terminalInput ? "" : "y" + kDefaults,
                                .workingDirectory = large().path(),
                                .terminalInput = c.terminalInput});
    if (c.terminalInput) {
      ASSERT_TRUE(reachFirstQuestion(child, true)) << c.label << "\n" << child.finish().describe();
      child.sendKeys(kDefaults);
    }
    // Well inside the run: the console notices at its next batch of names, long before the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (newFileSize(target) < 1000 * 1000 && std::chrono::steady_clock::now() < deadline) {
      child.pump(1);
    }
    child.closeOutput();
    const FaultRun run = child.finish();
    EXPECT_TRUE(run.exited) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.exitCode, 160) << c.label << "\n" << run.describe();
    EXPECT_EQ(run.output.find("succesfully"), std::string::npos) << c.label;
    const FileState after = fileState(target);
    EXPECT_TRUE(after == before || after.bytes == expected)
        << c.label << ": " << after.bytes.size() << " bytes";
    EXPECT_EQ(newFilesBeside(target), std::vector<std::string>{}) << c.label;
    if (c.terminalInput) {
      EXPECT_TRUE(sameSettings(run.settingsBefore, run.settingsAfter)) << c.label;
    }
  }
}

TEST_F(FaultRunsTest, AnEndingSignalWaitsForAFullOutputOnlySoLong) {
  // Standard output a pipe shared with another program, which made it non-blocking and filled
  // it. A SIGTERM inside the run: the new file goes, and the line that says what became of the
  // target waits for room; a reader that comes back soon gets it, one that stays away keeps
  // the process from ending only for a while.
  const std::string expected = largeFull();
  static const struct {
    const char* label;
    bool readerBack;
  } cases[] = {
      {"the reader comes back", true},
      {"the reader stays away", false},
  };
  for (const auto& c : cases) {
    const std::string target = large().file("held.dat");
    writeOldFile(target, "the old users");
    const FileState before = fileState(target);
    FaultChild child(kProgram, {.arguments = {"--batch", "--overwrite", "users.qlm", "held.dat"},
                                .workingDirectory = large().path(),
                                .output = OutputKind::sharedNonBlocking});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (newFileSize(target) <= 0 && !child.endedUnread() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    child.fillOutput();
    child.signal(SIGTERM);
    if (c.readerBack) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } else {
      const auto endBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!child.endedUnread() && std::chrono::steady_clock::now() < endBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_TRUE(child.endedUnread()) << c.label << ": still waiting for room";
    }
    const FaultRun run = child.finish();
    ASSERT_EQ(run.signal, SIGTERM) << c.label << "\n" << run.describe();
    // Stopped before the rename, or after it, at the summary's write.
    const FileState after = fileState(target);
    const bool asItWas = after == before;
    EXPECT_TRUE(asItWas || after.bytes == expected) << c.label;
    if (c.readerBack) {
      EXPECT_TRUE(run.output.ends_with(asItWas ? "  held.dat is as it was\r\n"
                                               : "  held.dat is the whole new file; its folder's "
                                                 "entry may not be on the disk yet\r\n"))
          << c.label << "\n"
          << run.output.substr(run.output.find_last_not_of('.') - 200);
    }
    EXPECT_EQ(newFilesBeside(target), std::vector<std::string>{}) << c.label;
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
      EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{}) << label;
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
    ASSERT_TRUE(reachFirstQuestion(child, existing)) << label << "\n" << child.finish().describe();
    child.sendKeys("\r\r");
    ASSERT_TRUE(child.waitForOutput(kStartPrompt)) << label << "\n" << child.finish().describe();
    child.closeOutput();
    child.sendKeys(" ");
    const FaultRun run = child.finish();
    EXPECT_TRUE(run.exited) << label << "\n" << run.describe();
    EXPECT_EQ(run.exitCode, 160) << label << "\n" << run.describe();
    EXPECT_TRUE(sameSettings(run.settingsBefore, run.settingsAfter)) << label;
    EXPECT_EQ(fileState(userbase.dir.file("USERS.DAT")), before) << label;
    EXPECT_EQ(newFilesBeside(userbase.dir.file("USERS.DAT")), std::vector<std::string>{}) << label;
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

TEST_F(FaultRunsTest, ASecondConverterOnTheSameTargetIsRefused) {
  // Onto an existing target, at once: the first one holds the target's lock. Onto a target that
  // does not exist yet, each writes a new file of its own; the one that ends first takes the
  // name, and the other, whose target appeared meanwhile without being asked about, keeps it.
  for (const bool existing : {true, false}) {
    const std::string label = existing ? "target existed" : "no target before";
    SmallUserbase userbase;
    const std::string expected = defaultConversion(readFile(userbase.dir.file("users.qlm")));
    const std::string target = userbase.dir.file("USERS.DAT");
    if (existing) writeOldFile(target, "the old users");
    FaultChild first(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                                .workingDirectory = userbase.dir.path(),
                                .terminalInput = true});
    ASSERT_TRUE(reachFirstQuestion(first, existing)) << label << "\n" << first.finish().describe();
    // The same target by another spelling, while the first waits at its question.
    FaultChild second(kProgram,
                      {.arguments = {"--batch", "--overwrite", "users.qlm", "./USERS.DAT"},
                       .workingDirectory = userbase.dir.path()});
    const FaultRun other = second.finish(20000);
    if (existing) {
      EXPECT_TRUE(other.exited && other.exitCode == 1) << label << "\n" << other.describe();
      EXPECT_NE(other.output.find(" is being written by another conversion\n"), std::string::npos)
          << label << "\n"
          << other.output;
    } else {
      EXPECT_TRUE(other.exited && other.exitCode == 0) << label << "\n" << other.describe();
    }
    EXPECT_EQ(newFilesBeside(target).size(), 1u) << label << ": the first one's file is kept";
    first.sendKeys(kDefaults);
    const FaultRun run = first.finish();
    if (existing) {
      EXPECT_TRUE(run.exited && run.exitCode == 0) << label << "\n" << run.describe();
    } else {
      EXPECT_TRUE(run.exited && run.exitCode == 80) << label << "\n" << run.describe();
      EXPECT_NE(run.output.find("Runtime error 080 at "), std::string::npos) << label << "\n"
                                                                             << run.output;
      EXPECT_NE(run.output.find("  USERS.DAT appeared during the conversion; it is kept\r\n"),
                std::string::npos)
          << label << "\n"
          << run.output;
    }
    EXPECT_TRUE(readFile(target) == expected) << label;
    EXPECT_EQ(newFilesBeside(target), std::vector<std::string>{}) << label;
    // The lock ends with the first run.
    FaultChild third(kProgram, {.arguments = {"--batch", "--overwrite", "users.qlm", "USERS.DAT"},
                                .workingDirectory = userbase.dir.path()});
    const FaultRun after = third.finish();
    EXPECT_TRUE(after.exited && after.exitCode == 0) << label << "\n" << after.describe();
  }
}

TEST_F(FaultRunsTest, ATargetFolderRemovedDuringTheRunIsAFailedWrite) {
  for (const bool existing : {true, false}) {
    const std::string label = existing ? "target existed" : "no target before";
    SmallUserbase userbase;
    const std::string folder = userbase.dir.file("bbs");
    std::filesystem::create_directory(folder);
    if (existing) writeOldFile(folder + "/USERS.DAT", "the old users");
    FaultChild child(kProgram, {.arguments = {"users.qlm", "bbs/USERS.DAT"},
                                .workingDirectory = userbase.dir.path(),
                                .terminalInput = true});
    ASSERT_TRUE(reachFirstQuestion(child, existing)) << label << "\n" << child.finish().describe();
    std::filesystem::remove_all(folder);
    child.sendKeys(kDefaults);
    const FaultRun run = child.finish();
    EXPECT_TRUE(run.exited && run.exitCode == 3) << label << "\n" << run.describe();
    // 3, path not found: the new file went with its folder. The failed call is the driver's.
    EXPECT_NE(run.output.find("Runtime error 003 at 0001:"), std::string::npos) << label << "\n"
                                                                                << run.describe();
    EXPECT_EQ(run.output.find("succesfully"), std::string::npos) << label;
    EXPECT_FALSE(pathExists(folder)) << label;
  }
}

TEST_F(FaultRunsTest, ANameSwappedForALinkToTheUserbaseNeverReachesIt) {
  // Another process swaps USERS.DAT between a plain file and a symbolic link to the userbase,
  // each in one rename, as fast as it can, while conversions run onto it: whenever the name
  // names the userbase, at the opening or right before the new file takes the name, the run
  // is refused; the userbase itself is never written.
  constexpr int kRuns = 400;
  TempDir dir;
  writeOldFile(dir.file("users.qlm"), madeUpUserbase(/*seed=*/7, /*count=*/3));
  const FileState userbase = fileState(dir.file("users.qlm"));
  writeFile(dir.file("USERS.DAT"), "plain");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string link = dir.file("swap.lnk");
    const std::string plain = dir.file("plain.tmp");
    while (!stop.load()) {
      ::symlink("users.qlm", link.c_str());
      ::rename(link.c_str(), dir.file("USERS.DAT").c_str());
      writeFile(plain, "plain");
      ::rename(plain.c_str(), dir.file("USERS.DAT").c_str());
    }
  });
  int converted = 0;
  int refusedAtOpening = 0;
  int refusedAtRename = 0;
  for (int i = 0; i < kRuns; ++i) {
    const PipedRun run =
        runPiped(kProgram, {.arguments = {"--batch", "--overwrite", "users.qlm", "USERS.DAT"},
                            .workingDirectory = dir.path()});
    if (run.status == 0) ++converted;
    if (run.status == 1) ++refusedAtOpening;
    if (run.status == 5) ++refusedAtRename;
    EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 5)
        << "run " << i << ": " << run.status << "\n"
        << run.output;
    EXPECT_EQ(fileState(dir.file("users.qlm")), userbase) << "run " << i;
  }
  stop.store(true);
  swapper.join();
  EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{});
  std::cout << kRuns << " runs onto a name being swapped: " << converted << " converted, "
            << refusedAtOpening << " refused at the opening, " << refusedAtRename
            << " refused right before the rename\n";
}

}  // namespace
