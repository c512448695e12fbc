// A target that reads as a userbase, and not as a USERS.DAT, is likely the userbase given in
// the wrong place: a line says so before the overwrite question, which stays as it is, and its
// yes is followed by one more question that Enter, N and Esc decline. A batch run, and keys from
// a pipe, decline it unless --any-records answers it. Every other target goes on as before,
// the last run's USERS.DAT of 1781 users (a whole number of userbase records) too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/convert_user.h"
#include "tests/app/files_unchanged.h"
#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

// What a conversion with Enter at both questions makes of `userbase`.
std::string defaultConversion(const std::string& userbase) {
  ConversionOptions options{};
  options.useSecLevelAsAcp = true;
  SourceUser source{};
  TargetUser target{};
  std::string converted;
  for (std::size_t at = 0; at + kSourceBytes <= userbase.size(); at += kSourceBytes) {
    std::memcpy(source.bytes.data(), userbase.data() + at, kSourceBytes);
    convertUser(source, options, target);
    converted.append(reinterpret_cast<const char*>(target.bytes.data()), target.bytes.size());
  }
  return converted;
}

struct Target {
  const char* label;
  std::string bytes;
  bool readsAsUserbase;
};

std::vector<Target> targets() {
  const std::string userbase = madeUpUserbase(/*seed=*/8, /*count=*/3);
  std::string text;
  while (text.size() < 2 * kSourceBytes) text += "Notes, not users. ";
  return {
      {"a userbase", userbase, true},
      {"a userbase of one user", madeUpUserbase(9, 1), true},
      {"the last run's USERS.DAT of 1781 users", defaultConversion(madeUpUserbase(10, 1781)),
       false},
      {"a USERS.DAT of 3 users", defaultConversion(userbase), false},
      {"text of whole userbase records", text.substr(0, 2 * kSourceBytes), false},
      {"a userbase and a byte", userbase + "x", false},
      {"an empty file", "", false},
  };
}

// The keys: for the overwrite question, for the second question (only where it is asked), and
// whether the target is replaced in the end.
struct Mode {
  const char* label;
  std::vector<std::string> options;
  bool terminal;
  bool piped;
  std::string overwriteKeys;
  std::string replaceKeys;
  bool overwrite;  // the overwrite question's answer
  bool replace;    // the second question's answer
};

// clang-format off
const Mode kModes[] = {
    {"y, y at a terminal", {}, true, false, "y", "y", true, true},
    {"Enter, y at a terminal", {}, true, false, "\r", "y", true, true},
    {"y, Enter at a terminal", {}, true, false, "y", "\r", true, false},
    {"y, n at a terminal", {}, true, false, "y", "n", true, false},
    {"y, Esc at a terminal", {}, true, false, "y", "\x1b", true, false},
    // Neither J, Q, Space nor an extended key whose scan code is 'Y' (Shift-F6) is an answer.
    {"y, other keys, then Y at a terminal", {}, true, false, "y", std::string("jq \0YY", 6), true,
     true},
    {"n at a terminal", {}, true, false, "n", "", false, false},
    {"y with --any-records at a terminal", {"--any-records"}, true, false, "y", "", true, true},
    {"--batch --overwrite", {"--batch", "--overwrite"}, false, false, "", "", true, false},
    {"--batch --overwrite --any-records", {"--batch", "--overwrite", "--any-records"}, false,
     false, "", "", true, true},
    {"y, y from a pipe", {}, false, true, "y", "y", true, false},
    {"y from a pipe, --any-records", {"--any-records"}, false, true, "y", "", true, true},
};
// clang-format on

bool batch(const Mode& mode) {
  for (const std::string& option : mode.options) {
    if (option == "--batch") return true;
  }
  return false;
}

TEST(UserbaseTargetTest, EachTargetAtATerminalInBatchAndFromAPipe) {
  const std::string source = madeUpUserbase(/*seed=*/5, /*count=*/4);
  for (const Target& target : targets()) {
    for (const Mode& mode : kModes) {
      const std::string label = std::string(target.label) + ", " + mode.label;
      MemoryFileSystem fs;
      fs.put("users.qlm", source);
      fs.put("USERS.DAT", target.bytes);
      const MemoryFileSystem before = fs;

      std::string keys = mode.overwriteKeys;
      if (target.readsAsUserbase && mode.overwrite) keys += mode.replaceKeys;
      if (!batch(mode)) keys += kDefaultKeys;
      std::vector<std::string> arguments = mode.options;
      arguments.push_back("users.qlm");
      arguments.push_back("USERS.DAT");
      const ProgramRun run = runProgram(fs, arguments, {.keys = keys, .piped = mode.piped},
                                        {.terminal = mode.terminal, .rows = 60});
      std::string screen = run.screen();
      if (!screen.ends_with('\n')) screen += '\n';

      // The question as it always was, after the line where the target reads as a userbase.
      const std::string question =
          kMark + " found :USERS.DAT    Overwrite [Y/n] :" + (mode.overwrite ? "YES" : "NO") + "\n";
      const std::string line = kMark + " it reads as a userbase, not a USERS.DAT :USERS.DAT\n";
      EXPECT_NE(screen.find(kHead + (target.readsAsUserbase ? line : "") + question),
                std::string::npos)
          << label << "\n"
          << screen;
      const std::string second = "Replace a userbase with USERS.DAT records [y/N]:";
      const bool asked = target.readsAsUserbase && mode.overwrite;
      EXPECT_EQ(screen.find(second) != std::string::npos, asked) << label << "\n" << screen;
      if (asked) {
        EXPECT_NE(screen.find(question + second + (mode.replace ? "YES" : "NO") + "\n"),
                  std::string::npos)
            << label << "\n"
            << screen;
      }
      if (asked && !mode.terminal && !mode.replace) {
        // Only the overwrite question's key was read.
        EXPECT_EQ(run.keysRead, static_cast<int>(mode.overwriteKeys.size()))
            << label << ": a script was asked";
      }

      const bool replaced = mode.overwrite && (!target.readsAsUserbase || mode.replace);
      if (replaced) {
        EXPECT_EQ(run.status, 0) << label << "\n" << screen;
        EXPECT_EQ(fs.bytes("USERS.DAT"), defaultConversion(source)) << label;
        EXPECT_EQ(fs.files.size(), 2u) << label;
        continue;
      }
      EXPECT_EQ(run.status, 1) << label << "\n" << screen;
      // Declined with no key, by a batch run or for a script: the option that says yes.
      std::string end = "NO\n";
      if (asked && !mode.terminal) end += "  USERS.DAT is kept; --any-records replaces it\n";
      if (!mode.overwrite && batch(mode)) end += "  USERS.DAT is kept; --overwrite replaces it\n";
      EXPECT_TRUE(screen.ends_with(end + kMark + " an error occurred\n")) << label << "\n"
                                                                          << screen;
      // Every file the very one it was, and no other made.
      EXPECT_TRUE(filesUnchanged(before, fs)) << label;
    }
  }
}

}  // namespace
