// Paths are shown as the operator typed them: UTF-8 characters as their code page 437 glyphs,
// while the file is always opened by the bytes as given.
#include "terminal/utf8_to_cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

// One typed character gives one shown byte: the three bytes of the euro sign become a single '?',
// so "\xe2\x82\xac.dat" shrinks from seven bytes to five. Bytes that form no valid UTF-8 pass
// through unchanged.
TEST(ShownPathsTest, Utf8CharactersBecomeTheirCodePage437Bytes) {
  static const struct {
    const char* label;
    // A hex escape takes in every hex digit after it, so a new case whose next letter is a to f
    // needs its literal split there.
    std::string typed;
    std::string shown;
  } cases[] = {
      {"ASCII as it stands", "users.qlm", "users.qlm"},
      {"u with diaeresis", "\xc3\xbcmissing.qlm", "\x81missing.qlm"},
      {"letters of the upper half", "M\xc3\xbcller-\xc3\x89t\xc3\xa9", "M\x81ller-\x90t\x82"},
      {"a box-drawing glyph", "\xe2\x95\x9b", "\xbe"},
      {"a control's symbol: the smiling face", "\xe2\x98\xba", "\x01"},
      {"no such glyph: the euro sign", "\xe2\x82\xac.dat", "?.dat"},
      {"no such glyph, four bytes", "\xf0\x9f\x98\x80", "?"},
      {"no UTF-8: a Latin-1 byte stays", "b\xe9r.qlm", "b\xe9r.qlm"},
      {"no UTF-8: a lead byte cut short", "a\xc3", "a\xc3"},
      {"no UTF-8: an overlong form", "\xc0\xaf", "\xc0\xaf"},
      {"no UTF-8: a surrogate", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"no UTF-8: a continuation byte alone", "\x80x", "\x80x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437FromUtf8(c.typed), c.shown) << c.label;
  }
}

TEST(ShownPathsTest, MessagesShowThePathAsTyped) {
  const std::string head = kBanner + "\n" + kRule + "\n";
  const std::string error = kMark + " an error occurred\n";
  TempDir dir;
  // The last two cases get past the source only because this file exists.
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  // Being there already, this target brings up the overwrite question; its content is compared
  // after the loop.
  writeFile(dir.file("\xc3\xbcsers.dat"), "keep");
  static const struct {
    const char* label;
    std::string source;
    std::string target;
    // Piped to standard input. Only the overwrite question needs a key; the other two runs stop at
    // a file that can't be opened or created.
    std::string keys;
    std::string output;  // after the banner and the rule
  } cases[] = {
      // 0x81 is upper-cased to itself and shown as its glyph, the typed u-umlaut again.
      {"source failure, upper-cased", "\xc3\xbcmissing.qlm", "USERS.DAT", "",
       kMark + " unable to open :\xc3\xbcMISSING.QLM\n  file not found (2)\n" + error},
      {"found, upper-cased", "users.qlm", "\xc3\xbcsers.dat", "n",
       kMark + " found :\xc3\xbcSERS.DAT    Overwrite [Y/n] :NO\n" + error},
      {"target failure, as typed", "users.qlm", "n\xc3\xb6/\xe2\x82\xac.dat", "",
       kMark + " unable to create :n\xc3\xb6/?.dat\n  path not found (3)\n" + error},
  };
  // The runs share one folder, so a case that created or replaced a file could change what later
  // ones meet.
  for (const auto& c : cases) {
    const PipedRun run = runPiped(
        QLMTOVEL_PATH,
        {.arguments = {c.source, c.target}, .input = c.keys, .workingDirectory = dir.path()});
    EXPECT_EQ(run.status, 1) << c.label;
    // The whole output is compared, so an extra question or message fails the case too.
    EXPECT_EQ(run.output, head + c.output) << c.label;
  }
  EXPECT_EQ(readFile(dir.file("\xc3\xbcsers.dat")), "keep");
}

TEST(ShownPathsTest, TheFileIsOpenedByTheBytesAsGiven) {
  TempDir dir;
  writeFile(dir.file("\xc3\xbcsers.qlm"), sourceRecord("Sysop"));
  // Two Enters take the defaults of both questions and the blank answers the key prompt.
  const PipedRun run =
      runPiped(QLMTOVEL_PATH, {.arguments = {"\xc3\xbcsers.qlm", "\xe2\x82\xac.dat"},
                               .input = "\r\r ",
                               .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.output;
  // Read back under the euro sign's own three bytes: a file created under the shown name, "?.dat",
  // would not be found here.
  EXPECT_EQ(readFile(dir.file("\xe2\x82\xac.dat")).size(), kTargetBytes);
}

}  // namespace
