#include "bench/converter_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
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

#include "tests/support/child_process.h"
#include "tests/support/descriptors.h"

namespace {

// The converter asks its first question (about the existing target, else about the ACP name)
// once the terminal is in raw mode: keys sent from then on stay queued until it reads them.
constexpr std::string_view kFirstPrompts[] = {"[Y/n] :", "[YES]:"};
// Device status report 6, the cursor position query, and a terminal's answer: row 1, column 1.
constexpr std::string_view kPositionQuery = "\x1b[6n";
constexpr std::string_view kPositionReport = "\x1b[1;1R";

// The name of the benchmark program, for its messages: the C library's name for it.
const char* programName() {
#if defined(__GLIBC__) || defined(__linux__)
  return program_invocation_short_name;
#else
  return getprogname();  // the BSDs and macOS
#endif
}

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "%s: %s: %s\n", programName(), what, std::strerror(errno));
  std::exit(1);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits for the child and fills in what its end tells.
void finish(Run& run, pid_t child, std::chrono::steady_clock::time_point start) {
  int waitStatus = 0;
  rusage usage{};
  while (::wait4(child, &waitStatus, 0, &usage) != child) {
    if (errno != EINTR) die("wait4");
  }
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  run.seconds = secondsSince(start);
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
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

std::vector<std::string> argumentsAfterProgram(const std::vector<std::string>& arguments) {
  return std::vector<std::string>(arguments.begin() + 1, arguments.end());
}

std::string workDir;

void removeWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(workDir, ignored);
}

}  // namespace

std::string_view keysFor(const std::string& target) {
  return std::filesystem::exists(target) ? "y\r\r " : "\r\r ";
}

Run runRedirected(const std::vector<std::string>& arguments, std::string_view keys,
                  const std::string& outputPath) {
  int input[2];
  if (!openPipe(input)) die("pipe");
  const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) die("open output");
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = startChild(arguments[0], {.arguments = argumentsAfterProgram(arguments),
                                                .input = input[0],
                                                .output = output,
                                                .errors = output});
  ::close(input[0]);
  ::close(output);
  // A few bytes fit in the pipe at once; the end of input follows them.
  if (!keys.empty() && ::write(input[1], keys.data(), keys.size()) < 0) die("write keys");
  ::close(input[1]);
  Run run;
  finish(run, child, start);
  return run;
}

Run runOnTerminal(const std::vector<std::string>& arguments, std::string_view keys,
                  double bytesPerSecond) {
  int master = -1;
  int slave = -1;
  if (!openPseudoTerminal(&master, &slave, 25, 80)) die("pseudo-terminal");
  const auto start = std::chrono::steady_clock::now();
  // The test environment: TERM=xterm and a UTF-8 locale, as the figures have always counted
  // the glyphs.
  const pid_t child = startChild(
      arguments[0], {.arguments = argumentsAfterProgram(arguments), .controllingTerminal = slave});
  ::close(slave);
  Run run;
  std::string seen;  // the output up to the first question, then nothing more is kept
  bool positionAnswered = false;
  bool keysSent = false;
  char buffer[65536];
  // A slow reader takes small pieces, so its pace is even.
  const std::size_t piece = bytesPerSecond > 0 ? 512 : sizeof buffer;
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    const int events = ::poll(&ready, 1, 60000);
    if (events < 0 && errno == EINTR) continue;
    if (events <= 0) {
      std::fprintf(stderr, "%s: the program on the terminal hangs; killed\n", programName());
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
  finish(run, child, start);
  ::close(master);
  return run;
}

void expectSuccess(const Run& run, const char* what) {
  if (run.status != 0) {
    std::fprintf(stderr, "%s: %s ended with status %d\n", programName(), what, run.status);
    std::exit(1);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void generate(const std::string& generatorPath, long records, const std::string& path) {
  const Run run = runRedirected({generatorPath, std::to_string(records), path}, "", "/dev/null");
  expectSuccess(run, "make_userbase");
}

void makeWorkDir(const char* prefix) {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp");
  workDir = pattern;
  std::atexit(removeWorkDir);
}

std::string inWorkDir(const char* name) { return workDir + "/" + name; }

long parsePositive(const char* text, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0) {
    std::fprintf(stderr, "%s: %s must be a positive number, not '%s'\n", programName(), what, text);
    std::exit(2);
  }
  return value;
}
