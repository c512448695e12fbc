// Times one run of a program as its own process, from a parent that is small and holds
// nothing: a benchmark written in a language whose process grows (node) would otherwise have
// every fork copy its page tables, and time that too.
//
// Usage: timed_run PROGRAM [ARG...]
//
// Runs PROGRAM with its standard input, output and error on /dev/null and prints one line,
// "WALL_MS USER_MS SYSTEM_MS STATUS": the wall time from just before the fork to the end of the
// wait, the child's user and system time, and its exit status (128 + signal). Exit status 0, or
// 1 when the program cannot be started.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

double nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ms(const timeval& time) {
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: timed_run PROGRAM [ARG...]\n");
    return 2;
  }
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return 1;
  const double start = nowMs();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) != child) {
    if (errno != EINTR) return 1;
  }
  const double wall = nowMs() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.3f %.3f %.3f %d\n", wall, ms(usage.ru_utime), ms(usage.ru_stime), code);
  return code == 127 ? 1 : 0;
}
