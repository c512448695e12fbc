// Keys and signals as the operator means them: line ends from a pipe or a terminal are Enter,
// Ctrl-C is the break before any key typed after it (also on a terminal with ISIG off), and
// every signal that ends the process puts the terminal back first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fault_runs.h"
#include "tests/support/held_conversion.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kProbe = std::string(PROBES_DIR) + "/console_probe";
const std::string kQuestion1 = "Use seclevl as ACP name [YES]:";
const std::string kEditor = "Enter default ACP name [NOR]:";
const std::string kQuestion2 = "Are users allowed to enter EALL messages [NO]:";
const std::string kStart = "Press a key to start the conversion, press ESC to abort now";

// The program a shell started: the first child of `shell`, 0 while there is none.
int childOf(int shell) {
  std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                         "/children");
  int child = 0;
  children >> child;
  return child;
}

int waitForChildOf(PtySession& session) {
  for (int tries = 0; tries < 500; ++tries) {
    if (const int child = childOf(session.pid()); child > 0) return child;
    session.pump(10);
  }
  return 0;
}

TEST(KeysAndSignalsTest, LineEndsFromAPipeAreOneEnterEach) {
  static const struct {
    const char* label;
    std::string input;
    std::string shown;  // four keys, the end of the input reading as Esc
  } cases[] = {
      {"LF", "a\nb", "<97><13><98><27>"},
      {"CR LF", "a\r\nb", "<97><13><98><27>"},
      {"CR alone", "a\rb", "<97><13><98><27>"},
      {"LF LF", "\n\n", "<13><13><27><27>"},
      {"CR CR LF", "\r\r\n", "<13><13><27><27>"},
      {"LF CR: two line ends", "\n\r", "<13><13><27><27>"},
      {"Ctrl-C from a pipe is a byte", "\x03z", "<3><122><27><27>"},
  };
  for (const auto& c : cases) {
    const PipedRun run = runPiped(kProbe, {.arguments = {"keys", "4"}, .input = c.input});
    EXPECT_EQ(run.status, 0) << c.label;
    EXPECT_EQ(run.output, c.shown) << c.label;
  }
}

TEST(KeysAndSignalsTest, KeysFromAPipeAreTheKeyboardsInTheLocalesCharacterSet) {
  // The name editor's keys from a script, read as typed ones: a UTF-8 character is one key, DEL
  // is Backspace, a byte the keyboard's would be refused is refused.
  static const struct {
    const char* label;
    const char* locale;
    std::string keys;
    std::string acp;  // bytes 202..204 of the record
  } cases[] = {
      {"é in UTF-8", "C.UTF-8", "n\xc3\xa9\r\r ", std::string("\x01\x82\0", 3)},
      {"DEL is Backspace", "C.UTF-8",
       "nAB\x7f"
       "C\r\r ",
       "\x02"
       "AC"},
      {"above ASCII in the C locale", "C", "n\xe9x\r\r ", std::string("\x01X\0", 3)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
    const PipedRun run = runPiped(QLMTOVEL_PATH, {.arguments = {"users.qlm", "USERS.DAT"},
                                                  .input = c.keys,
                                                  .workingDirectory = dir.path(),
                                                  .environment = {{"LC_ALL", c.locale}}});
    EXPECT_EQ(run.status, 0) << c.label << "\n" << run.output;
    EXPECT_EQ(readFile(dir.file("USERS.DAT")).substr(202, 3), c.acp) << c.label;
  }
}

TEST(KeysAndSignalsTest, AScriptWithLineEndsAnswersTheDialogue) {
  // The form a here-document gives: one answer per line, Enter as an empty line.
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  writeFile(dir.file("USERS.DAT"), "old");
  const PipedRun run = runPiped(QLMTOVEL_PATH, {.arguments = {"users.qlm", "USERS.DAT"},
                                                .input = "y\n\n\n\n",
                                                .workingDirectory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Overwrite [Y/n] :YES\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[YES]:YES\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[NO]:NO\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" succesfully converted :  1 users\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(dir.file("USERS.DAT")).size(), kTargetBytes);
}

TEST(KeysAndSignalsTest, TerminalKeysAndTheBreak) {
  static const struct {
    const char* label;
    bool signalKeys;                  // the terminal's ISIG
    std::vector<std::string> writes;  // each one write to the terminal, a pause between
    int status;
    std::string shown;  // row 1 after "ready"
  } cases[] = {
      {"LF typed (Enter before raw mode)", true, {"\n", "\x1b"}, 0, "<13><27>done"},
      {"CR LF is one Enter", true, {"\r\n", "\x1b"}, 0, "<13><27>done"},
      {"Ctrl-C then a key in one write", true, {"\x03y"}, 255, "^C"},
      {"a key, then Ctrl-C and a key", true, {"a", "\x03y"}, 255, "<97>^C"},
      {"ISIG off: byte 3 is the break", false, {"\x03"}, 255, "^C"},
      {"ISIG off: Ctrl-C then a key in one write", false, {"\x03y"}, 255, "^C"},
      {"ISIG off: a key, then Ctrl-C and a key", false, {"a", "\x03y"}, 255, "<97>^C"},
      // As the driver's ISIG flush does: what came with the break is dropped, all of it.
      {"ISIG off: a key, Ctrl-C and a key in one write", false, {"a\x03y"}, 255, "^C"},
  };
  for (const auto& c : cases) {
    PtyOptions options;
    options.arguments = {"write", "ready", "keys", "2", "write", "done"};
    options.signalKeys = c.signalKeys;
    PtySession session(kProbe, options);
    ASSERT_TRUE(session.waitForText("ready")) << c.label;
    for (const std::string& bytes : c.writes) {
      session.pump(50);
      session.send(bytes);
    }
    EXPECT_EQ(session.waitForExit(), c.status) << c.label << "\n" << session.screen();
    EXPECT_EQ(session.row(1), "ready" + c.shown) << c.label;
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow())) << c.label;
  }
}

TEST(KeysAndSignalsTest, ByteThreeStopsTheStartPromptWithIsigOff) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
  PtyOptions options;
  options.arguments = {"users.qlm", "USERS.DAT"};
  options.workingDirectory = dir.path();
  options.signalKeys = false;
  PtySession session(QLMTOVEL_PATH, options);
  ASSERT_TRUE(session.waitForText("[YES]:"));
  session.send("\r\r");
  ASSERT_TRUE(session.waitForText("abort now"));
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(), 255) << session.screen();
  EXPECT_NE(session.screen().find("abort now^C"), std::string::npos) << session.screen();
  EXPECT_EQ(session.screen().find("converting"), std::string::npos) << session.screen();
  EXPECT_FALSE(pathExists(dir.file("USERS.DAT")));
}

TEST(KeysAndSignalsTest, EverySignalThatEndsTheProcessPutsTheTerminalBack) {
  std::vector<std::pair<std::string, int>> signals = {
      {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT},     {"SIGUSR1", SIGUSR1},
      {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM}, {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
      {"SIGXCPU", SIGXCPU}, {"SIGSYS", SIGSYS},   {"SIGTRAP", SIGTRAP},
  };
#if defined(__linux__)  // only Linux ends a process on these
  signals.insert(signals.end(), {{"SIGIO", SIGIO}, {"SIGPWR", SIGPWR}});
#if defined(SIGSTKFLT)
  signals.insert(signals.end(), {{"SIGSTKFLT", SIGSTKFLT}});
#endif
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  signals.insert(signals.end(), {{"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX}});
#endif
  for (const auto& [name, number] : signals) {
    TempDir dir;  // where a core file would go
    PtyOptions options;
    options.arguments = {"color", "12", "write", "prompt", "key"};
    options.workingDirectory = dir.path();
    PtySession session(kProbe, options);
    ASSERT_TRUE(session.waitForText("prompt")) << name;
    EXPECT_FALSE(sameSettings(session.settingsBefore(), session.settingsNow()))
        << name << ": raw mode while waiting for a key";
    session.signal(number);
    EXPECT_EQ(session.waitForExit(), 128 + number) << name;
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow())) << name;
  }
}

TEST(KeysAndSignalsTest, ASignalIgnoredAtTheStartStaysIgnored) {
  // As nohup leaves SIGHUP: whoever started the program wants it to go on.
  PtyOptions options;
  options.arguments = {"-c", "trap '' HUP USR1; exec \"$0\" write prompt key", kProbe};
  PtySession session("/bin/sh", options);
  ASSERT_TRUE(session.waitForText("prompt"));
  session.signal(SIGHUP);
  session.signal(SIGUSR1);
  session.pump(100);
  session.send("k");
  EXPECT_EQ(session.waitForExit(), 0) << session.screen();
  EXPECT_EQ(session.row(1), "prompt<107>");
}

TEST(KeysAndSignalsTest, AltWithAKeyIsNoEsc) {
  // Alt-y is 0 and 21, Alt-a 0 and 30: both bytes are keys the question and the editor ignore;
  // so are Alt-! and Alt-é, which have no PC Alt code: never Esc.
  {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
    writeFile(dir.file("USERS.DAT"), "keep");
    PtySession session(QLMTOVEL_PATH,
                       {.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
    ASSERT_TRUE(session.waitForText("] :"));
    session.send("\x1by");
    session.pump(150);
    EXPECT_EQ(session.row(3), kMark + " found :USERS.DAT    Overwrite [Y/n] :");
    session.send("n");
    EXPECT_EQ(session.waitForExit(), 1);
    EXPECT_EQ(session.row(3), kMark + " found :USERS.DAT    Overwrite [Y/n] :NO");
  }
  {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
    PtySession session(QLMTOVEL_PATH,
                       {.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
    ASSERT_TRUE(session.waitForText("[YES]:"));
    session.send("n");
    ASSERT_TRUE(session.waitForText("[NOR]:"));
    for (const char* alt : {"\x1b"
                            "a",
                            "\x1b!", "\x1b\xc3\xa9"}) {
      session.send(alt);
      session.pump(150);
    }
    session.send("b\r\r ");
    EXPECT_EQ(session.waitForExit(), 0) << session.screen();
    EXPECT_EQ(session.row(4), "Enter default ACP name [NOR]:B");
    EXPECT_EQ(static_cast<unsigned char>(readFile(dir.file("USERS.DAT"))[202]), 1);
    EXPECT_EQ(readFile(dir.file("USERS.DAT"))[203], 'B');
  }
}

TEST(KeysAndSignalsTest, APositionReportThatComesLateIsNeverAKey) {
  // On row 1 the report `ESC [ 1 ; 1 R` has the form of F3: taken as a key it would be 0 and 61.
  // The background colour before it, `ESC ] 11 ; rgb:...`, would be Alt-] and letters.
  for (const std::string color : {"", "rgb:ffff/ffff/ffff"}) {
    PtyOptions options;
    options.arguments = {"write", "ready", "key", "key"};
    options.startRow = 1;
    options.answerDelayMs = 600;  // past the program's wait for it
    options.backgroundColor = color;
    PtySession session(kProbe, options);
    ASSERT_TRUE(session.waitForText("ready")) << color;
    session.pump(800);  // the answers arrive while the key read waits
    session.send("x\x1b[A");
    EXPECT_EQ(session.waitForExit(), 0) << color;
    EXPECT_EQ(session.row(1), "ready<120><0>") << color;
    // Late, a light background still puts the PC's black behind the text written.
    EXPECT_EQ(session.background(1, 1), color.empty() ? -1 : 0) << color;
  }
}

TEST(KeysAndSignalsTest, APositionReportStillOwedAtTheEndDoesNotReachTheShell) {
  // The shell reads what is left on the terminal after the program; the report, answered
  // after the program stopped waiting for it, must not be there.
  static const struct {
    const char* label;
    const char* arguments;
    const char* color;  // the background colour answered before the report
  } cases[] = {
      {"the usage line", "", ""},
      {"an opening failure", "missing.qlm USERS.DAT", ""},
      {"the usage line, the background colour answered too", "", "rgb:ffff/ffff/ffff"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PtyOptions options;
    options.arguments = {"-c",
                         std::string("\"$0\" ") + c.arguments +
                             "; stty -icanon -echo min 0 time 5; printf '['; od -An -c; echo ']'",
                         QLMTOVEL_PATH};
    options.workingDirectory = dir.path();
    options.answerDelayMs = 500;
    options.backgroundColor = c.color;
    PtySession session("/bin/sh", options);
    EXPECT_EQ(session.waitForExit(), 0) << c.label << "\n" << session.screen();
    const std::string screen = session.screen();
    EXPECT_NE(screen.find("[]"), std::string::npos) << c.label << "\n" << screen;
    EXPECT_EQ(screen.find("033"), std::string::npos) << c.label << "\n" << screen;
  }
}

TEST(KeysAndSignalsTest, CtrlCWithIsigOffStopsAConversionWithinAFewRecords) {
  // 200,000 records of zeros (a sparse file: no disk for the userbase, taken with --any-records
  // though it holds no users), held on a slow disk so that the run is still converting when the
  // key comes, stopped at once, a little later and later still.
  constexpr std::size_t kRecords = 200000;
  for (const int afterMs : {0, 100, 250}) {
    TempDir dir;
    {
      const int fd = open(dir.file("users.qlm").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kRecords * kSourceBytes)), 0);
      close(fd);
    }
    HeldConversion held(dir.file("conversion.hold"));
    PtyOptions options;
    options.arguments = {"--any-records", "users.qlm", "USERS.DAT"};
    options.environment = held.environment();
    options.workingDirectory = dir.path();
    options.signalKeys = false;
    PtySession session(QLMTOVEL_PATH, options);
    ASSERT_TRUE(session.waitForText(kQuestion1)) << afterMs;
    session.send("\r\r");
    ASSERT_TRUE(session.waitForText(kStart)) << afterMs;
    session.send(" ");
    ASSERT_TRUE(session.waitForText("converting")) << afterMs;
    session.pump(afterMs);
    session.send("\x03");
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(session.waitForExit(), 255) << afterMs << "\n" << session.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2)) << afterMs;
    EXPECT_NE(session.screen().find("^C"), std::string::npos) << afterMs << session.screen();
    EXPECT_EQ(session.screen().find("succesfully"), std::string::npos) << afterMs;
    // A stopped run leaves no target, and takes the records it had written with it.
    EXPECT_FALSE(pathExists(dir.file("USERS.DAT"))) << afterMs;
    EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{}) << afterMs;
    EXPECT_TRUE(sameSettings(session.settingsBefore(), session.settingsNow())) << afterMs;
  }
}

TEST(KeysAndSignalsTest, SigttinAndSigttouStopLikeCtrlZAtEveryQuestion) {
  // Under a shell with job control the program stops: the shell then finds its terminal as it
  // was (icanon, not -icanon), and `fg` goes on with raw mode taken up again.
  static const struct {
    std::string prompt;
    std::string keys;
  } steps[] = {
      {"] :", "y"}, {kQuestion1, "n"}, {kEditor, "ab\r"}, {kQuestion2, "y"}, {kStart, " "},
  };
  for (const int signalNumber : {SIGTTIN, SIGTTOU}) {
    for (std::size_t stopAt = 0; stopAt < std::size(steps); ++stopAt) {
      const std::string label = std::string(signalNumber == SIGTTIN ? "SIGTTIN" : "SIGTTOU") +
                                " at " + steps[stopAt].prompt;
      TempDir dir;
      writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
      writeFile(dir.file("USERS.DAT"), "old");
      PtyOptions options;
      options.arguments = {"-m", "-c",
                           "\"$0\" users.qlm USERS.DAT; echo \"stopped $?\"; "
                           "stty -a | grep -o -- '-\\?icanon'; fg >/dev/null; echo \"status $?\"",
                           QLMTOVEL_PATH};
      options.workingDirectory = dir.path();
      PtySession session("/bin/sh", options);
      for (std::size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_TRUE(session.waitForText(steps[i].prompt)) << label << "\n" << session.screen();
        if (i == stopAt) {
          const int program = waitForChildOf(session);
          ASSERT_GT(program, 0) << label;
          kill(program, signalNumber);
          ASSERT_TRUE(session.waitForText("stopped " + std::to_string(128 + signalNumber)))
              << label << "\n"
              << session.screen();
          ASSERT_TRUE(session.waitForText("icanon")) << label << "\n" << session.screen();
          EXPECT_EQ(session.screen().find("-icanon"), std::string::npos) << label << "\n"
                                                                         << session.screen();
          session.pump(200);  // fg: the program goes on
        }
        session.send(steps[i].keys);
      }
      EXPECT_TRUE(session.waitForText("status 0")) << label << "\n" << session.screen();
      EXPECT_EQ(session.waitForExit(), 0) << label;
      const std::string target = readFile(dir.file("USERS.DAT"));
      ASSERT_EQ(target.size(), kTargetBytes) << label;
      EXPECT_EQ(target.substr(202, 3),
                "\x02"
                "AB")
          << label;
    }
  }
}

TEST(KeysAndSignalsTest, ASignalWhileThePositionIsOwedLeavesNothingForTheShell) {
  // The answer is held until the signal has been sent, and comes right after it, while the
  // program still waits for it.
  for (const int number :
       {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR,
        SIGSYS, SIGTRAP, SIGSTKFLT, SIGIO, SIGRTMIN, SIGRTMAX}) {
    TempDir dir;  // where a core file would go
    PtyOptions options;
    options.arguments = {"-c",
                         "\"$0\" write ready key; echo \" status $?\"; stty -icanon -echo min 0 "
                         "time 5; printf '['; od -An -c; echo ']'",
                         kProbe};
    options.workingDirectory = dir.path();
    options.holdAnswers = true;
    options.backgroundColor = "rgb:0/0/0";
    PtySession session("/bin/sh", options);
    const int program = waitForChildOf(session);
    ASSERT_GT(program, 0) << number;
    // Asked: the program waits for the answer now.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (session.backgroundQueries() == 0 && std::chrono::steady_clock::now() < bound) {
      session.pump(5);
    }
    ASSERT_EQ(session.backgroundQueries(), 1)
        << number << ": the program never asked for the background colour";
    kill(program, number);
    session.releaseAnswers();
    EXPECT_EQ(session.waitForExit(), 0) << number;
    const std::string screen = session.screen();
    EXPECT_NE(screen.find(" status " + std::to_string(128 + number)), std::string::npos)
        << number << "\n"
        << screen;
    EXPECT_NE(screen.find("[]"), std::string::npos) << number << "\n" << screen;
    EXPECT_EQ(screen.find("033"), std::string::npos) << number << "\n" << screen;
  }
}

TEST(KeysAndSignalsTest, APasteIntoTheEditorNeverBlocksEsc) {
  // 100,000 characters where three fit: a tone of 50 ms for each would take 83 minutes.
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
  PtySession session(QLMTOVEL_PATH,
                     {.arguments = {"users.qlm", "USERS.DAT"}, .workingDirectory = dir.path()});
  ASSERT_TRUE(session.waitForText(kQuestion1));
  session.send("n");
  ASSERT_TRUE(session.waitForText(kEditor));
  const auto start = std::chrono::steady_clock::now();
  // In pieces, so that a program that takes its time fails the test instead of holding it.
  const std::string piece(100, 'a');
  for (int sent = 0; sent < 100000; sent += static_cast<int>(piece.size())) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << sent;
    session.send(piece);
  }
  session.send("\x1b");
  EXPECT_EQ(session.waitForExit(), 1) << session.screen();
  // Within a second on an idle machine; the bound leaves room for a busy one.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(session.row(4), kEditor + "AAA");
  EXPECT_LE(session.bells(), 10);
  EXPECT_FALSE(pathExists(dir.file("USERS.DAT")));
}

}  // namespace

namespace {

TEST(KeysAndSignalsTest, AnEscInTheFirstSecondIsAnEscAndTheKeyAfterItItsOwn) {
  // The terminal answers both questions at once: an Esc then waits only the Esc delay, and the
  // key typed 300 ms after it is no Alt key. Also once a new window size made the program ask
  // for the position again.
  static const struct {
    const char* label;
    bool target;  // a USERS.DAT there: the overwrite question takes the keys
    bool resized;
    std::string after;  // the key 300 ms after the Esc
    std::string shown;
  } cases[] = {
      {"question 1: Esc, then n", false, false, "n", kQuestion1 + kMark + " aborted"},
      {"the overwrite question: Esc, then y", true, false, "y",
       kMark + " found :USERS.DAT    Overwrite [Y/n] :QUIT"},
      {"after a resize: Esc, then Enter", false, true, "\r", kQuestion1 + kMark + " aborted"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Sysop"));
    if (c.target) writeOldFile(dir.file("USERS.DAT"), "old");
    PtySession session(QLMTOVEL_PATH, {.arguments = {"users.qlm", "USERS.DAT"},
                                       .workingDirectory = dir.path(),
                                       .backgroundColor = "rgb:0000/0000/0000"});
    ASSERT_TRUE(session.waitForText(c.target ? "Overwrite [Y/n] :" : kQuestion1)) << c.label;
    if (c.resized) {
      session.resize(24, 80);
      session.pump(100);  // the program asks again, and has its answer
    }
    session.send("\x1b");
    session.pump(300);
    session.send(c.after);
    // Long before the second the old wait took, and with nothing more typed.
    EXPECT_EQ(session.waitForExit(5000), 1) << c.label << "\n" << session.screen();
    EXPECT_NE(session.screen().find(c.shown), std::string::npos) << c.label << "\n"
                                                                 << session.screen();
    if (c.target) {
      EXPECT_EQ(readFile(dir.file("USERS.DAT")), "old") << c.label;
    }
  }
}

}  // namespace
