// A folder as the target means the file USERS.DAT in it, as `cp FILE DIR` means DIR/FILE: the
// question, the paths shown and the file written are those of that file; where the folder holds
// only one file of that name in another case, that file is the one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/screen_text.h"
#include "tests/support/user_records.h"

namespace {

const std::string kSource = sourceRecord("Ann", 12) + sourceRecord("Bob", 7);

std::string summary() {
  return kMark + " converting :Bob\n" + kMark + " succesfully converted :  2 users\n";
}

TEST(FolderTargetTest, TheFileOfTheTargetsNameInTheFolderIsTheTarget) {
  // clang-format off
  static const struct {
    const char* label;
    std::vector<std::string> inFolder;  // files in out/ before the run, each holding "old"
    std::string keys;
    std::string shown;    // between the head and the dialogue
    std::string written;  // the file that gets the records; empty: none
  } cases[] = {
      {"an empty folder", {}, kDefaultKeys, "", "out/USERS.DAT"},
      {"USERS.DAT in it", {"USERS.DAT"}, "y" + kDefaultKeys,
       kMark + " found :OUT/USERS.DAT    Overwrite [Y/n] :YES\n", "out/USERS.DAT"},
      {"only users.dat in it", {"users.dat", "users.qlm"}, "y" + kDefaultKeys,
       kMark + " found :OUT/USERS.DAT    Overwrite [Y/n] :YES\n", "out/users.dat"},
      {"USERS.DAT and users.dat in it", {"users.dat", "USERS.DAT"}, "y" + kDefaultKeys,
       kMark + " found :OUT/USERS.DAT    Overwrite [Y/n] :YES\n", "out/USERS.DAT"},
      // Two of that name in other cases: neither is meant.
      {"users.dat and Users.Dat in it", {"users.dat", "Users.Dat"}, kDefaultKeys, "",
       "out/USERS.DAT"},
      {"a name that only begins so", {"USERS.DAT.old", "users.da"}, kDefaultKeys, "",
       "out/USERS.DAT"},
      {"users.dat declined", {"users.dat"}, "n", kMark + " found :OUT/USERS.DAT    Overwrite [Y/n] :NO\n", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    MemoryFileSystem files;
    files.put("users.qlm", kSource);
    files.put("out", "", /*regular=*/false);
    for (const std::string& name : c.inFolder) files.put("out/" + name, "old");
    const MemoryFileSystem before = files;
    const ProgramRun run =
        runProgram(files, {"users.qlm", "out"}, {.keys = c.keys}, {.terminal = false});
    if (c.written.empty()) {
      EXPECT_EQ(run.status, 1) << c.label;
      EXPECT_EQ(run.screen(), kHead + c.shown + kError) << c.label;
    } else {
      EXPECT_EQ(run.status, 0) << c.label;
      EXPECT_EQ(run.screen(), kHead + c.shown + kDialogue + summary()) << c.label;
      ASSERT_TRUE(files.exists(c.written)) << c.label;
      EXPECT_EQ(files.bytes(c.written).size(), 2 * kTargetBytes) << c.label;
      EXPECT_EQ(files.bytes(c.written).substr(1, 3), "Ann") << c.label;
    }
    // Every other file as it was; only the one written is new or changed.
    const bool made = !c.written.empty() && !before.exists(c.written);
    EXPECT_EQ(files.files.size(), before.files.size() + (made ? 1 : 0)) << c.label;
    for (const auto& [path, was] : before.files) {
      if (path == c.written) continue;
      ASSERT_TRUE(files.exists(path)) << c.label << ": " << path;
      EXPECT_EQ(files.files.at(path).modified, was.modified) << c.label << ": " << path;
    }
  }
}

}  // namespace
