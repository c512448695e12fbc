// Extended keys (function, cursor and Alt keys, alone and with Shift, Ctrl or Alt) are keys no
// question and no editor takes: their scan codes are never typed bytes, so nothing is answered,
// nothing entered and no tone rung; the key after them is taken as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/extended_keys.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kQuestion1 = "Use seclevl as ACP name [YES]:";
const std::string kEditor = "Enter default ACP name [NOR]:";
const std::string kQuestion2 = "Are users allowed to enter EALL messages [NO]:";
const std::string kStart = "Press a key to start the conversion, press ESC to abort now";
const std::string kOverwrite = kMark + " found :USERS.DAT    Overwrite [Y/n] :";

TEST(ExtendedKeysTest, NoExtendedKeyAnswersOrEntersAnything) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann", 12));
  writeFile(dir.file("USERS.DAT"), "old");
  PtySession session(QLMTOVEL_PATH,
                     {.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
  const std::string keys = everyExtendedKey(/*allForms=*/true);
  static const struct {
    const char* label;
    int row;
    std::string shown;   // the row while the extended keys are ignored
    std::string answer;  // then typed
    std::string after;   // the row after it
  } steps[] = {
      {"the overwrite question", 3, kOverwrite, "y", kOverwrite + "YES"},
      {"question 1", 4, kQuestion1, "n", kQuestion1 + "NO"},
      {"the name editor", 5, kEditor, "ab", kEditor + "AB"},
      {"the name editor with a name", 5, kEditor + "AB", "\r", kEditor + "AB"},
      {"question 2", 6, kQuestion2, "y", kQuestion2 + "YES"},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(session.waitForText(step.shown)) << step.label << "\n" << session.screen();
    session.send(keys);
    session.pump(300);  // every sequence decoded and the Esc waits over
    EXPECT_EQ(session.row(step.row), step.shown) << step.label;
    EXPECT_EQ(session.bells(), 0) << step.label;
    session.send(step.answer);
    EXPECT_TRUE(session.waitForText(step.after)) << step.label << "\n" << session.screen();
  }
  ASSERT_TRUE(session.waitForText(kStart));
  session.send("\x1b[15;5~");  // at the start prompt any key starts, an extended one too
  ASSERT_EQ(session.waitForExit(), 0) << session.screen();
  const std::string target = readFile(dir.file("USERS.DAT"));
  ASSERT_EQ(target.size(), kTargetBytes);
  EXPECT_EQ(target.substr(202, 4), std::string("\x02"
                                               "AB\0",
                                               4));
  EXPECT_EQ(static_cast<unsigned char>(target[535]), 1);
}

TEST(ExtendedKeysTest, FromAPipeANulAndTheByteAfterItAreOneKey) {
  // The byte after the NUL is a scan code, whatever it is: 'y', 'n', a line end, Esc.
  static const struct {
    const char* label;
    std::string keys;
    std::string output;  // what follows the first prompt
  } cases[] = {
      {"scan codes of letters", std::string("\0y\0n\r\0\r\0\x1by ", 12),
       "YES\n" + kQuestion2 + "YES\n\n" + kStart + "\n"},
      {"the scan code of a line end is no Enter", std::string("\0\nn\0\n\r\r ", 9),
       "NO\n" + kEditor + "NOR\n" + kQuestion2 + "NO\n\n" + kStart + "\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann", 12));
    const PipedRun run = runPiped(
        QLMTOVEL_PATH,
        {.arguments = {"users.qlm", "USERS.DAT"}, .input = c.keys, .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.label << "\n" << run.output;
    EXPECT_NE(run.output.find(kQuestion1 + c.output), std::string::npos) << c.label << "\n"
                                                                         << run.output;
  }
}

}  // namespace
