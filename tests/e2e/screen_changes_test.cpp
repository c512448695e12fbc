// The terminal changed under the program, in a pseudo-terminal rendered by libvterm: the window
// made smaller at each question and during a conversion (libvterm, like xterm, pushes the rows
// above the cursor into its scrollback as the window gets shorter, and cuts the rows as it gets
// narrower), the program stopped and continued by a shell, a signal ending the conversion.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/held_conversion.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProgram = QLMTOVEL_PATH;

const std::string kLongNames[] = {"Julia Hoffmann", "Bo", "Maximilian Alexander Kowalczyk", "Ann"};

class ScreenChangesTest : public ::testing::Test {
 protected:
  // A userbase whose conversion takes long enough to change the terminal while it runs, made
  // once for the tests that need it (356 MB) and removed after the last.
  static const TempDir& longUserbase() {
    if (longUserbase_ == nullptr) {
      longUserbase_ = new TempDir;
      std::string source;
      for (int i = 0; i < 200000; ++i) source += sourceRecord(kLongNames[i % 4]);
      writeFile(longUserbase_->file("users.qlm"), source);
    }
    return *longUserbase_;
  }
  static void TearDownTestSuite() {
    delete longUserbase_;
    longUserbase_ = nullptr;
  }

 private:
  static TempDir* longUserbase_;
};
TempDir* ScreenChangesTest::longUserbase_ = nullptr;

struct Size {
  const char* label;
  int rows;
  int columns;
};
const Size kSmaller[] = {
    {"10 rows", 10, 80},    {"5 rows", 5, 80},      {"1 row", 1, 80},
    {"40 columns", 25, 40}, {"20 columns", 25, 20},
};

// The screen's text before the cursor on its row and on the rows above that the same line
// wrapped onto: the rows above are taken whole, as wide as the window.
std::string beforeCursor(const PtySession& session, int columns, int rowsAbove) {
  const auto [row, column] = session.cursor();
  std::string text;
  for (int r = row - rowsAbove; r < row; ++r) {
    std::string part = session.row(r);
    part.resize(static_cast<std::size_t>(columns), ' ');
    text += part;
  }
  const std::string last = session.row(row);
  return text + last.substr(0, std::min(last.size(), static_cast<std::size_t>(column - 1)));
}

TEST_F(ScreenChangesTest, AtEachQuestionTheAnswerGoesRightAfterItsPrompt) {
  static const struct {
    const char* prompt;
    std::string keysBefore;  // answers to the questions before it
    const char* next;        // the start of what the dialogue shows after the answer
  } questions[] = {
      {"Use seclevl as ACP name [YES]:", "", "Are users"},
      {"Are users allowed to enter EALL messages [NO]:", "\r", "Press a key"},
  };
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Julia Hoffmann") + sourceRecord("Bo"));
  int runs = 0;
  for (const auto& question : questions) {
    for (const Size& size : kSmaller) {
      const std::string label = std::string(question.prompt) + " " + size.label;
      // A new target each time: no overwrite question.
      const std::string target = "USERS" + std::to_string(++runs) + ".DAT";
      PtySession session(
          kProgram,
          {.arguments = {"users.qlm", target}, .workingDirectory = dir.path(), .startRow = 25});
      session.send(question.keysBefore);
      ASSERT_TRUE(session.waitForText(question.prompt)) << label;
      session.pump(50);
      session.resize(size.rows, size.columns);
      session.pump(300);
      const std::string prompt = question.prompt;
      const int rowsAbove = static_cast<int>(prompt.size()) / size.columns;
      EXPECT_EQ(beforeCursor(session, size.columns, rowsAbove), prompt) << label;
      // The answer follows the prompt, and the run goes on as always. libvterm keeps no
      // scrollback of a window of one row: there the next question is looked for instead.
      session.send("\r");
      ASSERT_TRUE(session.waitForText(question.next)) << label;
      if (size.rows > 1) {
        const std::string answered =
            prompt + (prompt.find("YES") != std::string::npos ? "YES" : "NO");
        std::string joined;
        for (const char c : session.transcript()) {
          if (c != '\n') joined += c;
        }
        EXPECT_NE(joined.find(answered), std::string::npos) << label << "\n" << joined;
      }
      session.send(question.keysBefore.empty() ? "\r " : " ");
      EXPECT_EQ(session.waitForExit(), 0) << label;
    }
  }
}

TEST_F(ScreenChangesTest, AShorterWindowDuringAConversionShowsTheSameRows) {
  const TempDir& dir = longUserbase();
  const auto& names = kLongNames;
  // The progress line as it shows: the names from column 15, none past the longest.
  const auto wellFormed = [&](const std::string& row) {
    const std::string start = kMark + " converting :";
    if (row.rfind(start, 0) != 0) return false;
    const std::string shown = row.substr(start.size());
    if (shown.size() > names[2].size()) return false;
    for (const std::string& name : names) {
      if (shown.rfind(name, 0) == 0) return true;
    }
    return false;
  };
  int runs = 0;
  const auto run = [&](const Size* size) {
    // A new target each time: no overwrite question.
    const std::string target = "RESIZED" + std::to_string(++runs) + ".DAT";
    HeldConversion held(dir.file("conversion.hold"));
    PtySession session(kProgram, {.arguments = {"users.qlm", target},
                                  .environment = held.environment(),
                                  .workingDirectory = dir.path(),
                                  .startRow = 25});
    // Typed only once the program shows its first question, so has taken the terminal: keys
    // that come before its raw mode are echoed by the terminal driver, two line ends that
    // scroll the screen in some runs and not in others.
    EXPECT_TRUE(session.waitForText("Use seclevl as ACP name [YES]:"));
    session.send("\r\r");
    EXPECT_TRUE(session.waitForText("Press a key"));
    session.send(" ");
    EXPECT_TRUE(session.waitForText(kMark + " converting :"));
    if (size != nullptr) {
      session.resize(size->rows, size->columns);
      // Still converting: once the program has asked where its cursor is now and drawn its row
      // again, the cursor's row is the progress line, as it should show.
      const auto cursorRow = [&] { return session.row(session.cursor().first); };
      for (int waited = 0; waited < 5000 && !wellFormed(cursorRow()); waited += 50) {
        session.pump(50);
      }
      EXPECT_TRUE(wellFormed(cursorRow())) << size->label << ": " << cursorRow();
      EXPECT_EQ(session.transcript().find("succesfully"), std::string::npos) << size->label;
    }
    held.release();
    EXPECT_EQ(session.waitForExit(60000), 0);
    std::remove(dir.file(target).c_str());
    return session.transcript();
  };
  const std::string unresized = run(nullptr);
  ASSERT_NE(unresized.find(kMark + " converting :Annimilian Alexander Kowalczyk\n" + kMark +
                           " succesfully converted :200000 users"),
            std::string::npos)
      << unresized;
  for (const Size& size : kSmaller) {
    if (size.columns != 80) continue;  // a narrower one wraps the longer names by design
    const std::string resized = run(&size);
    // libvterm keeps no scrollback of a window of one row: only the row above is looked at.
    if (size.rows > 1) {
      EXPECT_EQ(resized, unresized) << size.label;
    }
  }
}

}  // namespace

namespace {

const std::string kJobShell = std::string(PROBES_DIR) + "/job_shell";

// Ctrl-Z at a question, then `fg` through a shell's job control: the question shows again on a
// line of its own below the shell's lines, and the answer goes after it.
TEST_F(ScreenChangesTest, AfterCtrlZAndFgTheQuestionShowsAgainAndTakesItsAnswer) {
  static const struct {
    const char* prompt;
    std::string keysBefore;
    const char* answered;
  } questions[] = {
      {"Use seclevl as ACP name [YES]:", "", "Use seclevl as ACP name [YES]:YES"},
      {"Are users allowed to enter EALL messages [NO]:", "\r",
       "Are users allowed to enter EALL messages [NO]:NO"},
  };
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Julia Hoffmann"));
  int runs = 0;
  for (const auto& question : questions) {
    const std::string target = "USERS" + std::to_string(++runs) + ".DAT";
    PtySession session(kJobShell, {.arguments = {kProgram, "users.qlm", target},
                                   .workingDirectory = dir.path(),
                                   .startRow = 3});
    session.send(question.keysBefore);
    ASSERT_TRUE(session.waitForText(question.prompt)) << question.prompt;
    session.pump(50);
    session.send("\x1a");
    ASSERT_TRUE(session.waitForText("Stopped")) << question.prompt << "\n" << session.screen();
    session.send("fg\r");
    ASSERT_TRUE(session.waitForText("qlmtovel")) << question.prompt;
    session.pump(400);
    const auto [row, column] = session.cursor();
    EXPECT_EQ(session.row(row), question.prompt) << session.screen();
    EXPECT_EQ(column, static_cast<int>(std::string(question.prompt).size()) + 1);
    EXPECT_EQ(session.row(row - 1), "qlmtovel") << session.screen();
    session.send("\r");
    ASSERT_TRUE(session.waitForText(question.answered)) << session.screen();
    session.send(question.keysBefore.empty() ? "\r " : " ");
    EXPECT_EQ(session.waitForExit(), 0) << session.screen();
  }
}

}  // namespace

namespace {

// A signal that ends the conversion: the shell's next output starts at column 1 of a row of its
// own below the progress line, the cursor is shown, the terminal's settings are back.
TEST_F(ScreenChangesTest, ASignalEndingTheConversionLeavesTheShellALineOfItsOwn) {
  const TempDir& dir = longUserbase();
  static const int signals[] = {SIGTERM, SIGQUIT, SIGUSR1};
  for (const int signalNumber : signals) {
    const std::string target = "SIGNALLED" + std::to_string(signalNumber) + ".DAT";
    HeldConversion held(dir.file("conversion.hold"));
    PtySession session(kProgram, {.arguments = {"users.qlm", target},
                                  .environment = held.environment(),
                                  .workingDirectory = dir.path(),
                                  .startRow = 10});
    session.send("\r\r");
    ASSERT_TRUE(session.waitForText("Press a key")) << signalNumber;
    session.send(" ");
    ASSERT_TRUE(session.waitForText(kMark + " converting :")) << signalNumber;
    session.pump(200);
    const int progressRow = session.cursor().first;
    EXPECT_FALSE(session.cursorVisible()) << signalNumber << ": during the conversion";
    session.signal(signalNumber);
    EXPECT_EQ(session.waitForExit(), 128 + signalNumber);
    EXPECT_EQ(session.cursor(), std::make_pair(progressRow + 1, 1)) << signalNumber;
    EXPECT_TRUE(session.cursorVisible()) << signalNumber;
    EXPECT_EQ(session.row(progressRow).rfind(kMark + " converting :", 0), 0u) << signalNumber;
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow())) << signalNumber;
    std::remove(dir.file(target).c_str());
  }
}

}  // namespace
