// A userbase cut at every length from nothing to two records and a byte: whole records alone
// are converted exactly as they would be on their own, and a piece of a record after them
// stops the run with the disk read error, which leaves no USERS.DAT and no new file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fault_runs.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
// Enter at both questions, then a blank to start.
const std::string kDefaults = "\r\r ";

// The report and its meaning end the output, right after the last name shown.
const std::regex kReadErrorReport(
    "Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"
    "  disk read error: the userbase ends in a piece of a record\r\n$");

int parallelRuns() { return static_cast<int>(std::max(4u, std::thread::hardware_concurrency())); }

FaultRunOptions conversionOf(const TempDir& dir, const std::string& source,
                             const std::string& target) {
  return {.arguments = {source, target}, .input = kDefaults, .workingDirectory = dir.path()};
}

TEST(TruncationTest, EveryCutKeepsTheWholeRecordsAndReportsThePiece) {
  TempDir dir;
  constexpr std::size_t kLongest = 2 * kSourceBytes + 1;
  const std::string userbase = madeUpUserbase(/*seed=*/11, /*count=*/3);

  // What the whole records give when they are all there is.
  std::vector<FaultRunOptions> references;
  for (std::size_t whole = 0; whole <= 2; ++whole) {
    const std::string name = "whole" + std::to_string(whole);
    writeFile(dir.file(name + ".qlm"), userbase.substr(0, whole * kSourceBytes));
    references.push_back(conversionOf(dir, name + ".qlm", name + ".dat"));
  }
  std::vector<std::string> expected;
  const std::vector<FaultRun> referenceRuns = runConcurrently(kProgram, references, 3);
  for (std::size_t whole = 0; whole <= 2; ++whole) {
    ASSERT_TRUE(referenceRuns[whole].exited && referenceRuns[whole].exitCode == 0)
        << whole << " whole records: " << referenceRuns[whole].describe();
    expected.push_back(readFile(dir.file("whole" + std::to_string(whole) + ".dat")));
    ASSERT_EQ(expected[whole].size(), whole * kTargetBytes);
  }
  // Record 0 comes out the same whatever follows it.
  ASSERT_EQ(expected[2].substr(0, kTargetBytes), expected[1]);

  std::vector<FaultRunOptions> cuts;
  for (std::size_t length = 0; length <= kLongest; ++length) {
    const std::string name = "cut" + std::to_string(length);
    writeFile(dir.file(name + ".qlm"), userbase.substr(0, length));
    cuts.push_back(conversionOf(dir, name + ".qlm", name + ".dat"));
  }
  const std::vector<FaultRun> runs = runConcurrently(kProgram, cuts, parallelRuns());

  // Each cut is judged whole and reported with everything about it; ten bad ones are plenty.
  int failures = 0;
  for (std::size_t length = 0; length <= kLongest && failures < 10; ++length) {
    const std::size_t whole = length / kSourceBytes;
    const std::size_t piece = length % kSourceBytes;
    const FaultRun& run = runs[length];
    const std::string targetPath = dir.file("cut" + std::to_string(length) + ".dat");
    const std::string target = readFile(targetPath);
    const bool summaryShown =
        run.output.find(kMark + " succesfully converted :  " + std::to_string(whole) +
                        " users\n") != std::string::npos;
    const bool stopped = run.exitCode == 100 && std::regex_search(run.output, kReadErrorReport) &&
                         run.output.find("succesfully") == std::string::npos;
    const bool ended = run.exited && (piece == 0 ? run.exitCode == 0 && summaryShown : stopped);
    // Byte for byte what the whole records alone give; after a stop, nothing at all.
    const bool recordsRight =
        piece == 0 ? target == expected[whole]
                   : !pathExists(targetPath) && !pathExists(targetPath + ".qlmtovel-new");
    if (!ended || !recordsRight) {
      ++failures;
      ADD_FAILURE() << "cut at " << length << " bytes: " << whole
                    << " whole records and a piece of " << piece
                    << " bytes: " << (ended ? "" : "wrong end; ")
                    << (recordsRight ? "" : "wrong records; ") << "target holds " << target.size()
                    << " bytes, expected " << (piece == 0 ? expected[whole].size() : 0) << "\n"
                    << run.describe();
    }
  }
}

}  // namespace
