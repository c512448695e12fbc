// A folder as the target, on real files: the file USERS.DAT in it (or the one file of that name
// in another case) is the target, whichever way the folder is named; a name that ends in a
// separator and is no folder is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;

std::string summary() {
  return kMark + " converting :Bob\n" + kMark + " succesfully converted :  2 users\n";
}

PipedRun convert(const TempDir& dir, const std::string& target, const std::string& keys) {
  return runPiped(
      kProgram,
      {.arguments = {"users.qlm", target}, .input = keys, .workingDirectory = dir.path()});
}

TEST(FolderTargetRunTest, AFolderMeansTheFileOfTheTargetsNameInIt) {
  // clang-format off
  static const struct {
    const char* label;
    std::string target;   // as typed
    std::string present;  // a file in out/ before the run, holding "old"; empty: none
    std::string shown;    // between the head and the dialogue
    std::string written;  // below the test folder
  } cases[] = {
      {"a folder", "out", "", "", "out/USERS.DAT"},
      {"a folder named with a separator", "out/", "", "", "out/USERS.DAT"},
      {"a folder named with two", "out//", "", "", "out//USERS.DAT"},
      {"the working folder", ".", "", "", "USERS.DAT"},
      {"a link to a folder", "link", "", "", "out/USERS.DAT"},
      {"a folder with USERS.DAT", "out", "USERS.DAT",
       kMark + " found :OUT/USERS.DAT    Overwrite [Y/n] :YES\n", "out/USERS.DAT"},
      {"a folder with only users.dat", "out/", "users.dat",
       kMark + " found :OUT/USERS.DAT    Overwrite [Y/n] :YES\n", "out/users.dat"},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann") + sourceRecord("Bob"));
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("out", dir.file("link").c_str()), 0);
    if (!c.present.empty()) writeFile(dir.file("out/" + c.present), "old");
    const PipedRun run = convert(dir, c.target, (c.present.empty() ? "" : "y") + kDefaultKeys);
    EXPECT_EQ(run.status, 0) << c.label << "\n" << run.output;
    EXPECT_EQ(run.output, kHead + c.shown + kDialogue + summary()) << c.label;
    EXPECT_EQ(readFile(dir.file(c.written)).size(), 2 * kTargetBytes) << c.label;
    // The folder holds the target and nothing else: no USERS.DAT beside a users.dat, no new file
    // left over.
    const std::string other = c.present == "users.dat" ? "out/USERS.DAT" : "out/users.dat";
    EXPECT_FALSE(pathExists(dir.file(other))) << c.label;
    EXPECT_FALSE(pathExists(dir.file(c.written + ".qlmtovel-new"))) << c.label;
  }
}

TEST(FolderTargetRunTest, ANameEndingInASeparatorThatIsNoFolderIsRefused) {
  // clang-format off
  static const struct {
    const char* label;
    std::string target;
    std::string reason;
  } cases[] = {
      {"a file", "old.dat/", "  names a folder, but is a file\n"},
      {"nothing", "missing/", "  path not found (3)\n"},
      {"a link to a file", "filelink/", "  names a folder, but is a file\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
    writeOldFile(dir.file("old.dat"), "old");
    ASSERT_EQ(::symlink("old.dat", dir.file("filelink").c_str()), 0);
    const FileState before = fileState(dir.file("old.dat"));
    const PipedRun run = convert(dir, c.target, "y" + kDefaultKeys);
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_EQ(run.output,
              kHead + kMark + " unable to create :" + c.target + "\n" + c.reason + kError)
        << c.label;
    EXPECT_EQ(fileState(dir.file("old.dat")), before) << c.label;
    EXPECT_FALSE(pathExists(dir.file("missing"))) << c.label;
  }
}

}  // namespace
