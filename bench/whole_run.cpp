// The whole converter against the I/O floor, on a generated userbase, in one invocation:
//
//   (a) the converter with its output redirected against floor_io, which makes only the
//       system calls a conversion cannot do without: median of the ratio, goal 1.15 or less;
//   (b) the converter on a pseudo-terminal, whose master this program reads as fast as it
//       comes and throws away (answering the cursor position query, as a terminal does),
//       against the redirected converter: median of the ratio, goal 1.3 or less;
//   (c) the converter's peak resident memory for 1,000 and for 1,000,000 records: one record
//       buffer of each kind whatever the size, so the two should be within 10%.
//
// Usage: whole_run [RECORDS [ROUNDS]]   (defaults: 100000 records, 7 rounds)
//
// The programs run alternately, one after the other, after a warm-up run of each, so that a
// change in the machine's load or in the page cache touches both sides of a ratio alike. The
// keys answer both questions with Enter and start the conversion, after a "y" to the overwrite
// question once the target exists. Everything is made in a fresh temporary directory, which is
// removed at the end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

namespace {

const std::string kConverter = QLMTOVEL_PATH;
const std::string kFloor = FLOOR_IO_PATH;
const std::string kGenerator = MAKE_USERBASE_PATH;

// Enter at both questions and a blank to start; "y" first when the target is there already,
// which is so for every run after the first.
constexpr std::string_view kNewTargetKeys = "\r\r ";
constexpr std::string_view kExistingTargetKeys = "y\r\r ";
std::string_view keysFor(const std::string& target) {
  return std::filesystem::exists(target) ? kExistingTargetKeys : kNewTargetKeys;
}
// The converter asks its first question (about the existing target, else about the ACP name)
// once the terminal is in raw mode: keys sent from then on stay queued until it reads them.
constexpr std::string_view kFirstPrompts[] = {"[Y/n] :", "[YES]:"};
// Device status report 6, the cursor position query, and a terminal's answer: row 1, column 1.
constexpr std::string_view kPositionQuery = "\x1b[6n";
constexpr std::string_view kPositionReport = "\x1b[1;1R";

enum class Console { redirected, terminal };

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the child
  long peakKiB = 0;       // ru_maxrss of the child
  int status = -1;        // exit status, or 128 + signal
};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "whole_run: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

int statusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Run runOf(std::chrono::steady_clock::time_point start, const rusage& usage, int waitStatus) {
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return {secondsSince(start), seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss,
          statusOf(waitStatus)};
}

// Standard input a pipe holding `keys` (then its end), standard output and error a file.
Run runRedirected(const std::vector<std::string>& arguments, std::string_view keys,
                  const std::string& outputPath) {
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) die("pipe");
  const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) die("open output");
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = startChild(
      arguments[0], {.arguments = std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                     .input = input[0],
                     .output = output,
                     .errors = output});
  ::close(input[0]);
  ::close(output);
  // A few bytes fit in the pipe at once; the end of input follows them.
  if (!keys.empty() && ::write(input[1], keys.data(), keys.size()) < 0) die("write keys");
  ::close(input[1]);
  int waitStatus = 0;
  rusage usage{};
  if (::wait4(child, &waitStatus, 0, &usage) != child) die("wait4");
  return runOf(start, usage, waitStatus);
}

// The converter on a pseudo-terminal of 80 x 25: everything it writes is read from the master
// as it comes and thrown away, but for the cursor position query, which is answered as a
// terminal would; the keys go in once the first question is on the screen.
Run runOnTerminal(const std::vector<std::string>& arguments, std::string_view keys) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) die("openpty");
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = startChild(
      arguments[0], {.arguments = std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                     .controllingTerminal = slave});
  ::close(slave);
  std::string seen;  // the output up to the first question, then nothing more is kept
  bool positionAnswered = false;
  bool keysSent = false;
  char buffer[65536];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    const int events = ::poll(&ready, 1, 60000);
    if (events < 0 && errno == EINTR) continue;
    if (events <= 0) {
      std::fprintf(stderr, "whole_run: the converter on the terminal hangs; killed\n");
      ::kill(child, SIGKILL);
      break;
    }
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO: the child's side of the terminal is closed
    if (keysSent) continue;
    seen.append(buffer, static_cast<std::size_t>(got));
    // The converter asks where the cursor stands and waits a while for the answer, as every
    // terminal gives it: answered here too, or the wait would be timed as well.
    if (!positionAnswered && seen.find(kPositionQuery) != seen.npos) {
      if (::write(master, kPositionReport.data(), kPositionReport.size()) < 0) {
        die("write position report");
      }
      positionAnswered = true;
    }
    if (std::any_of(std::begin(kFirstPrompts), std::end(kFirstPrompts),
                    [&](std::string_view prompt) { return seen.find(prompt) != seen.npos; })) {
      if (::write(master, keys.data(), keys.size()) < 0) die("write keys");
      keysSent = true;
      seen.clear();
    }
  }
  int waitStatus = 0;
  rusage usage{};
  if (::wait4(child, &waitStatus, 0, &usage) != child) die("wait4");
  ::close(master);
  return runOf(start, usage, waitStatus);
}

void expectSuccess(const Run& run, const char* what) {
  if (run.status != 0) {
    std::fprintf(stderr, "whole_run: %s ended with status %d\n", what, run.status);
    std::exit(1);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void generate(long records, const std::string& path) {
  const Run run = runRedirected({kGenerator, std::to_string(records), path}, "", "/dev/null");
  expectSuccess(run, "make_userbase");
}

// The temporary directory of this run; removed at every exit, a failed one included.
std::string workDir;

void removeWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(workDir, ignored);
}

void makeWorkDir() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "qlmtovel-whole-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp");
  workDir = pattern;
  std::atexit(removeWorkDir);
}

std::string inWorkDir(const char* name) { return workDir + "/" + name; }

// Runs `first` and `second` alternately, `rounds` times after one warm-up of each, and prints
// the median of first/second with the median wall times, and on a second line the median CPU
// time (user and system) of each side: wall time well above it is time spent waiting.
void compare(const char* label, int rounds, double goal, const auto& first, const auto& second,
             const char* firstName, const char* secondName) {
  expectSuccess(first(), firstName);
  expectSuccess(second(), secondName);
  std::vector<double> ratios, firstTimes, secondTimes, firstCpu, secondCpu;
  for (int round = 0; round < rounds; ++round) {
    const Run a = first();
    expectSuccess(a, firstName);
    const Run b = second();
    expectSuccess(b, secondName);
    ratios.push_back(a.seconds / b.seconds);
    firstTimes.push_back(a.seconds);
    secondTimes.push_back(b.seconds);
    firstCpu.push_back(a.cpuSeconds);
    secondCpu.push_back(b.cpuSeconds);
  }
  const double ratio = median(ratios);
  std::printf("%s median ratio: %.2f (%s %.3f s, %s %.3f s; goal <= %.2f: %s)\n", label, ratio,
              firstName, median(firstTimes), secondName, median(secondTimes), goal,
              ratio <= goal ? "met" : "MISSED");
  std::printf("  cpu time: %s %.3f s, %s %.3f s\n", firstName, median(firstCpu), secondName,
              median(secondCpu));
  std::fflush(stdout);
}

long parsePositive(const char* text, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0) {
    std::fprintf(stderr, "whole_run: %s must be a positive number, not '%s'\n", what, text);
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? parsePositive(argv[1], "RECORDS") : 100000;
  const int rounds = argc > 2 ? static_cast<int>(parsePositive(argv[2], "ROUNDS")) : 7;
  makeWorkDir();
  const std::string source = inWorkDir("users.qlm");
  const std::string target = inWorkDir("USERS.DAT");
  const std::string floorTarget = inWorkDir("floor.dat");
  const std::string output = inWorkDir("output.txt");

  generate(records, source);
  std::printf("userbase: %ld records (%ld bytes), %d rounds after a warm-up\n", records,
              records * 1781, rounds);
  std::fflush(stdout);

  const auto redirected = [&] {
    return runRedirected({kConverter, source, target}, keysFor(target), output);
  };
  const auto floor = [&] { return runRedirected({kFloor, source, floorTarget}, "", output); };
  const auto terminal = [&] {
    return runOnTerminal({kConverter, source, target}, keysFor(target));
  };

  compare("redirected/floor", rounds, 1.15, redirected, floor, "converter", "floor");
  compare("terminal/redirected", rounds, 1.3, terminal, redirected, "terminal", "redirected");

  // Peak memory: the small userbase replaces the big one's files first, so the disk holds one
  // set at a time.
  std::filesystem::remove(floorTarget);
  long peak[2] = {0, 0};
  const long sizes[2] = {1000, 1000000};
  for (int i = 0; i < 2; ++i) {
    generate(sizes[i], source);
    const Run run = redirected();
    expectSuccess(run, "converter");
    peak[i] = run.peakKiB;
  }
  const double growth =
      100.0 * static_cast<double>(peak[1] - peak[0]) / static_cast<double>(peak[0]);
  std::printf(
      "peak resident memory: %ld KiB for 1,000 records, %ld KiB for 1,000,000 records "
      "(%+.1f%%; goal within 10%%: %s)\n",
      peak[0], peak[1], growth, std::abs(growth) <= 10.0 ? "met" : "MISSED");
  return 0;
}
