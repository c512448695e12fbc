// --help, -h, --version and -V: answered at once with exit status 0 when that word is the only
// argument, the terminal asked nothing; with other words, and for an option after the paths,
// a fault. The version is the build's, and the banner's.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kVersion = QLM_VERSION;  // the project's version in CMakeLists.txt

TEST(CommandLineInfoRunTest, HelpGivesTheSynopsisEveryOptionAndTheExitStatus) {
  for (const char* word : {"--help", "-h"}) {
    TempDir dir;
    PipedRun run = runPiped(kProgram, {.arguments = {word}, .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_EQ(run.errors, "") << word;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
              "Usage: qlmtovel [OPTIONS] USERBASE USERS.DAT")
        << word;
    for (const char* named :
         {"\n       qlmtovel --list [--csv | --json] [OPTIONS] USERBASE\n", "--acp-from-level",
          "--acp=NAME", "--eall", "--no-eall", "--overwrite", "--keep", "--batch",
          "--acp-map=RULES", "--acp-map=@FILE", "--list", "--csv", "--json", "  -- ", "-h, --help",
          "-V, --version", "Exit status: 0", "\n2 a faulty", " 255 Ctrl-C"}) {
      EXPECT_NE(run.output.find(named), std::string::npos) << word << ": " << named;
    }
    // The build tree's page, beside the program the build made.
    EXPECT_EQ(
        run.output.substr(run.output.rfind('\n', run.output.size() - 2)),
        "\nThe manual: man -l " + kProgram.substr(0, kProgram.rfind('/')) + "/doc/qlmtovel.1\n")
        << word;
    // The console wraps at its 80 columns; no line may reach them, but for the path of the
    // build tree's manual, which is as long as the checkout's. ASCII only, so that it reads
    // the same in every character set.
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("The manual: man -l /")) {
        EXPECT_LT(line.size(), 80u) << word << ": " << line;
      }
      for (unsigned char c : line) EXPECT_LT(c, 0x80) << word << ": " << line;
    }
    EXPECT_FALSE(pathExists(dir.file(word))) << word;
  }
}

// The program finds where its file stands from the system, whatever the name it was started
// by: a copy of it in a bin/ beside share/man/ where man looks (a folder of PATH), or beside
// qlmtovel.html, names that manual.
TEST(CommandLineInfoRunTest, HelpNamesTheManualBesideACopyOfTheProgram) {
  TempDir dir;
  const std::string program = readFile(kProgram);
  for (const char* folder : {"bin", "share", "share/man", "share/man/man1", "zip"}) {
    ASSERT_EQ(::mkdir(dir.file(folder).c_str(), 0755), 0) << folder;
  }
  for (const char* copy : {"bin/qlmtovel", "zip/qlmtovel"}) {
    writeFile(dir.file(copy), program);
    ASSERT_EQ(::chmod(dir.file(copy).c_str(), 0755), 0) << copy;
  }
  writeFile(dir.file("share/man/man1/qlmtovel.1.gz"), "page");
  writeFile(dir.file("zip/qlmtovel.html"), "page");
  const std::string searchPath = dir.file("bin") + ":/usr/bin:/bin";
  static const struct {
    const char* program;
    bool onSearchPath;
    std::string pointer;
  } cases[] = {
      {"bin/qlmtovel", true, "man qlmtovel"},
      {"bin/qlmtovel", false, "man -l " + dir.file("share/man/man1/qlmtovel.1.gz")},
      {"zip/qlmtovel", false, "qlmtovel.html, beside the program"},
  };
  for (const auto& c : cases) {
    const PipedRun run = runPiped(
        c.program, {.arguments = {"--help"},
                    .workingDirectory = dir.path(),
                    .environment = {{"PATH", c.onSearchPath ? searchPath : "/usr/bin:/bin"}}});
    EXPECT_EQ(run.status, 0) << c.program;
    EXPECT_TRUE(run.output.ends_with("\nThe manual: " + c.pointer + "\n"))
        << c.program << (c.onSearchPath ? " on PATH" : "") << "\n"
        << run.output.substr(run.output.rfind('\n', run.output.size() - 2));
  }
}

TEST(CommandLineInfoRunTest, VersionIsTheBuildsAndTheBanners) {
  for (const char* word : {"--version", "-V"}) {
    PipedRun run = runPiped(kProgram, {.arguments = {word}});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_EQ(run.output, "qlmtovel " + kVersion + "\n") << word;
    EXPECT_EQ(run.errors, "") << word;
  }
  // The banner is the system's own text, kept as it stands; its version is the build's.
  PipedRun usage = runPiped(kProgram, {});
  const std::string banner = usage.output.substr(0, usage.output.find('\n'));
  EXPECT_EQ(banner.substr(banner.rfind(' ') + 1), "v" + kVersion) << banner;
}

// On a terminal that would answer both questions, --help and --version ask neither: they are
// written at once as plain text, and the terminal is left as it was.
TEST(CommandLineInfoRunTest, HelpAndVersionAskTheTerminalNothing) {
  for (const char* word : {"--help", "--version"}) {
    // Tall enough for the whole help, whose first line then stays on row 1.
    PtySession session(kProgram,
                       {.arguments = {word}, .rows = 60, .backgroundColor = "rgb:ffff/ffff/ffff"});
    EXPECT_EQ(session.waitForExit(), 0) << word;
    EXPECT_EQ(session.answers(), 0) << word;
    EXPECT_EQ(session.backgroundQueries(), 0) << word;
    EXPECT_NE(session.row(1).find("qlmtovel "), std::string::npos) << word;
    EXPECT_EQ(session.foreground(1, 1), -1) << word;  // no colour sequence
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow())) << word;
  }
  // A run that converts asks, so the counts above can tell.
  PtySession usage(kProgram, {.backgroundColor = "rgb:ffff/ffff/ffff"});
  EXPECT_EQ(usage.waitForExit(), 2);
  EXPECT_GT(usage.answers(), 0);
}

}  // namespace
