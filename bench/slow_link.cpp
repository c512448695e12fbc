// The converter's output to a terminal, as a link to a remote terminal feels it:
//
//   (a) the bytes the converter sends to a terminal of 80 x 25 over a whole run (dialogue,
//       conversion, summary) for 100,000 and for 1,000,000 records, read from the master of
//       a pseudo-terminal as fast as they come: the screen shows only what changed, so the
//       count should hardly grow with the records; goal under 190,000 bytes for 1,000,000
//       records (1% of the 19 bytes a record that sending every name costs);
//   (b) a 100,000-record run on a pseudo-terminal whose reader takes at most 250,000 bytes a
//       second (an ssh session over a slow line), against the same run redirected to a file:
//       median of the ratio of the wall times, goal 1.3 or less.
//
// Usage: slow_link [ROUNDS]   (default 5 rounds for (b))
//
// The keys answer both questions with Enter and start the conversion, after a "y" to the
// overwrite question once the target exists. Everything is made in a fresh temporary
// directory, which is removed at the end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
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
const std::string kGenerator = MAKE_USERBASE_PATH;

constexpr double kSlowLinkBytesPerSecond = 250'000;
constexpr long long kBytesGoal = 190'000;
constexpr double kSlowLinkGoal = 1.3;

constexpr std::string_view kNewTargetKeys = "\r\r ";
constexpr std::string_view kExistingTargetKeys = "y\r\r ";
std::string_view keysFor(const std::string& target) {
  return std::filesystem::exists(target) ? kExistingTargetKeys : kNewTargetKeys;
}
// The first question (about the existing target, else about the ACP name) comes once the
// terminal is in raw mode: keys sent from then on stay queued until they are read.
constexpr std::string_view kFirstPrompts[] = {"[Y/n] :", "[YES]:"};
// The cursor position query, and a terminal's answer: row 1, column 1.
constexpr std::string_view kPositionQuery = "\x1b[6n";
constexpr std::string_view kPositionReport = "\x1b[1;1R";

struct Run {
  double seconds = 0;
  long long bytes = 0;  // read from the terminal
  int status = -1;      // exit status, or 128 + signal
};

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "slow_link: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

int waitFor(pid_t child) {
  int waitStatus = 0;
  while (::waitpid(child, &waitStatus, 0) != child) {
    if (errno != EINTR) die("waitpid");
  }
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  if (!keys.empty() && ::write(input[1], keys.data(), keys.size()) < 0) die("write keys");
  ::close(input[1]);
  Run run;
  run.status = waitFor(child);
  run.seconds = secondsSince(start);
  return run;
}

// Sleeps until `start` + `seconds`.
void sleepUntil(std::chrono::steady_clock::time_point start, double seconds) {
  const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(seconds));
  const auto now = std::chrono::steady_clock::now();
  if (due <= now) return;
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - now).count();
  timespec pause = {static_cast<time_t>(left / 1'000'000'000),
                    static_cast<long>(left % 1'000'000'000)};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// The converter on a pseudo-terminal of 80 x 25. Everything it writes is read from the master
// and counted, at most `bytesPerSecond` on average (0: as fast as it comes), and thrown away,
// but for the cursor position query, which is answered as a terminal would; the keys go in
// once the first question is on the screen.
Run runOnTerminal(const std::vector<std::string>& arguments, std::string_view keys,
                  double bytesPerSecond) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) die("openpty");
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  const auto start = std::chrono::steady_clock::now();
  // The test environment: TERM=xterm and a UTF-8 locale, as the figures have always counted
  // the glyphs.
  const pid_t child = startChild(
      arguments[0], {.arguments = std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                     .controllingTerminal = slave});
  ::close(slave);
  Run run;
  std::string seen;  // the output up to the first question, then nothing more is kept
  bool positionAnswered = false;
  bool keysSent = false;
  // A slow reader takes small pieces, so its pace is even.
  char buffer[65536];
  const std::size_t piece = bytesPerSecond > 0 ? 512 : sizeof buffer;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    const int events = ::poll(&ready, 1, 60000);
    if (events < 0 && errno == EINTR) continue;
    if (events <= 0) {
      std::fprintf(stderr, "slow_link: the converter on the terminal hangs; killed\n");
      ::kill(child, SIGKILL);
      break;
    }
    const ssize_t got = ::read(master, buffer, piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // EIO: the child's side of the terminal is closed
    run.bytes += got;
    if (bytesPerSecond > 0) sleepUntil(start, static_cast<double>(run.bytes) / bytesPerSecond);
    if (keysSent) continue;
    seen.append(buffer, static_cast<std::size_t>(got));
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
  run.status = waitFor(child);
  run.seconds = secondsSince(start);
  ::close(master);
  return run;
}

void expectSuccess(const Run& run, const char* what) {
  if (run.status != 0) {
    std::fprintf(stderr, "slow_link: %s ended with status %d\n", what, run.status);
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

std::string workDir;

void removeWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(workDir, ignored);
}

void makeWorkDir() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "qlmtovel-slow-link-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp");
  workDir = pattern;
  std::atexit(removeWorkDir);
}

long parsePositive(const char* text, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0) {
    std::fprintf(stderr, "slow_link: %s must be a positive number, not '%s'\n", what, text);
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? static_cast<int>(parsePositive(argv[1], "ROUNDS")) : 5;
  makeWorkDir();
  const std::string source = workDir + "/users.qlm";
  const std::string target = workDir + "/USERS.DAT";
  const std::string output = workDir + "/output.txt";
  const auto onTerminal = [&](double bytesPerSecond) {
    return runOnTerminal({kConverter, source, target}, keysFor(target), bytesPerSecond);
  };
  const auto redirected = [&] {
    return runRedirected({kConverter, source, target}, keysFor(target), output);
  };

  // (a) The bytes of one whole run each.
  for (const long records : {100'000L, 1'000'000L}) {
    generate(records, source);
    const Run run = onTerminal(0);
    expectSuccess(run, "the converter on the terminal");
    std::printf("bytes to the terminal for %ld records: %lld (%.2f a record, %.3f s)", records,
                run.bytes, static_cast<double>(run.bytes) / static_cast<double>(records),
                run.seconds);
    if (records == 1'000'000L) {
      std::printf("; goal under %lld: %s", kBytesGoal, run.bytes < kBytesGoal ? "met" : "MISSED");
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  // (b) Alternately, after a warm-up of each, so a change in the machine's load touches both
  // sides of a ratio alike.
  generate(100'000, source);
  expectSuccess(onTerminal(kSlowLinkBytesPerSecond), "the converter on the slow terminal");
  expectSuccess(redirected(), "the redirected converter");
  std::vector<double> ratios, slowTimes, redirectedTimes, slowBytes;
  for (int round = 0; round < rounds; ++round) {
    const Run slow = onTerminal(kSlowLinkBytesPerSecond);
    expectSuccess(slow, "the converter on the slow terminal");
    const Run plain = redirected();
    expectSuccess(plain, "the redirected converter");
    ratios.push_back(slow.seconds / plain.seconds);
    slowTimes.push_back(slow.seconds);
    redirectedTimes.push_back(plain.seconds);
    slowBytes.push_back(static_cast<double>(slow.bytes));
  }
  const double ratio = median(ratios);
  std::printf(
      "slow link (250 kB/s) / redirected, 100000 records, %d rounds: median ratio %.2f "
      "(slow link %.3f s for %.0f bytes, redirected %.3f s; goal <= %.2f: %s)\n",
      rounds, ratio, median(slowTimes), median(slowBytes), median(redirectedTimes), kSlowLinkGoal,
      ratio <= kSlowLinkGoal ? "met" : "MISSED");
  return 0;
}
