// The opening of the two userbases, in process: every way the source or the target cannot be
// had, what each shows, and that neither file is touched; and the console failing at any byte,
// which leaves the target as it was unless the conversion had started.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/app/files_unchanged.h"
#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

const ConsoleSetup kPlain = {.terminal = false};

TEST(OpeningTest, EachFailureShowsItsLineAndTouchesNoFile) {
  // clang-format off
  static const struct {
    const char* label;
    std::string source;
    std::string target;
    std::string keys;
    std::string shown;  // after the head, before the error line
  } cases[] = {
      {"no source", "missing.qlm", "USERS.DAT", "", kMark + " unable to open :MISSING.QLM\n  file not found (2)\n"},
      {"a folder as the source", "folder", "USERS.DAT", "",
       kMark + " unable to open :FOLDER\n  is a folder, not a file (5)\n"},
      {"an unreadable source", "secret.qlm", "USERS.DAT", "",
       kMark + " unable to open :SECRET.QLM\n  access denied (5)\n"},
      {"letters above 0x7F are shown as typed, not upper-cased", "b\xc3\xa9r.qlm", "USERS.DAT",
       "", kMark + " unable to open :B\xc3\xa9R.QLM\n  file not found (2)\n"},
      {"a target in a missing folder", "users.qlm", "no/such/USERS.DAT", "",
       kMark + " unable to create :no/such/USERS.DAT\n  path not found (3)\n"},
      {"a file named as a folder", "users.qlm", "USERS.DAT/", "",
       kMark + " unable to create :USERS.DAT/\n  names a folder, but is a file\n"},
      {"a missing folder", "users.qlm", "nothing/", "",
       kMark + " unable to create :nothing/\n  path not found (3)\n"},
      {"a folder that holds a folder of the target's name", "users.qlm", "dir", "y",
       kMark + " found :DIR/USERS.DAT    Overwrite [Y/n] :" + kMark + " unable to create :dir/USERS.DAT\n  is a folder, not a file (5)\n"},
      {"a folder holding the userbase as the target's file", "bbs/USERS.DAT", "bbs", "y",
       kMark + " found :BBS/USERS.DAT    Overwrite [Y/n] :" + kMark + " unable to create :bbs/USERS.DAT\n"
           "  is the userbase itself, which the records would overwrite\n"},
      {"a read-only target", "users.qlm", "locked.dat", "y",
       kMark + " found :LOCKED.DAT    Overwrite [Y/n] :" + kMark + " unable to create :locked.dat\n  access denied (5)\n"},
      {"the source as the target", "users.qlm", "users.qlm", "\r",
       kMark + " found :USERS.QLM    Overwrite [Y/n] :" + kMark + " unable to create :users.qlm\n"
           "  is the userbase itself, which the records would overwrite\n"},
      {"the file standard output goes to", "users.qlm", "log", "Y",
       kMark + " found :LOG    Overwrite [Y/n] :" + kMark + " unable to create :log\n"
           "  is the file that standard input, output or error is redirected to\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", sourceRecord("Sysop"));
    files.put("b\xc3\xa9r.QLM", sourceRecord("Sysop"));  // only the upper-cased name is there
    files.put("folder", "", /*regular=*/false);
    files.put("dir", "", /*regular=*/false);
    files.put("dir/USERS.DAT", "", /*regular=*/false);
    files.put("bbs", "", /*regular=*/false);
    files.put("bbs/USERS.DAT", sourceRecord("Sysop"));
    files.put("secret.qlm", sourceRecord("Sysop"));
    files.files["secret.qlm"].unreadable = true;
    files.put("locked.dat", "old");
    files.files["locked.dat"].readOnly = true;
    files.put("log", "");
    files.put("USERS.DAT", "old");
    const MemoryFileSystem before = files;
    const ProgramRun run = runProgram(files, {c.source, c.target}, {.keys = c.keys},
                                      {.terminal = false, .consoleFiles = {"log"}});
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.screen(), kHead + c.shown + kError) << c.label;
    EXPECT_EQ(run.keysRead, static_cast<int>(c.keys.size())) << c.label;
    // Each file the very one it was, unchanged (a new file made beside a refused target and
    // removed again leaves none behind).
    EXPECT_TRUE(filesUnchanged(before, files)) << c.label;
  }
}

// The console's output is lost from byte k on (a pipe whose reader went away): for every k, a
// run-time stop with the output's error, and the target as it was unless the start key had
// been answered and the screen shown up to it; once started, only whole records.
TEST(OpeningTest, TheConsoleFailingAtAnyByteLeavesTheTargetAsItWasUntilTheStart) {
  const std::string source = madeUpUserbase(/*seed=*/7, /*count=*/3);
  const auto convert = [&](std::int64_t outputLimit) {
    MemoryFileSystem files;
    files.put("users.qlm", source);
    files.put("USERS.DAT", "old");
    ProgramRun run =
        runProgram(files, {"users.qlm", "USERS.DAT"}, {.keys = "y" + kDefaultKeys},
                   {.terminal = false, .outputLimit = outputLimit, .outputError = EPIPE});
    return std::make_pair(std::move(run), files);
  };
  const auto [whole, wholeFiles] = convert(-1);
  ASSERT_EQ(whole.status, 0) << whole.sent;
  const std::string full = wholeFiles.bytes("USERS.DAT");
  ASSERT_EQ(full.size(), 3 * kTargetBytes);
  // The screen shown before the records may go: up to the line end after the start key.
  const std::size_t started = whole.sent.find(kStart) + kStart.size() + 1;
  const std::uint64_t oldModified = 2;  // the clock's second tick: users.qlm, then USERS.DAT

  int failures = 0;
  for (std::size_t limit = 0; limit < whole.sent.size() && failures < 10; ++limit) {
    const auto [run, files] = convert(static_cast<std::int64_t>(limit));
    const std::string target = files.bytes("USERS.DAT");
    // Not even written to: its time of change is still the one it was made with.
    const bool kept = target == "old" && files.files.at("USERS.DAT").modified == oldModified;
    const bool wholeRecords =
        target.size() % kTargetBytes == 0 && full.compare(0, target.size(), target) == 0;
    const bool right = run.status == 160 && run.sent == whole.sent.substr(0, limit) &&
                       (limit < started ? kept : wholeRecords);
    if (!right) {
      ++failures;
      ADD_FAILURE() << "output lost from byte " << limit << ": status " << run.status
                    << ", target of " << target.size() << " bytes" << (kept ? " (as it was)" : "")
                    << "\n"
                    << run.sent;
    }
  }
}

}  // namespace
