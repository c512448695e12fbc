// Runs a program in a pseudo-terminal and renders what it writes with libvterm, so tests see
// the screen as a user would: characters, palette colours, blink, cursor, bells, exit status.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct PtyOptions {
  std::vector<std::string> arguments;                            // after the program path
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of TERM=xterm
  std::string workingDirectory;                                  // empty: the current one
  int rows = 25;
  int columns = 80;
  int startRow = 1;  // the cursor is moved here (1-based) before the program starts
  // What the shell left on the start row before the program starts, the cursor after it.
  std::string shellText;
  // The terminal's ISIG before the program starts: off, Ctrl-C arrives as the byte 3.
  bool signalKeys = true;
  // The terminal's answers (the cursor position report) reach the program this much later, as
  // over a slow link.
  int answerDelayMs = 0;
  // The terminal's answers wait until the test calls releaseAnswers() and go out
  // answerDelayMs after that: for a test that must do something before they come, however
  // slow the machine.
  bool holdAnswers = false;
  // The background colour the terminal reports when asked (OSC 11), as `rgb:RRRR/GGGG/BBBB`,
  // ended by ST or, with backgroundEndsWithBell, by BEL. Empty: the question goes unanswered,
  // as libvterm leaves it.
  std::string backgroundColor;
  bool backgroundEndsWithBell = false;
  // Replaces the terminal's own answers: when the program asks for its cursor position, these
  // bytes are sent instead, piece by piece (each one write), the first answerDelayMs after the
  // question and each next one answerGapMs after the one before. Only the first question is
  // answered so; the background colour question is then answered by nothing but these.
  std::vector<std::string> scriptedAnswers;
  int answerGapMs = 0;
  // A terminal that takes its bytes as ISO-8859-1, as one in such a locale does: 0xA0..0xFF are
  // characters, 0x80..0x9F the C1 controls (0x9B is CSI). False: UTF-8.
  bool latin1 = false;
  // Standard output goes to this file instead of the terminal (which stays the controlling
  // terminal and standard input). Empty: the terminal.
  std::string outputFile;
};

class PtySession {
 public:
  PtySession(const std::string& program, PtyOptions options = {});
  ~PtySession();  // kills a child that still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types bytes as the terminal would send them for keys.
  void send(std::string_view bytes);
  // Pumps output until the screen shows `text` somewhere; false after the timeout. The
  // default bounds are long enough for a machine loaded with other work: only a wait that
  // fails takes them.
  bool waitForText(std::string_view text, int timeoutMs = 20000);
  // Pumps output until the program ends; returns its exit status, 128 + signal when it was
  // killed, or -1 after the timeout.
  int waitForExit(int timeoutMs = 30000);
  // Pumps whatever output comes within `ms`.
  void pump(int ms);

  // The UTF-8 text of row `row` (1-based), trailing blanks removed.
  std::string row(int row) const;
  // The whole screen, rows joined with '\n', trailing blanks and empty rows at the end removed.
  std::string screen() const;
  // The rows that left the screen at the top (scrolled, or pushed up by a shorter window),
  // then the screen, as screen() joins them: all the program wrote that is left.
  std::string transcript() const;
  // Palette index of the foreground of a cell (1-based); -1 when the colour is the default.
  int foreground(int row, int column) const;
  int background(int row, int column) const;
  bool blink(int row, int column) const;
  // The cursor as (row, column), 1-based.
  std::pair<int, int> cursor() const;
  // Whether the terminal draws its cursor now (DECTCEM), and how often it was hidden.
  bool cursorVisible() const;
  int cursorHidings() const;
  // How many times the program rang the terminal's bell.
  int bells() const;
  // How many times the program asked for the background colour.
  int backgroundQueries() const;
  // How many answers the terminal gave to the program's questions (the cursor position, the
  // background colour): none means it was asked nothing it answers.
  int answers() const;
  // Bytes of 0x80..0x9F the terminal received: C1 controls in ISO-8859-1 (counted in both modes).
  int c1Bytes() const;
  // Every byte the program wrote to the terminal, as written.
  const std::string& received() const;

  // The terminal's settings: before the program started and now.
  const termios& settingsBefore() const;
  termios settingsNow() const;

  // Gives the window a new size, as dragging a terminal window would: the program gets
  // SIGWINCH. The screen keeps its cells where they fit (no reflow).
  void resize(int rows, int columns);

  void signal(int signalNumber);
  // Lets the answers held by holdAnswers go, and gives every later one at once.
  void releaseAnswers();
  int pid() const;

 private:
  struct State;
  State* state_;
};
