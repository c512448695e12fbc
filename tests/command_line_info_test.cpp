// --help, -h and --version: answered with exit status 0 when that word is the only argument;
// every other command line runs as before. The version is the build's, and the banner's.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;
const std::string kVersion = QLM_VERSION;  // the project's version in CMakeLists.txt

// Characters, not bytes: the mark and the rule take three bytes each.
std::size_t columns(const std::string& line) {
  std::size_t count = 0;
  for (unsigned char c : line) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(CommandLineInfoTest, HelpShowsTheBannerTheUsageAndWhereTheManualIs) {
  for (const char* word : {"--help", "-h"}) {
    TempDir dir;
    PipedRun run = runPiped(kProgram, {.arguments = {word}, .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << word;
    EXPECT_EQ(run.errors, "") << word;
    EXPECT_EQ(run.output.substr(0, kHead.size() + kUsage.size() + 1), kHead + kUsage + "\n")
        << word;
    EXPECT_NE(run.output.find("USERS.DAT"), std::string::npos) << word << "\n" << run.output;
    EXPECT_NE(run.output.find("\nThe manual: man qlmtovel\n"), std::string::npos) << word << "\n"
                                                                                  << run.output;
    // The console wraps at its 80 columns; no line may reach them.
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LT(columns(line), 80u) << word << ": " << line;
    }
    EXPECT_FALSE(pathExists(dir.file(word))) << word;
  }
}

TEST(CommandLineInfoTest, VersionIsTheBuildsAndTheBanners) {
  PipedRun run = runPiped(kProgram, {.arguments = {"--version"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "qlmtovel " + kVersion + "\n");
  EXPECT_EQ(run.errors, "");
  // The banner is the system's own text, kept as it stands; its version is the build's.
  PipedRun usage = runPiped(kProgram, {});
  const std::string banner = usage.output.substr(0, usage.output.find('\n'));
  EXPECT_EQ(banner.substr(banner.rfind(' ') + 1), "v" + kVersion) << banner;
}

TEST(CommandLineInfoTest, HelpOnATerminalLeavesItAsItWas) {
  PtySession session(kProgram, {.arguments = {"--help"}});
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.row(1), kBanner);
  EXPECT_EQ(session.row(2), kRule);
  EXPECT_EQ(session.row(3), kUsage);
  EXPECT_NE(session.screen().find("The manual: man qlmtovel"), std::string::npos)
      << session.screen();
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
}

}  // namespace
