// Runs a program in the pseudo-terminal harness, types keys into it step by step, and prints
// how it ended and what its screen shows, so that a test outside C++ (the browser tests in
// web/tests/) can hold another build's screen against it.
//
// Usage: pty_replay DIR PROGRAM COUNT [ARGUMENT...] [STEP...]
//
// The program runs with the COUNT arguments after COUNT in DIR on an 80 x 25 terminal in a UTF-8
// locale. A STEP "?TEXT" waits until the screen shows TEXT, "!BYTES" types BYTES. Then it waits for
// the program's end and prints "exit N" and the 25 rows of the screen, one a line, trailing blanks
// removed. Exit status 0, or 3 when a wait timed out (the screen is printed all the same). Standard
// error gets the time from the last key to the program's end ("N ms after the last key"), for the
// benchmarks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

int main(int argc, char** argv) {
  const int count = argc >= 4 ? std::atoi(argv[3]) : -1;
  if (count < 0 || 4 + count > argc) {
    std::fprintf(stderr, "usage: pty_replay DIR PROGRAM COUNT [ARGUMENT...] [STEP...]\n");
    return 2;
  }
  PtyOptions options;
  options.workingDirectory = argv[1];
  options.environment = {{"LANG", "C.UTF-8"}};
  int next = 4;
  for (; next < 4 + count; ++next) options.arguments.push_back(argv[next]);
  PtySession session(argv[2], options);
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
  for (int row = 1; row <= 25; ++row) std::printf("%s\n", session.row(row).c_str());
  return status;
}
