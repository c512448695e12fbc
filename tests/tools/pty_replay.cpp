// Runs a program in the pseudo-terminal harness, types keys into it step by step, and prints
// how it ended and what its screen shows, so that a test outside C++ (the browser tests in
// web/tests/) can hold another build's screen against it.
//
// Usage: pty_replay [--background=rgb:RRRR/GGGG/BBBB] DIR PROGRAM COUNT [ARGUMENT...] [STEP...]
//
// The program runs with the COUNT arguments after COUNT, in DIR, on an 80 x 25 terminal in a
// UTF-8 locale that reports the given background colour when asked (none: it leaves the question
// unanswered). A STEP "?TEXT" waits until the screen shows TEXT, "!BYTES" types BYTES. Then it
// waits for the program's end and prints:
//
//   exit N                   the exit status
//   ROW                      25 lines: the text of each row, trailing blanks removed
//   CELLS                    25 lines: the colours of each row's 80 cells, as runs
//                            "FG/BG*COUNT" (palette indexes, -1 the terminal's default), with a
//                            "b" after BG for blinking cells, separated by blanks; FG is "_"
//                            for a blank cell, whose foreground shows nowhere (and which
//                            terminals set apart when they scroll or erase)
//   cursor ROW COLUMN        counted from 1
//
// Exit status 0, or 3 when a wait timed out (the screen is printed all the same). Standard error
// gets the time from the last key to the program's end ("N ms after the last key"), for the
// benchmarks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/pty_session.h"

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

std::string cellRuns(const PtySession& session, int row) {
  // The row's text has one character a cell: a byte that continues no UTF-8 character starts
  // the next cell.
  bool blank[kColumns + 1] = {};
  const std::string text = session.row(row);
  int column = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80) continue;
    if (++column <= kColumns) blank[column] = byte == ' ';
  }
  for (++column; column <= kColumns; ++column) blank[column] = true;
  std::string runs;
  std::string last;
  int count = 0;
  auto close = [&] {
    if (count == 0) return;
    if (!runs.empty()) runs += ' ';
    runs += last + "*" + std::to_string(count);
  };
  for (int column = 1; column <= kColumns; ++column) {
    std::string cell = (blank[column] ? "_" : std::to_string(session.foreground(row, column))) +
                       "/" + std::to_string(session.background(row, column)) +
                       (session.blink(row, column) ? "b" : "");
    if (cell != last) {
      close();
      last = cell;
      count = 0;
    }
    ++count;
  }
  close();
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  PtyOptions options;
  int first = 1;
  constexpr std::string_view kBackground = "--background=";
  if (argc > 1 && std::string_view(argv[1]).starts_with(kBackground)) {
    options.backgroundColor = std::string(argv[1] + kBackground.size());
    first = 2;
  }
  const int count = argc > first + 2 ? std::atoi(argv[first + 2]) : -1;
  if (count < 0 || first + 3 + count > argc) {
    std::fprintf(stderr,
                 "usage: pty_replay [--background=rgb:RRRR/GGGG/BBBB] DIR PROGRAM COUNT "
                 "[ARGUMENT...] [STEP...]\n");
    return 2;
  }
  options.workingDirectory = argv[first];
  options.environment = {{"LANG", "C.UTF-8"}};
  int next = first + 3;
  for (; next < first + 3 + count; ++next) options.arguments.push_back(argv[next]);
  PtySession session(argv[first + 1], options);
  int status = 0;
  auto lastKey = std::chrono::steady_clock::now();
  for (; next < argc; ++next) {
    const std::string step = argv[next];
    if (step.starts_with("?")) {
      if (!session.waitForText(step.substr(1))) {
        std::fprintf(stderr, "pty_replay: the screen never showed \"%s\"\n", step.c_str() + 1);
        status = 3;
        break;
      }
    } else if (step.starts_with("!")) {
      session.send(step.substr(1));
      lastKey = std::chrono::steady_clock::now();
    } else {
      std::fprintf(stderr, "pty_replay: a step begins with ? or !, not \"%s\"\n", step.c_str());
      return 2;
    }
  }
  const int exitStatus = session.waitForExit(120000);
  if (exitStatus < 0) status = 3;
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - lastKey);
  std::fprintf(stderr, "%lld ms after the last key\n", static_cast<long long>(took.count()));
  std::printf("exit %d\n", exitStatus);
  for (int row = 1; row <= kRows; ++row) std::printf("%s\n", session.row(row).c_str());
  for (int row = 1; row <= kRows; ++row) std::printf("%s\n", cellRuns(session, row).c_str());
  const auto [cursorRow, cursorColumn] = session.cursor();
  std::printf("cursor %d %d\n", cursorRow, cursorColumn);
  return status;
}
