// A userbase cut at every length from nothing to two records and a byte: the whole records
// before the cut are converted exactly as they would be on their own, and a piece of a record
// after them stops the run at the opening with the disk read error, before anything is asked,
// its size told in whole records and the bytes left over.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "records/source_user.h"
#include "records/target_user.h"
#include "tests/app/program_run.h"
#include "tests/support/user_records.h"

namespace {

// Enter at both questions, then a blank to start.
const KeyScript kDefaults = {.keys = "\r\r "};
const ConsoleSetup kPlain = {.terminal = false};

// The report, its meaning and the size are the whole output after the head: nothing is asked.
std::string readErrorReport(std::size_t whole, std::size_t piece) {
  return "Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"
         "  disk read error: the userbase ends in a piece of a record\r\n"
         "  its size: " +
         std::to_string(whole) + (whole == 1 ? " whole record and " : " whole records and ") +
         std::to_string(piece) + (piece == 1 ? " byte left over" : " bytes left over") + "\r\n$";
}

// The target that a userbase of `source` bytes gives, with the run that made it.
struct Conversion {
  ProgramRun run;
  std::string target;
  bool targetExists;
};

Conversion convert(const std::string& source) {
  MemoryFileSystem files;
  files.put("users.qlm", source);
  ProgramRun run = runProgram(files, {"users.qlm", "USERS.DAT"}, kDefaults, kPlain);
  return {std::move(run), files.bytes("USERS.DAT"), files.exists("USERS.DAT")};
}

TEST(TruncationTest, EveryCutIsReportedAndOnlyAWholeUserbaseMakesATarget) {
  constexpr std::size_t kLongest = 2 * kSourceUserSize + 1;
  const std::string userbase = madeUpUserbase(/*seed=*/11, /*count=*/3);

  // What the whole records give when they are all there is.
  std::vector<std::string> expected;
  for (std::size_t whole = 0; whole <= 2; ++whole) {
    const Conversion reference = convert(userbase.substr(0, whole * kSourceUserSize));
    ASSERT_EQ(reference.run.status, 0) << whole << " whole records:\n" << reference.run.sent;
    expected.push_back(reference.target);
    ASSERT_EQ(expected[whole].size(), whole * kTargetUserSize);
  }
  // Record 0 comes out the same whatever follows it.
  ASSERT_EQ(expected[2].substr(0, kTargetUserSize), expected[1]);

  // Each cut is judged whole and reported with everything about it; ten bad ones are plenty.
  int failures = 0;
  for (std::size_t length = 0; length <= kLongest && failures < 10; ++length) {
    const std::size_t whole = length / kSourceUserSize;
    const std::size_t piece = length % kSourceUserSize;
    const Conversion cut = convert(userbase.substr(0, length));
    const std::string& output = cut.run.sent;
    const bool summaryShown =
        output.find("\u25A0 succesfully converted :  " + std::to_string(whole) + " users\n") !=
        std::string::npos;
    const std::size_t head = output.find("Runtime error");
    const bool stopped =
        cut.run.status == 100 && cut.run.keysRead == 0 && head != std::string::npos &&
        std::regex_match(output.substr(head), std::regex(readErrorReport(whole, piece)));
    const bool ended = piece == 0 ? cut.run.status == 0 && summaryShown : stopped;
    // Byte for byte what the whole records alone give, in a file that is there; after a piece,
    // no USERS.DAT at all: the new file is removed and there was none before.
    const bool recordsRight =
        piece == 0 ? cut.targetExists && cut.target == expected[whole] : !cut.targetExists;
    if (!ended || !recordsRight) {
      ++failures;
      ADD_FAILURE() << "cut at " << length << " bytes: " << whole
                    << " whole records and a piece of " << piece
                    << " bytes: " << (ended ? "" : "wrong end; ")
                    << (recordsRight ? "" : "wrong records; ") << "target holds "
                    << cut.target.size() << " bytes, expected " << expected[whole].size()
                    << ", exit status " << cut.run.status << "\n"
                    << output;
    }
  }
}

}  // namespace
