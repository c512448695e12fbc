// One run of the program in process, from its first step to its end, on the test platform:
// the same steps as main, over files in memory, keys from a script and a libvterm screen.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/test_platform.h"

struct ProgramRun {
  int status = -1;     // the exit status; -1 when the program never ended (it kept reading keys)
  std::string sent;    // the bytes the console sent
  std::string errors;  // the bytes it sent to standard error (text alone only)
  std::vector<std::pair<int, int>> tones;
  std::vector<long long> tonesAtMs;  // on the driven clock, as the run's sentAtMs
  std::vector<long long> sentAtMs;   // when each write to the device came
  long long startedAtMs = 0;         // the driven clock when the run started
  long long endedAtMs = 0;           // and when it ended
  int keysRead = 0;
  int questionsAsked = 0;
  bool rawModeEntered = false;
  bool terminalRestored = false;

  // The screen as the terminal shows it, rows joined with '\n', blanks at the ends of rows and
  // empty rows at the end left out; the plain text sent, without its CRs, on a plain console.
  std::string screen() const;
  // What went to standard error, without its CRs.
  std::string errorText() const;
  // The text of one row of the terminal (1-based).
  std::string row(int row) const;
  // Palette index of a cell's colour, -1 for the terminal's own.
  int foreground(int row, int column) const;
  const VtermTerminal& terminal() const { return *terminal_; }

  std::shared_ptr<VtermTerminal> terminal_;
  bool plain_ = false;
};

// Runs the program with `arguments` (after the program name) on `files`, which it leaves as
// the run left them. The console, the keys and the clock are as given.
ProgramRun runProgram(MemoryFileSystem& files, const std::vector<std::string>& arguments,
                      const KeyScript& keys = {}, const ConsoleSetup& console = {},
                      const DrivenClock& clock = {});
