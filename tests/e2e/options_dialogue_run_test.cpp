// The options dialogue in whole runs of the program: on a terminal, whose keys are decoded, and
// with its keys from a pipe.
#include <gtest/gtest.h>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;

// One step of a dialogue: wait until the screen shows `prompt`, then type `keys`.
struct Step {
  std::string prompt;
  std::string keys;
  int pauseMs = 0;  // before the keys: the keys before them have been taken
};

struct Dialogue {
  TempDir dir;
  std::unique_ptr<PtySession> session;
  int status = -1;

  Dialogue(const std::string& source, const std::vector<Step>& steps) {
    writeFile(dir.file("users.qlm"), source);
    session = std::make_unique<PtySession>(
        kProgram,
        PtyOptions{.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
    for (const Step& step : steps) {
      EXPECT_TRUE(session->waitForText(step.prompt)) << step.prompt << "\n" << session->screen();
      session->pump(step.pauseMs);
      session->send(step.keys);
    }
    status = session->waitForExit();
  }
  std::string target() const { return readFile(dir.file("USERS.DAT")); }
};

TEST(OptionsDialogueRunTest, AnswersAreShownInTheValueColour) {
  Dialogue run(sourceRecord("Sysop", 255), {{kQuestion1, "\r"}, {kQuestion2, "\r"}, {kStart, " "}});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.session->row(3), kQuestion1 + "YES");
  EXPECT_EQ(run.session->foreground(3, 1), kWhite);
  EXPECT_EQ(run.session->foreground(3, 31), kLightBlue);
  EXPECT_EQ(run.session->row(4), kQuestion2 + "NO");
  EXPECT_EQ(run.session->foreground(4, 47), kLightBlue);
  EXPECT_EQ(run.session->row(5), "");
  EXPECT_EQ(run.session->row(6), kStart);
  EXPECT_EQ(run.session->foreground(6, 1), kWhite);
  EXPECT_EQ(run.session->row(7), kMark + " converting :Sysop");
}

// Keys as a terminal sends them reach the name editor decoded: a UTF-8 letter as its code page
// 437 byte, Delete as Backspace, and the Left arrow (0 and its scan code) as a key the editor
// does not take, never as the letter K of its scan code.
TEST(OptionsDialogueRunTest, TypedKeysReachTheEditorDecoded) {
  Dialogue run(sourceRecord("Ann", 123), {{kQuestion1, "n"},
                                          {kEditor, "\xc3\xa9x\x7f\x1b[Dq"},
                                          {"Q", "\r"},
                                          {kQuestion2, "\r"},
                                          {kStart, " "}});
  ASSERT_EQ(run.status, 0) << run.session->screen();
  EXPECT_EQ(run.session->row(4), kEditor + "\xc3\xa9Q");
  EXPECT_EQ(acpField(run.target(), 0), acpBytes(2, "\x82Q"));
}

TEST(OptionsDialogueRunTest, KeysFromAPipe) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann", 123));
  PipedRun run = runPiped(kProgram, {.arguments = {"users.qlm", "USERS.DAT"},
                                     .input = "nxy\rj ",
                                     .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kBanner + "\n" + kRule + "\n" + kQuestion1 + "NO\n" + kEditor + "XY\n" +
                            kQuestion2 + "YES\n\n" + kStart + "\n" + kMark + " converting :Ann\n" +
                            kMark + " succesfully converted :  1 users\n");
  const std::string target = readFile(dir.file("USERS.DAT"));
  EXPECT_EQ(acpField(target, 0), std::string("\x02XY\0", 4));
  EXPECT_EQ(eallFlag(target, 0), 1);
}

TEST(OptionsDialogueRunTest, InputEndingEarlyConvertsNothing) {
  static const struct {
    const char* label;
    std::string keys;
  } cases[] = {
      {"at question 1", ""},
      {"in the name editor", "nab"},
      {"at question 2", "\r"},
      {"at the start prompt", "\r\r"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
    PipedRun run = runPiped(
        kProgram,
        {.arguments = {"users.qlm", "USERS.DAT"}, .input = c.keys, .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_NE(run.output.find(kAborted + "\n"), std::string::npos) << c.label << run.output;
    // Made for the run and never started: not left behind, not even empty.
    EXPECT_FALSE(pathExists(dir.file("USERS.DAT"))) << c.label;
  }
}

}  // namespace
