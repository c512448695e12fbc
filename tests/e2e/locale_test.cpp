// The console in a locale that is not UTF-8: glyphs in the locale's character set or as ASCII
// stand-ins, never a byte of 0x80..0x9F (a C1 control to such a terminal), typed bytes read in
// that set, the plain text likewise. The terminal takes bytes as ISO-8859-1, as one that
// follows such a locale does.
//
// ISO-8859-1 is tested through a real locale: when the machine has none installed, one is made
// with localedef in a temporary LOCPATH under a name that carries no codeset, so what the
// program shows comes from nl_langinfo and not from the locale's name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string kProbe = std::string(PROBES_DIR) + "/console_probe";

// The output of a shell command, or empty when it failed.
std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  return pclose(pipe) == 0 ? output : std::string();
}

// The environment of an ISO-8859-1 locale that the C library loads, made once for the whole
// run; empty when none can be had (no locale sources on the machine).
const Environment& latin1Locale() {
  static const std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  static const Environment environment = [] {
    const std::string made = "LOCPATH='" + dir->path() + "' LC_ALL=qlmlatin1";
    if (commandOutput("localedef -i en_US -f ISO-8859-1 '" + dir->path() +
                      "/qlmlatin1' >/dev/null 2>&1 && " + made + " locale charmap") !=
        "ISO-8859-1\n") {
      return Environment{};
    }
    return Environment{{"LOCPATH", dir->path()}, {"LC_ALL", "qlmlatin1"}};
  }();
  return environment;
}

// What a locale's character set makes of the glyphs.
enum class Shows { ascii, latin1, utf8 };

struct Locale {
  const char* label;
  Environment environment;
  Shows shows;
};

// The locales tested, the generated ISO-8859-1 one when it could be made.
std::vector<Locale> locales() {
  std::vector<Locale> tested = {
      {"C", {{"LC_ALL", "C"}}, Shows::ascii},
      // Not installed: the C library stays in "C", and the name says what the terminal takes.
      {"ISO-8859-1 by the name of a locale not installed",
       {{"LANG", "xx_XX.ISO-8859-1"}},
       Shows::latin1},
      {"UTF-8", {{"LANG", "C.UTF-8"}}, Shows::utf8},
  };
  if (!latin1Locale().empty()) tested.push_back({"ISO-8859-1", latin1Locale(), Shows::latin1});
  return tested;
}

TEST(LocaleTest, AnIso88591LocaleCanBeMade) {
  if (latin1Locale().empty()) {
    GTEST_SKIP() << "no ISO-8859-1 locale: the tests of it need localedef and the locale "
                    "sources (Debian package locales)";
  }
}

TEST(LocaleTest, GlyphsInTheLocalesCharacterSet) {
  const std::string gap(63, ' ');
  for (const Locale& locale : locales()) {
    const std::string shown =
        locale.shows == Shows::ascii ? "-- # ??? |+ ?!" + gap + "+2J"
        : locale.shows == Shows::latin1
            ? "-- # \u00E9\u00A2\u00B0 |+ ?!" + gap + "+2J"
            : "\u2500\u2500 \u25A0 \u00E9\u00A2\u00B0 \u2502\u250C \u263A!" + gap + "\u255B2J";
    const bool latin1Terminal = locale.shows != Shows::utf8;
    // A name ending in ╛2J at the last column: in UTF-8 the last byte of ╛ is 0x9B, CSI to an
    // ISO-8859-1 terminal, and "2J" after it would erase the screen.
    PtySession session(kProbe, {.arguments = {"write", "keep", "line", "write",
                                              "\\xC4\\xC4 \\xFE \\x82\\x9B\\xF8 \\xB3\\xDA \\x01!",
                                              "move", "78", "3", "write", "\\xBE2J"},
                                .environment = locale.environment,
                                .startRow = 2,
                                .latin1 = latin1Terminal});
    EXPECT_EQ(session.waitForExit(), 0) << locale.label;
    EXPECT_EQ(session.row(2), "keep") << locale.label;
    EXPECT_EQ(session.row(3), shown) << locale.label;
    if (latin1Terminal) {
      EXPECT_EQ(session.c1Bytes(), 0) << locale.label;
    }
    EXPECT_EQ(session.cursor(), std::make_pair(4, 1)) << locale.label;
  }
}

TEST(LocaleTest, TheProgramsLinesInTheCLocale) {
  PtySession session(QLMTOVEL_PATH, {.environment = {{"LC_ALL", "C"}}, .latin1 = true});
  EXPECT_EQ(session.waitForExit(), 2);
  EXPECT_EQ(session.row(1), kBanner);
  EXPECT_EQ(session.row(2), std::string(71, '-'));
  EXPECT_EQ(session.row(3), "# Usage: QLMTOVEL.EXE <QLMUSERBASE> <vELOUR!USERS.DAT>");
  EXPECT_EQ(session.foreground(2, 1), kWhite);
}

TEST(LocaleTest, TypedBytesInTheLocalesCharacterSet) {
  for (const Locale& locale : locales()) {
    if (locale.shows == Shows::utf8) continue;
    // é and Ä in ISO-8859-1, a C1 control, A: nothing but the A in ASCII.
    const bool latin1 = locale.shows == Shows::latin1;
    PtySession session(kProbe, {.arguments = {"write", "ready", "keys", latin1 ? "3" : "1"},
                                .environment = locale.environment,
                                .latin1 = true});
    ASSERT_TRUE(session.waitForText("ready")) << locale.label;
    session.send(
        "\xe9\xc4\x9b"
        "A");
    EXPECT_EQ(session.waitForExit(), 0) << locale.label;
    EXPECT_EQ(session.row(1), latin1 ? "ready<130><142><65>" : "ready<65>") << locale.label;
  }
}

TEST(LocaleTest, PlainTextFollowsTheLocaleToo) {
  for (const Locale& locale : locales()) {
    PipedOptions options;
    options.arguments = {"write", "\\xFE M\\x81ller \\xC4\\xC4", "line"};
    options.environment = locale.environment;
    const PipedRun run = runPiped(kProbe, options);
    EXPECT_EQ(run.status, 0) << locale.label;
    EXPECT_EQ(run.output, locale.shows == Shows::ascii    ? "# M?ller --\n"
                          : locale.shows == Shows::latin1 ? "# M\xFCller --\n"
                                                          : "\u25A0 M\u00FCller \u2500\u2500\n")
        << locale.label;
  }
}

TEST(LocaleTest, APathIsShownAsTypedInTheLocalesCharacterSet) {
  // The same name typed in each set: M\xFCller in ISO-8859-1, M\xC3\xBCller in UTF-8. It is
  // shown as typed, and opened by its bytes.
  for (const Locale& locale : locales()) {
    const bool utf8 = locale.shows == Shows::utf8;
    const std::string typed = utf8 ? "M\xC3\xBCller.qlm" : "M\xFCller.qlm";
    const std::string shown = locale.shows == Shows::ascii    ? "M?LLER.QLM"
                              : locale.shows == Shows::latin1 ? "M\xFCLLER.QLM"
                                                              : "M\xC3\xBCLLER.QLM";
    PipedOptions options;
    options.arguments = {typed, "USERS.DAT"};
    options.environment = locale.environment;
    const PipedRun run = runPiped(QLMTOVEL_PATH, options);
    EXPECT_EQ(run.status, 1) << locale.label;
    EXPECT_NE(run.output.find(" unable to open :" + shown + "\n"), std::string::npos)
        << locale.label << "\n"
        << run.output;
  }
}

TEST(LocaleTest, TheAcpOptionIsReadAsTheSameBytesTyped) {
  // Each value given as --acp= and typed into the name editor: both take it alike, or the
  // option is refused where the editor takes nothing of it (and Enter then gives NOR).
  static const struct {
    const char* label;
    std::string bytes;
    std::string utf8, latin1, ascii;  // the name in each set; empty: refused
  } cases[] = {
      {"UTF-8 e acute", "\xc3\xa9", "\x82", "", ""},
      {"ISO-8859-1 e acute", "\xe9", "", "\x82", ""},
      {"byte 31 and a letter",
       "\x1f"
       "a",
       "\x1f"
       "A",
       "\x1f"
       "A",
       "\x1f"
       "A"},
  };
  for (const Locale& locale : locales()) {
    const bool latin1 = locale.shows == Shows::latin1;
    for (const auto& c : cases) {
      const std::string& name = locale.shows == Shows::utf8 ? c.utf8 : latin1 ? c.latin1 : c.ascii;
      const std::string label = std::string(locale.label) + ", " + c.label;
      // Given as the option.
      TempDir given;
      writeFile(given.file("users.qlm"), sourceRecord("Ann"));
      PipedOptions options;
      options.arguments = {"--batch", "--acp=" + c.bytes, "users.qlm", "USERS.DAT"};
      options.environment = locale.environment;
      options.workingDirectory = given.path();
      const PipedRun run = runPiped(QLMTOVEL_PATH, options);
      if (name.empty()) {
        EXPECT_EQ(run.status, 2) << label << "\n" << run.output;
      } else {
        ASSERT_EQ(run.status, 0) << label << "\n" << run.output;
        const std::string target = readFile(given.file("USERS.DAT"));
        EXPECT_EQ(target.substr(202, 1 + name.size()), static_cast<char>(name.size()) + name)
            << label;
      }
      // Typed at a terminal that takes its bytes in the same set.
      TempDir typed;
      writeFile(typed.file("users.qlm"), sourceRecord("Ann"));
      PtySession session(QLMTOVEL_PATH, {.arguments = {"users.qlm", "USERS.DAT"},
                                         .environment = locale.environment,
                                         .workingDirectory = typed.path(),
                                         .latin1 = latin1});
      ASSERT_TRUE(session.waitForText("[YES]:")) << label;
      session.send("n");
      ASSERT_TRUE(session.waitForText("[NOR]:")) << label;
      session.send(c.bytes);
      session.pump(100);
      session.send("\r\r ");
      ASSERT_EQ(session.waitForExit(), 0) << label << "\n" << session.screen();
      const std::string target = readFile(typed.file("USERS.DAT"));
      const std::string stored = name.empty() ? std::string("NOR") : name;
      EXPECT_EQ(target.substr(202, 1 + stored.size()), static_cast<char>(stored.size()) + stored)
          << label;
    }
  }
}

}  // namespace
