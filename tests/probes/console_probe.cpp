// Drives the console from its arguments, so tests can run it in a pseudo-terminal or with pipes
// and look at the screen. Commands, in order:
//
//   write TEXT        writeText; `\xHH` in TEXT is the byte HH, `\\` a backslash
//   line              writeLine
//   number V W        writeNumber(V, W)
//   color C           setTextColor(C)
//   move C R          moveCursor(C, R); R `row`: the row `row` read
//   row               reads the cursor's row (cursorRow) for a later `move C row`
//   key               readKey, then writes the byte read as "<N>"
//   keys N            N times key
//   tone HZ MS        playTone(HZ, MS)
//   position          writes the cursor row as "@ROW" (where it lands shows the column)
//   pause MS          waits without any console call
//   await FILE        creates FILE, then waits without any console call until the break or a
//                     new window size comes: a busy spell that ends when the test has acted
//   spin TEXT         forever: TEXT written from column 1 of the cursor's row
//   for MS TEXT       for MS milliseconds: TEXT written from column 1 of the cursor's row
//   exit CODE         endProgram(CODE)
//   stop CODE         runTimeStop(CODE)
//
// After the last command: endProgram(0). An unknown command ends with 99.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "process/program_end.h"

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unescape(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      bytes += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
               hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
      bytes += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
      i += 3;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

long long nowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void showKey() {
  const std::uint8_t key = readKey();
  writeText("<" + std::to_string(key) + ">");
}

void pause(int milliseconds) {
  timespec left = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// SIGINT and SIGWINCH are blocked from before FILE is made until the wait has begun, so a
// signal sent as soon as the test sees the file cannot come between the two and be missed.
void awaitSignal(const std::string& file) {
  sigset_t awaited;
  sigset_t before;
  sigemptyset(&awaited);
  sigaddset(&awaited, SIGINT);
  sigaddset(&awaited, SIGWINCH);
  sigprocmask(SIG_BLOCK, &awaited, &before);
  const int made = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (made >= 0) close(made);
  sigset_t waiting = before;
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGWINCH);
  sigsuspend(&waiting);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  startConsole();
  int keptRow = 0;
  int i = 1;
  const auto next = [&]() -> std::string_view { return i < argc ? argv[i++] : ""; };
  const auto number = [&]() { return std::atoi(std::string(next()).c_str()); };
  while (i < argc) {
    const std::string_view command = next();
    if (command == "write") {
      writeText(unescape(next()));
    } else if (command == "line") {
      writeLine();
    } else if (command == "number") {
      const int value = number();
      writeNumber(value, number());
    } else if (command == "color") {
      setTextColor(number());
    } else if (command == "move") {
      const int column = number();
      const std::string_view row = next();
      moveCursor(column, row == "row" ? keptRow : std::atoi(std::string(row).c_str()));
    } else if (command == "row") {
      keptRow = cursorRow();
    } else if (command == "key") {
      showKey();
    } else if (command == "keys") {
      for (int n = number(); n > 0; --n) showKey();
    } else if (command == "tone") {
      const int frequency = number();
      playTone(frequency, number());
    } else if (command == "position") {
      writeText("@" + std::to_string(cursorRow()));
    } else if (command == "pause") {
      pause(number());
    } else if (command == "await") {
      awaitSignal(std::string(next()));
    } else if (command == "spin") {
      const std::string text = unescape(next());
      for (;;) {
        moveCursor(1, cursorRow());
        writeText(text);
      }
    } else if (command == "for") {
      const long long until = nowMs() + number();
      const std::string text = unescape(next());
      while (nowMs() < until) {
        moveCursor(1, cursorRow());
        writeText(text);
      }
    } else if (command == "stop") {
      runTimeStop(static_cast<std::uint16_t>(number()));
    } else if (command == "exit") {
      endProgram(static_cast<std::uint16_t>(number()));
    } else {
      endProgram(99);
    }
  }
  endProgram(0);
}
