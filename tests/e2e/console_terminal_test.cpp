// The console on a terminal, as a user sees it: the probe program runs in a pseudo-terminal
// rendered by libvterm, keys are typed as a terminal sends them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProbe = std::string(PROBES_DIR) + "/console_probe";

PtyOptions probe(std::vector<std::string> arguments) {
  PtyOptions options;
  options.arguments = std::move(arguments);
  return options;
}

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TEST(ConsoleTest, KeysAsAPcKeyboardGivesThem) {
  static const struct {
    const char* label;
    std::string typed;
    int keys;
    std::string shown;
  } cases[] = {
      {"arrows: 0, then the scan code", "\x1b[A\x1bOB\x1b[C\x1b[D", 8,
       "<0><72><0><80><0><77><0><75>"},
      {"F1 and Del", "\x1bOP\x1b[3~", 4, "<0><59><0><83>"},
      {"Ctrl-Right has its own scan code", "\x1b[1;5C", 2, "<0><116>"},
      {"Enter and both Backspaces", "\r\x7f\x08", 3, "<13><8><8>"},
      {"typed UTF-8 as its code page 437 byte", "\xc3\xa9\xc3\x84", 2, "<130><142>"},
      {"Alt with a key of no Alt code: one extended key", "\x1b!", 2, "<0><255>"},
      {"Alt-Q: Esc with a letter right after", "\x1bq", 2, "<0><16>"},
  };
  for (const auto& c : cases) {
    PtySession session(kProbe,
                       probe({"write", "ready", "keys", std::to_string(c.keys), "write", "done"}));
    ASSERT_TRUE(session.waitForText("ready")) << c.label;
    session.send(c.typed);
    EXPECT_EQ(session.waitForExit(), 0) << c.label;
    EXPECT_EQ(session.row(1), "ready" + c.shown + "done") << c.label;
  }
}

TEST(ConsoleTest, LoneEscComesAfterTheEscDelay) {
  {
    PtySession session(kProbe, probe({"write", "ready", "key", "write", "done"}));
    ASSERT_TRUE(session.waitForText("ready"));
    // Past the second after the start's question, in which an ESC waits for a terminal's answer.
    session.pump(1100);
    const auto sent = std::chrono::steady_clock::now();
    session.send("\x1b");
    EXPECT_TRUE(session.waitForText("<27>done", 2000));
    EXPECT_LT(millisecondsSince(sent), 1000);
    EXPECT_EQ(session.waitForExit(), 0);
  }
  {
    // ESCDELAY (milliseconds) makes the wait longer.
    PtyOptions options = probe({"write", "ready", "key", "write", "done"});
    options.environment = {{"ESCDELAY", "1500"}};
    PtySession session(kProbe, options);
    ASSERT_TRUE(session.waitForText("ready"));
    session.send("\x1b");
    session.pump(600);
    EXPECT_EQ(session.row(1), "ready");
    EXPECT_TRUE(session.waitForText("<27>done", 3000));
    EXPECT_EQ(session.waitForExit(), 0);
  }
}

TEST(ConsoleTest, OutputStartsAtTheTerminalsCursor) {
  static const struct {
    int startRow;
    std::vector<std::string> arguments;
    std::vector<std::pair<int, std::string>> rows;
  } cases[] = {
      {10, {"write", "hello", "position"}, {{9, ""}, {10, "hello@10"}, {11, ""}}},
      {1, {"write", "top", "position"}, {{1, "top@1"}}},
      {25, {"write", "a", "line", "write", "b", "position"}, {{24, "a"}, {25, "b@25"}}},
  };
  for (const auto& c : cases) {
    PtyOptions options = probe(c.arguments);
    options.startRow = c.startRow;
    PtySession session(kProbe, options);
    EXPECT_EQ(session.waitForExit(), 0) << "start row " << c.startRow;
    for (const auto& [row, text] : c.rows) {
      EXPECT_EQ(session.row(row), text) << "start row " << c.startRow << ", row " << row;
    }
  }
}

TEST(ConsoleTest, KeysTypedWhileThePositionIsAskedAreKept) {
  PtyOptions options = probe({"keys", "3", "position"});
  options.startRow = 5;
  PtySession session(kProbe, options);
  // Raw mode comes right before the question; the terminal answers only when its output is
  // read, so keys typed now arrive before the answer.
  const auto start = std::chrono::steady_clock::now();
  while (sameSettings(session.settingsBefore(), session.settingsNow()) &&
         millisecondsSince(start) < 20000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(sameSettings(session.settingsBefore(), session.settingsNow()))
      << "the probe never took up raw mode";
  session.send("a\x1b[Bb");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.row(5), "<97><0><80>@5");
}

TEST(ConsoleTest, MoveCursorAndWrapFollowTheTerminalsWindow) {
  PtyOptions options = probe({"write", std::string(45, 'x'), "position", "move", "40", "1", "write",
                              "AB", "position", "move", "41", "1", "position"});
  options.rows = 10;
  options.columns = 40;
  options.startRow = 5;
  PtySession session(kProbe, options);
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.row(5), std::string(40, 'x'));
  // Column 41 lies outside a window of 40: that move does nothing.
  EXPECT_EQ(session.row(6), "xxxxx@6");
  EXPECT_EQ(session.row(1), std::string(39, ' ') + "A");
  EXPECT_EQ(session.row(2), "B@2@2");
}

TEST(ConsoleTest, ANewWindowSizeCountsFromTheNextWrite) {
  PtySession session(kProbe, probe({"write", "ready", "key", "write", std::string(45, 'y')}));
  ASSERT_TRUE(session.waitForText("ready"));
  session.resize(25, 30);
  session.pump(100);
  session.send("k");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.row(1), "ready<107>" + std::string(20, 'y'));
  EXPECT_EQ(session.row(2), std::string(25, 'y'));
  EXPECT_EQ(session.cursor(), std::make_pair(2, 26));
}

// A conversion shows each name with moveCursor(15, cursorRow()): a new window size that comes
// between the two must not make the row read name another row, or none (a shorter window moves
// the cursor's row up). The probe reads the row, then waits for the new size before it moves:
// the second name goes at the start of the cursor's row, not after the first.
TEST(ConsoleTest, ANewWindowSizeBetweenReadingTheRowAndMovingToItMovesOnThatRow) {
  static const struct {
    const char* label;
    int rows;
  } cases[] = {{"10 rows", 10}, {"1 row", 1}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string waiting = dir.file("waiting");
    PtyOptions options = probe(
        {"write", "Julia Hoffmann", "row", "await", waiting, "move", "1", "row", "write", "Bo"});
    options.startRow = 25;
    PtySession session(kProbe, options);
    for (int waited = 0; !pathExists(waiting) && waited < 20'000; waited += 10) session.pump(10);
    ASSERT_TRUE(pathExists(waiting)) << c.label << "\n" << session.screen();
    session.resize(c.rows, 80);
    EXPECT_EQ(session.waitForExit(), 0) << c.label;
    EXPECT_EQ(session.row(c.rows), "Bolia Hoffmann") << c.label;
    EXPECT_EQ(session.cursor(), std::make_pair(c.rows, 3)) << c.label;
  }
}

TEST(ConsoleTest, NamesWrittenFasterThanTheScreenIsUpdatedShowAsWritten) {
  // As a conversion shows its progress: each name from column 15 of the row, over the last
  // one, hundreds of them between two updates of the screen. Some ring the bell, one wraps
  // onto the bottom row, and the lines after them scroll.
  const std::string names[] = {"Ann Smith", "Bo\\x07b", "Christopher Long", "Di"};
  const std::string longName(72, 'W');
  std::vector<std::string> arguments = {"color", "15", "write", "\\xFE converting :", "color", "9"};
  std::string tail(66, ' ');  // columns 15 to 80 as the names leave them
  int bells = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string& name = i == 150 ? longName : names[i % 4];
    arguments.insert(arguments.end(), {"move", "15", "24", "write", name});
    const std::string shown = name == names[1] ? "Bob" : name;
    tail.replace(0, std::min(shown.size(), tail.size()), shown.substr(0, tail.size()));
    if (name == names[1]) ++bells;
  }
  arguments.insert(arguments.end(),
                   {"color", "15", "line", "write", "done", "line", "write", "next"});
  PtyOptions options = probe(arguments);
  options.startRow = 24;
  PtySession session(kProbe, options);
  EXPECT_EQ(session.waitForExit(), 0);
  while (!tail.empty() && tail.back() == ' ') tail.pop_back();
  EXPECT_EQ(session.row(23), kMark + " converting :" + tail);
  EXPECT_EQ(session.row(24), "doneWW");  // over the end of the long name
  EXPECT_EQ(session.row(25), "next");
  EXPECT_EQ(session.foreground(23, 1), kWhite);
  EXPECT_EQ(session.foreground(23, 15), kLightBlue);
  EXPECT_EQ(session.foreground(24, 1), kWhite);
  EXPECT_EQ(session.foreground(24, 5), kLightBlue);
  EXPECT_EQ(session.bells(), bells);
  EXPECT_EQ(session.cursor(), std::make_pair(25, 5));
}

TEST(ConsoleTest, ColoursAndBlinkOnTheTerminal) {
  PtySession session(kProbe, probe({"color", "15", "write", "W", "color", "9", "write", "B",
                                    "color", "30", "write", "Y", "write", "\\x01"}));
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.row(1), "WBY\u263A");
  EXPECT_EQ(session.foreground(1, 1), kWhite);
  EXPECT_EQ(session.foreground(1, 2), kLightBlue);
  EXPECT_EQ(session.foreground(1, 3), 11);
  EXPECT_FALSE(session.blink(1, 2));
  EXPECT_TRUE(session.blink(1, 3));
  EXPECT_EQ(session.background(1, 1), -1);
  EXPECT_EQ(session.cursor(), std::make_pair(1, 5));
}

TEST(ConsoleTest, ToneRingsTheBellAndTakesItsTime) {
  static const struct {
    const char* label;
    const char* term;
    int frequency;
    int bells;
    std::string bell;  // what sounds the tone
  } cases[] = {
      {"audible", "xterm", 880, 1, "\a"},
      {"18 Hz and below is silent", "xterm", 18, 0, ""},
      // Pitch and length sequences before the bell, defaults after it: nothing on the screen.
      {"Linux console", "linux", 880, 1, "\x1b[10;880]\x1b[11;300]\a\x1b[10]\x1b[11]"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    PtyOptions options = probe({"tone", std::to_string(c.frequency), "300", "write", "done"});
    options.environment = {{"TERM", c.term}};
    PtySession session(kProbe, options);
    EXPECT_EQ(session.waitForExit(), 0) << c.label;
    EXPECT_GE(millisecondsSince(start), 300) << c.label;
    EXPECT_EQ(session.bells(), c.bells) << c.label;
    EXPECT_EQ(session.row(1), "done") << c.label;
    const std::string& sent = session.received();
    if (!c.bell.empty()) {
      EXPECT_NE(sent.find(c.bell), std::string::npos) << c.label;
    }
    // Only the Linux console is told a pitch: the sequences would show on other terminals.
    EXPECT_EQ(sent.find("\x1b[10"), c.bell.size() > 1 ? sent.find(c.bell) : std::string::npos)
        << c.label;
  }
}

TEST(ConsoleTest, KeysTypedDuringATone) {
  PtySession session(kProbe, probe({"write", "ready", "tone", "440", "800", "key", "key"}));
  ASSERT_TRUE(session.waitForText("ready"));
  session.send("ab");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.row(1), "ready<97><98>");
}

TEST(ConsoleTest, BreakWhileWaitingForAKey) {
  PtySession session(kProbe, probe({"color", "9", "write", "prompt", "key", "write", "never"}));
  ASSERT_TRUE(session.waitForText("prompt"));
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(), 255);
  EXPECT_EQ(session.row(1), "prompt^C");
  EXPECT_EQ(session.foreground(1, 7), kLightBlue);  // written through the console
  EXPECT_EQ(session.cursor(), std::make_pair(2, 1));
  EXPECT_EQ(session.screen().find("never"), std::string::npos);
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
}

TEST(ConsoleTest, BreakWhileWritingWithoutReadingKeys) {
  PtySession session(kProbe, probe({"spin", "working"}));
  ASSERT_TRUE(session.waitForText("working"));
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(), 255);
  // The mark is taken after whichever console call comes first: the move or the text.
  EXPECT_NE(session.row(1).find("^C"), std::string::npos) << session.row(1);
  EXPECT_EQ(session.cursor(), std::make_pair(2, 1));
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
}

TEST(ConsoleTest, BreakDuringABusySpellIsTakenAfterTheNextWrite) {
  // The probe neither reads nor writes while it waits: the break waits for the next write. The
  // probe makes a file once it is past its last console call, and waits for the signal itself,
  // so the break comes in the spell however slowly either side runs.
  TempDir dir;
  const std::string inSpell = dir.file("in-spell");
  PtySession session(kProbe,
                     probe({"write", "ready", "key", "await", inSpell, "write", "after", "key"}));
  ASSERT_TRUE(session.waitForText("ready"));
  session.send("k");
  for (int waited = 0; !pathExists(inSpell) && waited < 20'000; waited += 10) session.pump(10);
  ASSERT_TRUE(pathExists(inSpell)) << session.screen();
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(), 255);
  EXPECT_EQ(session.row(1), "ready<107>after^C");
}

TEST(ConsoleTest, EndingSignalsPutTheTerminalBack) {
  static const struct {
    const char* name;
    int number;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};
  for (const auto& c : cases) {
    TempDir dir;  // where a core file would go
    PtyOptions options = probe({"color", "12", "write", "prompt", "key"});
    options.workingDirectory = dir.path();
    PtySession session(kProbe, options);
    ASSERT_TRUE(session.waitForText("prompt")) << c.name;
    EXPECT_FALSE(sameSettings(session.settingsBefore(), session.settingsNow()))
        << c.name << ": raw mode while waiting for a key";
    session.signal(c.number);
    EXPECT_EQ(session.waitForExit(), 128 + c.number) << c.name;
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow())) << c.name;
  }
}

TEST(ConsoleTest, StopAndContinuePutTheTerminalBackTakeRawModeAgainAndShowThePromptAgain) {
  // In the harness the program's process group has no parent in its session, so the kernel
  // drops the stop itself; the handler still puts the terminal back and takes raw mode up
  // again, and the key read goes on.
  PtySession session(kProbe, probe({"write", "prompt", "key"}));
  ASSERT_TRUE(session.waitForText("prompt"));
  session.signal(SIGTSTP);
  // SIGCONT throws away a stop signal still pending: it is sent once the stop was taken, whose
  // handler leaves the prompt's row for a line of its own.
  const auto start = std::chrono::steady_clock::now();
  while (session.cursor().first != 2 && millisecondsSince(start) < 20000) session.pump(10);
  ASSERT_EQ(session.cursor().first, 2) << "the stop never left the prompt's row\n"
                                       << session.screen();
  session.signal(SIGCONT);
  while (session.row(2) != "prompt" && millisecondsSince(start) < 40000) session.pump(10);
  ASSERT_EQ(session.row(2), "prompt") << "going on never showed the prompt again\n"
                                      << session.screen();
  EXPECT_FALSE(sameSettings(session.settingsBefore(), session.settingsNow()));
  session.send("\x1b[B");
  EXPECT_EQ(session.waitForExit(), 0);
  // The stop left the prompt's row for a line of its own; on going on the prompt is shown
  // again there, and the key read after it.
  EXPECT_EQ(session.row(1), "prompt");
  EXPECT_EQ(session.row(2), "prompt<0>");
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
}

TEST(ConsoleTest, DumbTerminalGetsPlainTextAndSeesThePromptBeforeTheKeyRead) {
  PtyOptions options = probe({"color", "9", "write", "Prompt:", "key", "line", "write", "after"});
  options.environment = {{"TERM", "dumb"}};
  PtySession session(kProbe, options);
  ASSERT_TRUE(session.waitForText("Prompt:"));
  session.send("y");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.row(1), "Prompt:<121>");
  EXPECT_EQ(session.row(2), "after");
  EXPECT_EQ(session.foreground(1, 1), -1);
  EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow()));
}

}  // namespace

namespace {

// Output that goes on for a while without a key read (as a conversion does), then a way out.
TEST(ConsoleTest, TheCursorIsHiddenWhileOutputGoesOnAndEveryWayOutShowsItOnALineOfItsOwn) {
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    int signalNumber;  // sent once the output has gone on for a while; 0: none
    std::string keys;  // typed then
    int status;
    bool newLine;  // the cursor ends at column 1 of a row below the output
  } cases[] = {
      {"the end", {"for", "300", "Julia Hoffmann"}, 0, "", 0, false},
      {"the run-time stop", {"for", "300", "Julia Hoffmann", "stop", "100"}, 0, "", 100, true},
      {"the break", {"spin", "Julia Hoffmann"}, 0, "\x03", 255, true},
      {"SIGTERM", {"spin", "Julia Hoffmann"}, SIGTERM, "", 128 + SIGTERM, true},
      {"SIGQUIT", {"spin", "Julia Hoffmann"}, SIGQUIT, "", 128 + SIGQUIT, true},
      {"SIGUSR1", {"spin", "Julia Hoffmann"}, SIGUSR1, "", 128 + SIGUSR1, true},
      {"SIGHUP", {"spin", "Julia Hoffmann"}, SIGHUP, "", 128 + SIGHUP, true},
  };
  for (const auto& c : cases) {
    TempDir dir;  // where a core file would go
    PtyOptions options = probe(c.arguments);
    options.workingDirectory = dir.path();
    options.startRow = 3;
    PtySession session(kProbe, options);
    ASSERT_TRUE(session.waitForText("Julia Hoffmann")) << c.label;
    if (c.signalNumber != 0 || !c.keys.empty()) {
      // Long enough for several batches of output to go out.
      session.pump(300);
      EXPECT_FALSE(session.cursorVisible()) << c.label << ": while the output goes on";
      if (c.signalNumber != 0) session.signal(c.signalNumber);
      session.send(c.keys);
    }
    EXPECT_EQ(session.waitForExit(), c.status) << c.label;
    EXPECT_GE(session.cursorHidings(), 1) << c.label;
    EXPECT_TRUE(session.cursorVisible()) << c.label << ": at the end";
    // The run-time stop's report and the break's "^C" follow the text, as they always did.
    EXPECT_EQ(session.row(3).substr(0, 14), "Julia Hoffmann") << c.label;
    if (c.newLine) {
      EXPECT_GT(session.cursor().first, 3) << c.label;
      EXPECT_EQ(session.cursor().second, 1) << c.label;
    }
  }
}

TEST(ConsoleTest, AStartAtTheLastColumnBeginsOnALineOfItsOwn) {
  PtyOptions options = probe({"write", "Quillmark"});
  options.startRow = 4;
  options.shellText = std::string(80, 'x');
  PtySession session(kProbe, options);
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.row(4), std::string(80, 'x'));
  EXPECT_EQ(session.row(5), "Quillmark");
}

}  // namespace

TEST(ConsoleTest, AStartWithoutAPositionBeginsOnALineOfItsOwn) {
  // A terminal that never answers, or answers past the start's wait: where the cursor is is not
  // known, and what the shell left before it stays; the program starts on the next row, or on
  // the cursor's where nothing stands before it. With the answer in time, the program starts
  // where the cursor is, as the PC did.
  static const struct {
    const char* label;
    bool answered;
    std::string shellText;
    std::string row4;
    std::string row5;
  } cases[] = {
      {"no answer, 79 y", false, std::string(79, 'y'), std::string(79, 'y'), kBanner},
      {"no answer, a prompt", false, "$ ", "$", kBanner},
      // The deferred wrap of a row written to its end: the next row is the one of its own.
      {"no answer, 80 x", false, std::string(80, 'x'), std::string(80, 'x'), kBanner},
      // At the first column the cursor is on a line of its own already.
      {"no answer, nothing before the cursor", false, "", kBanner, kRule},
      {"answered", true, "yyy", "yyy" + kBanner, kRule},
  };
  for (const auto& c : cases) {
    PtyOptions options;
    options.startRow = 4;
    options.shellText = c.shellText;
    options.holdAnswers = !c.answered;
    PtySession session(QLMTOVEL_PATH, options);
    EXPECT_EQ(session.waitForExit(), 2) << c.label;  // the usage line: no paths
    EXPECT_EQ(session.row(4), c.row4) << c.label << "\n" << session.screen();
    EXPECT_EQ(session.row(5).substr(0, c.row5.size()), c.row5) << c.label << "\n"
                                                               << session.screen();
  }
}
