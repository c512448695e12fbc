// The Windows build, qlmtovel.exe, run under wine in the pseudo-terminal harness: wine shows the
// Windows console on the terminal it runs in, with colours, and turns the terminal's keys into
// console key events with PC scan codes, so the screen is checked as for the POSIX build. Both
// builds must write the same USERS.DAT, byte for byte, from the same userbase and answers.
//
// Wine draws the console from the top left of its own window of the terminal, so the runs start
// on row 1. What wine cannot show: Ctrl-Break (a terminal has no such key) and a Ctrl-C typed as
// a key (wine turns the terminal's Ctrl-C into the console's control event).
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/descriptors.h"
#include "tests/support/extended_keys.h"
#include "tests/support/fault_runs.h"
#include "tests/support/pty_session.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_files.h"

namespace {

const std::string kWine = WINE_PATH;
const std::string kWindowsProgram = WINDOWS_QLMTOVEL_PATH;
const std::string kPosixProgram = QLMTOVEL_PATH;
const std::string kHoldFileProbe = WINDOWS_HOLD_FILE_PROBE_PATH;
const std::string kCommandPromptProbe = WINDOWS_COMMAND_PROMPT_PROBE_PATH;
// Wine's first start in a fresh prefix takes seconds; later ones well under one.
constexpr int kWineTimeoutMs = 30000;

// Wine takes the arguments from the terminal's character set: UTF-8, so Müller.qlm arrives.
const std::vector<std::pair<std::string, std::string>> kWineEnvironment = {
    {"WINEDEBUG", "-all"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};

// A path of this machine as a Windows program names it: wine's drive Z: is the root.
std::string windowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// Started in a console of its own, as the Explorer starts it: wine makes the console for the
// program alone, which then closes with it.
std::unique_ptr<PtySession> startInOwnWindow(const TempDir& dir,
                                             std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), kWindowsProgram);
  return std::make_unique<PtySession>(kWine, PtyOptions{.arguments = arguments,
                                                        .environment = kWineEnvironment,
                                                        .workingDirectory = dir.path()});
}

// Started from a command prompt, which shares its console: the way the runs start it.
std::unique_ptr<PtySession> startWindowsProgram(const TempDir& dir,
                                                std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), windowsPath(kWindowsProgram));
  arguments.insert(arguments.begin(), kCommandPromptProbe);
  return std::make_unique<PtySession>(kWine, PtyOptions{.arguments = arguments,
                                                        .environment = kWineEnvironment,
                                                        .workingDirectory = dir.path()});
}

// Wine's console shows a prompt a moment before it has taken up the program's input mode: a key
// typed at once is now and then echoed by the console as well as read. The keys are typed once
// the console has had 100 ms to settle after what it showed.
void typeKeys(PtySession& session, std::string_view keys) {
  session.pump(100);
  session.send(keys);
}

PipedRun runPipedWindows(const TempDir& dir, const std::vector<std::string>& arguments,
                         const std::string& keys) {
  std::vector<std::string> all = {kWindowsProgram};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runPiped(kWine, {.arguments = all,
                          .input = keys,
                          .workingDirectory = dir.path(),
                          .environment = kWineEnvironment});
}

PipedRun runPipedPosix(const TempDir& dir, const std::vector<std::string>& arguments,
                       const std::string& keys) {
  return runPiped(kPosixProgram,
                  {.arguments = arguments, .input = keys, .workingDirectory = dir.path()});
}

// A second Windows program under the same wine server that holds a file open (the board itself,
// a scanner) with the sharing named ("none" or "no-delete"), from when it says so until this
// ends: its standard input is closed and it is waited for.
class HeldFile {
 public:
  HeldFile(const TempDir& dir, const std::string& name, const std::string& sharing) {
    int input[2];
    int output[2];
    if (!openPipe(input) || !openPipe(output)) return;
    pid_ = startChild(kWine, {.arguments = {kHoldFileProbe, name, sharing},
                              .environment = kWineEnvironment,
                              .workingDirectory = dir.path(),
                              .input = input[0],
                              .output = output[1]});
    ::close(input[0]);
    ::close(output[1]);
    toProbe_ = input[1];
    fromProbe_ = output[0];
  }
  ~HeldFile() {
    if (toProbe_ >= 0) ::close(toProbe_);
    if (fromProbe_ >= 0) ::close(fromProbe_);
    if (pid_ <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWineTimeoutMs);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the probe that holds the file never ended";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        return;
      }
      ::poll(nullptr, 0, 20);
    }
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Waits until the probe holds the file; what it said otherwise.
  std::string waitUntilHeld() {
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWineTimeoutMs);
    while (said.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (fromProbe_ < 0 || left.count() <= 0) return said + " (the probe never said it held it)";
      pollfd ready = {fromProbe_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char piece[64];
      const ssize_t got = ::read(fromProbe_, piece, sizeof piece);
      if (got <= 0) return said + " (the probe ended without holding it)";
      said.append(piece, static_cast<std::size_t>(got));
    }
    said.resize(said.find('\n'));
    if (!said.empty() && said.back() == '\r') said.pop_back();  // a Windows line end
    return said;
  }

 private:
  pid_t pid_ = -1;
  int toProbe_ = -1;
  int fromProbe_ = -1;
};

TEST(WineRunsTest, BannerAndUsage) {
  TempDir dir;
  auto session = startWindowsProgram(dir, {});
  EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 2);
  EXPECT_EQ(session->row(1), kBanner);
  EXPECT_EQ(session->row(2), kRule);
  EXPECT_EQ(session->row(3), kUsage);
  EXPECT_EQ(session->row(4), kHelpPointer);
  EXPECT_EQ(session->foreground(1, 1), kWhite);
  EXPECT_EQ(session->foreground(3, 1), kWhite);
}

// Started from the Explorer, the console window is the program's own and closes as it ends:
// the run waits for a key after its last line. Not from a command prompt (every other run
// here), not in a batch run (a scheduled task waits for nobody), not with the keys from a pipe.
// A userbase dropped on the program is its one path: the usage says what to type instead.
TEST(WineRunsTest, AWindowOfItsOwnWaitsForAKeyBeforeItCloses) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
  {
    auto session = startInOwnWindow(dir, {"users.qlm", "USERS.DAT"});
    ASSERT_TRUE(session->waitForText(kQuestion1, kWineTimeoutMs)) << session->screen();
    typeKeys(*session, "\r\r ");
    ASSERT_TRUE(session->waitForText("Press a key to close this window", kWineTimeoutMs))
        << session->screen();
    EXPECT_NE(session->screen().find("converted :  1 users"), std::string::npos)
        << session->screen();
    EXPECT_EQ(session->waitForExit(500), -1) << "it did not wait:\n" << session->screen();
    typeKeys(*session, "x");
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 0) << session->screen();
  }
  {
    // The path that the Explorer hands over, and the program's own, quoted, to type.
    auto session = startInOwnWindow(dir, {"users.qlm"});
    ASSERT_TRUE(session->waitForText("Press a key to close this window", kWineTimeoutMs))
        << session->screen();
    const std::string screen = session->screen();
    EXPECT_NE(screen.find("A userbase dropped on the program is one path of two; in a command "
                          "prompt:"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("  \"Z:\\"), std::string::npos) << screen;
    EXPECT_NE(screen.find("qlmtovel.exe\" \"users.qlm\" USERS.DAT"), std::string::npos) << screen;
    typeKeys(*session, "\r");
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 2) << screen;
  }
  {
    auto session = startInOwnWindow(dir, {"--batch", "--overwrite", "users.qlm", "USERS.DAT"});
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 0) << session->screen();
    EXPECT_EQ(session->screen().find("to close this window"), std::string::npos)
        << session->screen();
  }
  {
    auto session = startWindowsProgram(dir, {"users.qlm"});
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 2) << session->screen();
    EXPECT_EQ(session->screen().find("to close this window"), std::string::npos)
        << session->screen();
    EXPECT_EQ(session->screen().find("dropped"), std::string::npos) << session->screen();
  }
  const PipedRun piped = runPipedWindows(dir, {"users.qlm", "USERS.DAT"}, "y\r\r ");
  EXPECT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(piped.output.find("to close this window"), std::string::npos) << piped.output;
}

TEST(WineRunsTest, TheOverwriteQuestion) {
  static const struct {
    const char* label;
    std::string keys;
    std::string answer;
    int status;
  } cases[] = {
      {"declined", "n", "NO", 1},
      {"quit with Esc", "\x1b", "QUIT", 1},
      {"an extended key is ignored, then declined", "\x1b[B\x1bOPn", "NO", 1},
      // PgDn's scan code is 0x51, 'Q': never an answer.
      {"PgDn and Up are ignored, then declined", "\x1b[6~\x1b[An", "NO", 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
    writeOldFile(dir.file("USERS.DAT"), "old records");
    const FileState before = fileState(dir.file("USERS.DAT"));
    auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
    const std::string question = kMark + " found :USERS.DAT    Overwrite [Y/n] :";
    ASSERT_TRUE(session->waitForText(question, kWineTimeoutMs)) << c.label << session->screen();
    EXPECT_EQ(session->foreground(3, 10), kLightBlue) << c.label << ": the path";
    typeKeys(*session, c.keys);
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), c.status) << c.label;
    EXPECT_EQ(session->row(3), question + c.answer) << c.label;
    EXPECT_EQ(fileState(dir.file("USERS.DAT")), before) << c.label;
  }
}

// The dialogue through every step, with extended keys (Up: 0 and 72, 'H'; F1: 0 and 59, ';';
// Left: 0 and 75, 'K'), which enter and answer nothing, é, and Backspace in the name editor; the
// records are those of the POSIX build, and of the same keys from a pipe on either build.
TEST(WineRunsTest, TheDialogueWithAnExtendedKey) {
  TempDir dir;
  const std::string source = sourceRecord("Ann", 12) + sourceRecord("Bob", 250);
  writeFile(dir.file("users.qlm"), source);
  auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
  const std::vector<std::pair<std::string, std::string>> steps = {
      {kQuestion1, "\x1b[A"},  // Up: no answer
      {kQuestion1, "n"},
      {kEditor, "\xc3\xa9\x1bOPz"},  // é, F1 (nothing), z
      {kEditor + "\u00e9Z", "\x1b[Dq"},
      {kEditor + "\u00e9ZQ", "\x7f\r"},
      {kQuestion2, "y"},
      {kStart, " "},
  };
  for (const auto& [prompt, keys] : steps) {
    ASSERT_TRUE(session->waitForText(prompt, kWineTimeoutMs)) << prompt << "\n"
                                                              << session->screen();
    typeKeys(*session, keys);
  }
  ASSERT_EQ(session->waitForExit(kWineTimeoutMs), 0) << session->screen();
  EXPECT_EQ(session->row(3), kQuestion1 + "NO");
  EXPECT_EQ(session->row(4), kEditor + "\u00e9Z");
  EXPECT_EQ(session->row(5), kQuestion2 + "YES");
  EXPECT_EQ(session->foreground(3, static_cast<int>(kQuestion1.size()) + 1), kLightBlue);
  EXPECT_NE(session->screen().find(kMark + " succesfully converted :  2 users"), std::string::npos)
      << session->screen();

  TempDir posix;
  writeFile(posix.file("users.qlm"), source);
  // From a pipe the same keys are the same bytes: é as 0x82, DEL as Backspace.
  const std::string piped = "n\xc3\xa9zq\x7f\ry ";
  const PipedRun reference = runPipedPosix(posix, {"users.qlm", "USERS.DAT"}, piped);
  ASSERT_EQ(reference.status, 0) << reference.output;
  EXPECT_TRUE(readFile(dir.file("USERS.DAT")) == readFile(posix.file("USERS.DAT")));
  EXPECT_EQ(readFile(posix.file("USERS.DAT")).substr(202, 3), "\x02\x82Z");
  TempDir windowsPipe;
  writeFile(windowsPipe.file("users.qlm"), source);
  const PipedRun windowsPiped = runPipedWindows(windowsPipe, {"users.qlm", "USERS.DAT"}, piped);
  ASSERT_EQ(windowsPiped.status, 0) << windowsPiped.output << windowsPiped.errors;
  EXPECT_TRUE(readFile(windowsPipe.file("USERS.DAT")) == readFile(posix.file("USERS.DAT")));
}

TEST(WineRunsTest, NoExtendedKeyAnswersOrEntersAnything) {
  // Wine turns the terminal's sequences into console key events with the PC's keys and
  // modifiers; every one of them is ignored at each question and in the editor.
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann", 12));
  writeOldFile(dir.file("USERS.DAT"), "old records");
  auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
  const std::string keys = everyExtendedKey(/*allForms=*/false);
  const std::string overwrite = kMark + " found :USERS.DAT    Overwrite [Y/n] :";
  static const struct {
    const char* label;
    int row;
    std::string shown;
    std::string answer;
    std::string after;
  } steps[] = {
      {"the overwrite question", 3, overwrite, "y", overwrite + "YES"},
      {"question 1", 4, kQuestion1, "n", kQuestion1 + "NO"},
      {"the name editor", 5, kEditor, "ab", kEditor + "AB"},
      {"the name editor with a name", 5, kEditor + "AB", "\r", kEditor + "AB"},
      {"question 2", 6, kQuestion2, "y", kQuestion2 + "YES"},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(session->waitForText(step.shown, kWineTimeoutMs)) << step.label << "\n"
                                                                  << session->screen();
    typeKeys(*session, keys);
    session->pump(1000);  // wine takes its time with so many keys
    EXPECT_EQ(session->row(step.row), step.shown) << step.label << "\n" << session->screen();
    EXPECT_EQ(session->bells(), 0) << step.label;
    typeKeys(*session, step.answer);
    EXPECT_TRUE(session->waitForText(step.after, kWineTimeoutMs)) << step.label << "\n"
                                                                  << session->screen();
  }
  ASSERT_TRUE(session->waitForText(kStart, kWineTimeoutMs));
  typeKeys(*session, "\x1b[15;5~");  // any key starts, an extended one too
  ASSERT_EQ(session->waitForExit(kWineTimeoutMs), 0) << session->screen();
  const std::string target = readFile(dir.file("USERS.DAT"));
  ASSERT_EQ(target.size(), kTargetBytes);
  EXPECT_EQ(target.substr(202, 3),
            "\x02"
            "AB");
  EXPECT_EQ(static_cast<unsigned char>(target[535]), 1);
}

TEST(WineRunsTest, EscAbortsAndLeavesNoNewFile) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
  auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
  ASSERT_TRUE(session->waitForText(kQuestion1, kWineTimeoutMs)) << session->screen();
  typeKeys(*session, "\x1b");
  EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 1);
  EXPECT_NE(session->screen().find(kMark + " aborted"), std::string::npos) << session->screen();
  EXPECT_FALSE(pathExists(dir.file("USERS.DAT")));
}

TEST(WineRunsTest, CtrlCEndsTheRunWith255) {
  static const struct {
    const char* label;
    std::string prompt;
    std::string before;  // keys typed to get to the prompt
  } cases[] = {
      {"at the first question", kQuestion1, ""},
      {"in the name editor", kEditor, "n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
    auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
    ASSERT_TRUE(session->waitForText(kQuestion1, kWineTimeoutMs)) << c.label << session->screen();
    typeKeys(*session, c.before);
    ASSERT_TRUE(session->waitForText(c.prompt, kWineTimeoutMs)) << c.label;
    typeKeys(*session, "\x03");
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 255) << c.label;
    EXPECT_NE(session->screen().find("^C"), std::string::npos) << c.label << session->screen();
    EXPECT_FALSE(pathExists(dir.file("USERS.DAT"))) << c.label;
  }
}

TEST(WineRunsTest, TheSampleConvertsAsWithThePosixBuild) {
  TempDir dir;
  const std::string sample = readFile(std::string(SOURCE_DIR) + "/sample/users.qlm");
  writeFile(dir.file("users.qlm"), sample);
  auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
  for (const std::string& prompt : {kQuestion1, kQuestion2, kStart}) {
    ASSERT_TRUE(session->waitForText(prompt, kWineTimeoutMs)) << prompt << session->screen();
    typeKeys(*session, prompt == kStart ? " " : "\r");
  }
  ASSERT_EQ(session->waitForExit(kWineTimeoutMs), 0) << session->screen();
  EXPECT_NE(session->screen().find(kMark + " succesfully converted :  6 users"), std::string::npos)
      << session->screen();

  TempDir posix;
  writeFile(posix.file("users.qlm"), sample);
  ASSERT_EQ(runPipedPosix(posix, {"users.qlm", "USERS.DAT"}, "\r\r ").status, 0);
  const std::string expected = readFile(posix.file("USERS.DAT"));
  EXPECT_EQ(expected.size(), 6 * kTargetBytes);
  EXPECT_TRUE(readFile(dir.file("USERS.DAT")) == expected);
}

// The whole run on a window of 8 rows, so that it scrolls: what wine draws of the console's
// cells is what a terminal shows of the POSIX build's sequences, glyph and colour.
TEST(WineRunsTest, TheScreenIsThatOfThePosixBuild) {
  const std::string source = sourceRecord("Ann") + sourceRecord("Bartholomew") + sourceRecord("C");
  const auto run = [&](const std::string& program, std::vector<std::string> arguments,
                       std::vector<std::pair<std::string, std::string>> environment) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), source);
    auto session = std::make_unique<PtySession>(program, PtyOptions{.arguments = arguments,
                                                                    .environment = environment,
                                                                    .workingDirectory = dir.path(),
                                                                    .rows = 8,
                                                                    .columns = 60});
    for (const auto& [prompt, keys] : std::vector<std::pair<std::string, std::string>>{
             {kQuestion1, "n"}, {kEditor, "ab\r"}, {kQuestion2, "\r"}, {kStart, " "}}) {
      EXPECT_TRUE(session->waitForText(prompt, kWineTimeoutMs)) << prompt << session->screen();
      typeKeys(*session, keys);
    }
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 0) << session->screen();
    return session;
  };
  const auto windows =
      run(kWine, {kCommandPromptProbe, windowsPath(kWindowsProgram), "users.qlm", "USERS.DAT"},
          kWineEnvironment);
  const auto posix = run(kPosixProgram, {"users.qlm", "USERS.DAT"}, {});
  EXPECT_EQ(windows->screen(), posix->screen());
  EXPECT_NE(windows->screen().find(kMark + " succesfully converted :  3 users"), std::string::npos)
      << windows->screen();
  EXPECT_EQ(windows->screen().find(kBanner), std::string::npos) << "scrolled away";
  for (int row = 1; row <= 8; ++row) {
    for (int column = 1; column <= 60; ++column) {
      if (posix->row(row).size() < static_cast<std::size_t>(column)) break;
      EXPECT_EQ(windows->foreground(row, column), posix->foreground(row, column))
          << "row " << row << ", column " << column;
    }
  }
}

// A few thousand made-up users, every byte of each record noise (counted strings' lengths
// included), through both builds with each kind of answer, keys from a pipe.
TEST(WineRunsTest, BothBuildsWriteTheSameRecords) {
  static const struct {
    const char* label;
    std::string keys;
  } cases[] = {
      {"security level as ACP name, no EALL", "\r\r\r"},
      {"a default ACP name, EALL", "nxQ9\ry "},
      {"the default name NOR, line ends from a script", "n\n\nj\nz"},
  };
  const std::string userbase = madeUpUserbase(20251223, 3000);
  for (const auto& c : cases) {
    TempDir windows;
    TempDir posix;
    writeFile(windows.file("OLDUSERS.QLM"), userbase);
    writeFile(posix.file("OLDUSERS.QLM"), userbase);
    const PipedRun windowsRun = runPipedWindows(windows, {"OLDUSERS.QLM", "USERS.DAT"}, c.keys);
    const PipedRun posixRun = runPipedPosix(posix, {"OLDUSERS.QLM", "USERS.DAT"}, c.keys);
    ASSERT_EQ(windowsRun.status, 0) << c.label << windowsRun.output << windowsRun.errors;
    ASSERT_EQ(posixRun.status, 0) << c.label << posixRun.output;
    EXPECT_EQ(windowsRun.output, posixRun.output) << c.label << ": the plain text";
    const std::string expected = readFile(posix.file("USERS.DAT"));
    ASSERT_EQ(expected.size(), 3000 * kTargetBytes) << c.label;
    EXPECT_TRUE(readFile(windows.file("USERS.DAT")) == expected) << c.label;
  }
}

// The list and its CSV, piped: the POSIX build's bytes, lines never cut at the console's 80.
TEST(WineRunsTest, BothBuildsListTheSame) {
  std::string userbase = madeUpUserbase(20251225, 200);
  userbase.replace(0, kSourceBytes, sourceRecord("Sysop, \"the\" M\x81ller", -32768));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--list", "--any-records"},
        {"--list", "--csv", "--any-records", "--acp-map=0-99=new,100-199=USR", "--eall"}}) {
    TempDir windows;
    TempDir posix;
    writeFile(windows.file("OLDUSERS.QLM"), userbase);
    writeFile(posix.file("OLDUSERS.QLM"), userbase);
    std::vector<std::string> arguments = options;
    arguments.push_back("OLDUSERS.QLM");
    const PipedRun windowsRun = runPipedWindows(windows, arguments, "");
    const PipedRun posixRun = runPipedPosix(posix, arguments, "");
    ASSERT_EQ(posixRun.status, 0) << options[1] << posixRun.output;
    EXPECT_EQ(windowsRun.status, 0) << options[1] << windowsRun.errors;
    EXPECT_TRUE(windowsRun.output == posixRun.output) << options[1] << "\n"
                                                      << windowsRun.output.substr(0, 2000);
  }
}

// Paths in full Unicode: typed in UTF-8, taken from the system in UTF-16, opened by it, and
// shown through code page 437.
TEST(WineRunsTest, APathOutsideAscii) {
  TempDir dir;
  writeFile(dir.file("M\xC3\xBCller.qlm"), sourceRecord("Ann"));
  writeOldFile(dir.file("M\xC3\xBCller.dat"), "old");
  auto session = startWindowsProgram(dir, {"M\xC3\xBCller.qlm", "M\xC3\xBCller.dat"});
  const std::string question = kMark + " found :M\xC3\xBCLLER.DAT    Overwrite [Y/n] :";
  ASSERT_TRUE(session->waitForText(question, kWineTimeoutMs)) << session->screen();
  typeKeys(*session, "y\r\r ");
  ASSERT_EQ(session->waitForExit(kWineTimeoutMs), 0) << session->screen();
  EXPECT_EQ(readFile(dir.file("M\xC3\xBCller.dat")).size(), kTargetBytes);
}

// Windows programs answer "/?"; the help names the manual beside the program, not man.
TEST(WineRunsTest, HelpAsWindowsHasIt) {
  TempDir dir;
  for (const char* word : {"/?", "--help", "-h"}) {
    const PipedRun run = runPipedWindows(dir, {word}, "");
    EXPECT_EQ(run.status, 0) << word << "\n" << run.output;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
              "Usage: qlmtovel [OPTIONS] USERBASE USERS.DAT")
        << word;
    EXPECT_NE(run.output.find("\nThe manual: qlmtovel.html, beside the program\n"),
              std::string::npos)
        << word << "\n"
        << run.output;
    EXPECT_EQ(run.output.find("man qlmtovel"), std::string::npos) << word;
  }
  const PipedRun notAlone = runPipedWindows(dir, {"/?", "USERS.DAT"}, "");
  EXPECT_EQ(notAlone.status, 2) << notAlone.output;
  EXPECT_NE(notAlone.output.find(kMark + " option must stand alone :/?\n"), std::string::npos)
      << notAlone.output;
}

// The reasons under a failed opening are those of the POSIX build, a folder known as one.
TEST(WineRunsTest, AFailedOpeningSaysWhy) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder.qlm").c_str(), 0755), 0);
  for (const char* source : {"missing.qlm", "folder.qlm"}) {
    const PipedRun windows = runPipedWindows(dir, {source, "USERS.DAT"}, "");
    const PipedRun posix = runPipedPosix(dir, {source, "USERS.DAT"}, "");
    EXPECT_EQ(windows.status, 1) << source << "\n" << windows.output;
    EXPECT_EQ(windows.output, posix.output) << source;
  }
}

// USERS.DAT is replaced only by a whole conversion, on Windows too: a stop keeps the old file
// and leaves no new file beside it, a whole run puts the new one in its place, and a read-only
// target is refused as before.
TEST(WineRunsTest, TheOldTargetIsKeptUntilTheNewOneIsWhole) {
  const std::string userbase = madeUpUserbase(/*seed=*/12, /*count=*/4);
  static const struct {
    const char* label;
    std::string tail;  // after the userbase's records
    bool readOnly;
    std::string keys;
    int status;
  } cases[] = {
      {"a whole conversion", "", false, "y\r\r ", 0},
      {"a userbase that ends in a piece of a record", "piece", false, "y\r\r ", 100},
      {"a read-only target", "", true, "y", 1},
      {"the keys end at the start prompt", "", false, "y\r\r", 1},
  };
  TempDir posix;
  writeFile(posix.file("users.qlm"), userbase);
  ASSERT_EQ(runPipedPosix(posix, {"users.qlm", "USERS.DAT"}, "\r\r ").status, 0);
  const std::string expected = readFile(posix.file("USERS.DAT"));
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), userbase + c.tail);
    writeOldFile(dir.file("USERS.DAT"), "the old users");
    if (c.readOnly) ::chmod(dir.file("USERS.DAT").c_str(), 0444);
    const FileState before = fileState(dir.file("USERS.DAT"));
    const PipedRun run = runPipedWindows(dir, {"users.qlm", "USERS.DAT"}, c.keys);
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.output << run.errors;
    if (c.status == 0) {
      EXPECT_TRUE(readFile(dir.file("USERS.DAT")) == expected) << c.label;
    } else {
      EXPECT_EQ(fileState(dir.file("USERS.DAT")), before) << c.label;
    }
    if (c.readOnly) {
      EXPECT_NE(run.output.find(kMark + " unable to create :USERS.DAT"), std::string::npos)
          << c.label << "\n"
          << run.output;
    }
    EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{}) << c.label;
  }
}

TEST(WineRunsTest, CtrlCAtTheStartPromptKeepsTheOldTarget) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
  writeOldFile(dir.file("USERS.DAT"), "the old users");
  const FileState before = fileState(dir.file("USERS.DAT"));
  auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
  ASSERT_TRUE(session->waitForText("Overwrite [Y/n] :", kWineTimeoutMs)) << session->screen();
  typeKeys(*session, "y");
  ASSERT_TRUE(session->waitForText(kQuestion1, kWineTimeoutMs)) << session->screen();
  typeKeys(*session, "\r\r");
  ASSERT_TRUE(session->waitForText(kStart, kWineTimeoutMs)) << session->screen();
  // While it waits there, a second conversion onto the same target is refused at once.
  const PipedRun second =
      runPipedWindows(dir, {"--batch", "--overwrite", "users.qlm", "USERS.DAT"}, "");
  EXPECT_EQ(second.status, 1) << second.output << second.errors;
  EXPECT_NE(second.output.find(" is being written by another conversion"), std::string::npos)
      << second.output;
  typeKeys(*session, "\x03");
  EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 255) << session->screen();
  EXPECT_EQ(fileState(dir.file("USERS.DAT")), before);
  EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{});
}

TEST(WineRunsTest, ATargetThatAppearsDuringTheRunIsKept) {
  // No USERS.DAT when the run begins; one appears while it waits at the start prompt (another
  // program's, never asked about): the whole new file does not take its name.
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
  auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
  ASSERT_TRUE(session->waitForText(kQuestion1, kWineTimeoutMs)) << session->screen();
  typeKeys(*session, "\r\r");
  ASSERT_TRUE(session->waitForText(kStart, kWineTimeoutMs)) << session->screen();
  ASSERT_EQ(newFilesBeside(dir.file("USERS.DAT")).size(), 1u) << "its new file, under its own name";
  writeOldFile(dir.file("USERS.DAT"), "another program's");
  const FileState before = fileState(dir.file("USERS.DAT"));
  typeKeys(*session, " ");
  EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 80) << session->screen();
  EXPECT_NE(session->screen().find("USERS.DAT appeared during the conversion; it is kept"),
            std::string::npos)
      << session->screen();
  EXPECT_EQ(fileState(dir.file("USERS.DAT")), before);
  EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{});
}

// Another program that holds USERS.DAT keeps it from being replaced: sharing nothing, it is seen
// at the opening, before the overwrite question, and nothing is converted; sharing all but its
// replacing (a reader opened once the conversion waits at the start prompt), the rename is
// refused at the end. Either way the old file stays as it was and no new file is left beside it.
TEST(WineRunsTest, ATargetInUseByAnotherProgramIsKept) {
  TempDir dir;
  writeFile(dir.file("users.qlm"), sourceRecord("Ann"));
  writeOldFile(dir.file("USERS.DAT"), "the old users");
  const FileState before = fileState(dir.file("USERS.DAT"));
  {
    HeldFile holder(dir, "USERS.DAT", "none");
    ASSERT_EQ(holder.waitUntilHeld(), "held");
    auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 1) << session->screen();
    EXPECT_EQ(session->row(3), kMark + " unable to create :USERS.DAT") << session->screen();
    EXPECT_EQ(session->row(4), "  is in use by another program") << session->screen();
    EXPECT_EQ(session->screen().find("Overwrite"), std::string::npos) << session->screen();
    EXPECT_EQ(fileState(dir.file("USERS.DAT")), before);
    EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{});
  }
  auto session = startWindowsProgram(dir, {"users.qlm", "USERS.DAT"});
  ASSERT_TRUE(session->waitForText("Overwrite [Y/n] :", kWineTimeoutMs)) << session->screen();
  typeKeys(*session, "y");
  ASSERT_TRUE(session->waitForText(kQuestion1, kWineTimeoutMs)) << session->screen();
  typeKeys(*session, "\r\r");
  ASSERT_TRUE(session->waitForText(kStart, kWineTimeoutMs)) << session->screen();
  ASSERT_EQ(newFilesBeside(dir.file("USERS.DAT")).size(), 1u) << "its new file";
  HeldFile reader(dir, "USERS.DAT", "no-delete");
  ASSERT_EQ(reader.waitUntilHeld(), "held");
  typeKeys(*session, " ");
  EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 32) << session->screen();
  EXPECT_NE(session->screen().find("Runtime error 032 at "), std::string::npos)
      << session->screen();
  EXPECT_NE(session->screen().find("  USERS.DAT is in use by another program; it is kept"),
            std::string::npos)
      << session->screen();
  EXPECT_EQ(fileState(dir.file("USERS.DAT")), before);
  EXPECT_EQ(newFilesBeside(dir.file("USERS.DAT")), std::vector<std::string>{});
}

// The checks of the userbase at its opening are the POSIX build's: a size that is no whole
// number of records stops the run before any question, a file that holds no user records (its
// first record no user's, a USERS.DAT, an archive, zero bytes) is declined when the keys come
// from a pipe, unless --any-records says yes.
TEST(WineRunsTest, AFileThatCannotBeAUserbaseIsKnownAtTheOpening) {
  std::string text;
  while (text.size() < 3 * kSourceBytes) text += "Lines of a README, not a userbase. ";
  text.resize(3 * kSourceBytes);
  // The USERS.DAT of 1781 users, a whole number of userbase records, as the POSIX build makes
  // it.
  TempDir made;
  writeFile(made.file("users.qlm"), madeUpUserbase(/*seed=*/5, 1781));
  ASSERT_EQ(runPipedPosix(made, {"--batch", "users.qlm", "USERS.DAT"}, "").status, 0);
  const std::string usersDat = readFile(made.file("USERS.DAT"));
  const std::string userbase = madeUpUserbase(/*seed=*/4, 2);
  static const struct {
    const char* label;
    int file;  // 0 a userbase cut short, 1 text, 2 a USERS.DAT, 3 a zip, 4 zero bytes
    std::vector<std::string> options;
    int status;
    std::string why;
  } cases[] = {
      {"a userbase cut short", 0, {}, 100, "  its size: 2 whole records and 5 bytes left over"},
      {"text", 1, {}, 1, "texts too long in record 1"},
      {"text, --any-records", 1, {"--any-records"}, 0, "texts too long in record 1"},
      {"a USERS.DAT",
       2,
       {},
       1,
       "  it reads as a USERS.DAT: are the two paths the wrong way round?"},
      {"a zip archive", 3, {}, 1, "  it is a zip archive"},
      {"zero bytes", 4, {}, 1, "  records 1 to 2 are all zero bytes"},
      {"zero bytes, --batch --any-records",
       4,
       {"--batch", "--overwrite", "--any-records"},
       0,
       "  records 1 to 2 are all zero bytes"},
  };
  for (const auto& c : cases) {
    const std::string files[] = {userbase + "piece", text, usersDat,
                                 "PK\x03\x04" + userbase.substr(4),
                                 std::string(2 * kSourceBytes, '\0')};
    TempDir dir;
    writeFile(dir.file("users.qlm"), files[c.file]);
    writeOldFile(dir.file("USERS.DAT"), "the old users");
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"users.qlm", "USERS.DAT"});
    const PipedRun windows = runPipedWindows(dir, arguments, "yy\r\r ");
    EXPECT_EQ(windows.status, c.status) << c.label << "\n" << windows.output << windows.errors;
    EXPECT_NE(windows.output.find(c.why), std::string::npos) << c.label << "\n" << windows.output;
    const std::string windowsTarget = readFile(dir.file("USERS.DAT"));
    if (c.status != 0) {
      EXPECT_EQ(windowsTarget, "the old users") << c.label;
    }
    writeOldFile(dir.file("USERS.DAT"), "the old users");
    const PipedRun posix = runPipedPosix(dir, arguments, "yy\r\r ");
    EXPECT_EQ(windows.output, posix.output) << c.label;
    EXPECT_TRUE(windowsTarget == readFile(dir.file("USERS.DAT"))) << c.label;
  }
}

// The two paths the wrong way round: a target that reads as a userbase is named before the
// overwrite question and asked about once more, at the console (Enter declines) as in a batch
// run and from a pipe (declined unless --any-records), as on POSIX. A target in a folder that
// is not there and an empty path give the POSIX build's reasons.
TEST(WineRunsTest, ATargetThatReadsAsAUserbaseIsAskedAboutOnceMore) {
  const std::string userbase = madeUpUserbase(/*seed=*/7, 3);
  const std::string other = madeUpUserbase(/*seed=*/8, 2);
  {
    TempDir dir;
    writeFile(dir.file("other.qlm"), other);
    writeOldFile(dir.file("users.qlm"), userbase);
    const FileState before = fileState(dir.file("users.qlm"));
    auto session = startWindowsProgram(dir, {"other.qlm", "users.qlm"});
    ASSERT_TRUE(session->waitForText("Overwrite [Y/n] :", kWineTimeoutMs)) << session->screen();
    typeKeys(*session, "\r");
    ASSERT_TRUE(session->waitForText("Replace a userbase with USERS.DAT records [y/N]:"))
        << session->screen();
    typeKeys(*session, "\r");
    EXPECT_EQ(session->waitForExit(kWineTimeoutMs), 1) << session->screen();
    EXPECT_NE(
        session->screen().find(kMark + " it reads as a userbase, not a USERS.DAT :USERS.QLM\n" +
                               kMark + " found :USERS.QLM    Overwrite [Y/n] :YES\n" +
                               "Replace a userbase with USERS.DAT records [y/N]:NO\n"),
        std::string::npos)
        << session->screen();
    EXPECT_EQ(fileState(dir.file("users.qlm")), before);
  }
  static const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::string keys;
    int status;
    std::string shown;
  } cases[] = {
      {"from a pipe",
       {"other.qlm", "users.qlm"},
       "yy\r\r ",
       1,
       "Replace a userbase with USERS.DAT records [y/N]:NO\n"},
      {"from a pipe, --any-records",
       {"--any-records", "other.qlm", "users.qlm"},
       "y\r\r ",
       0,
       "Replace a userbase with USERS.DAT records [y/N]:YES\n"},
      {"--batch --overwrite",
       {"--batch", "--overwrite", "other.qlm", "users.qlm"},
       "",
       1,
       "Replace a userbase with USERS.DAT records [y/N]:NO\n"},
      {"a folder that is not there",
       {"other.qlm", "none/USERS.DAT"},
       "",
       1,
       "  path not found (3)\n"},
      {"an empty userbase path", {"", "users.qlm"}, "", 2, kMark + " the userbase path is empty\n"},
      {"an empty target path", {"other.qlm", ""}, "", 2, kMark + " the USERS.DAT path is empty\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("other.qlm"), other);
    writeOldFile(dir.file("users.qlm"), userbase);
    const PipedRun windows = runPipedWindows(dir, c.arguments, c.keys);
    EXPECT_EQ(windows.status, c.status) << c.label << "\n" << windows.output << windows.errors;
    EXPECT_NE(windows.output.find(c.shown), std::string::npos) << c.label << "\n" << windows.output;
    const std::string windowsTarget = readFile(dir.file("users.qlm"));
    writeOldFile(dir.file("users.qlm"), userbase);
    const PipedRun posix = runPipedPosix(dir, c.arguments, c.keys);
    EXPECT_EQ(windows.status, posix.status) << c.label;
    EXPECT_EQ(windows.output, posix.output) << c.label;
    EXPECT_TRUE(windowsTarget == readFile(dir.file("users.qlm"))) << c.label;
    EXPECT_EQ(windowsTarget == userbase, c.status != 0) << c.label;
  }
}

// A folder as the target means USERS.DAT in it, named with either separator; a name that ends
// in one and is no folder is refused.
TEST(WineRunsTest, AFolderAsTheTargetMeansUsersDatInIt) {
  static const struct {
    const char* label;
    std::string target;
    int status;
    std::string shown;
  } cases[] = {
      {"a folder", "out", 0, kMark + " found :OUT\\USERS.DAT    Overwrite [Y/n] :YES\n"},
      {"a folder named with \\", "out\\", 0,
       kMark + " found :OUT\\USERS.DAT    Overwrite [Y/n] :YES\n"},
      {"a folder named with /", "out/", 0,
       kMark + " found :OUT/USERS.DAT    Overwrite [Y/n] :YES\n"},
      {"a file named as a folder", "old.dat\\", 1,
       kMark + " unable to create :old.dat\\\n  names a folder, but is a file\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    writeFile(dir.file("users.qlm"), sourceRecord("Ann") + sourceRecord("Bob"));
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    writeOldFile(dir.file("out/USERS.DAT"), "the old users");
    writeOldFile(dir.file("old.dat"), "old");
    const PipedRun run = runPipedWindows(dir, {"users.qlm", c.target}, "y\r\r ");
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.output << run.errors;
    EXPECT_NE(run.output.find(kHead + c.shown), std::string::npos) << c.label << "\n" << run.output;
    EXPECT_EQ(readFile(dir.file("out/USERS.DAT")).size(), c.status == 0 ? 2 * kTargetBytes : 13)
        << c.label;
    EXPECT_EQ(readFile(dir.file("old.dat")), "old") << c.label;
  }
}

}  // namespace
