// Starts the child processes of the tests and the benchmarks, all the same way: every signal at
// its default action and none blocked, as a shell starts a program, whatever the test process
// has set for itself (a runner that ignores SIGPIPE for its own writes hands nothing on); the
// test environment, TERM=xterm and LANG=C.UTF-8 (LC_ALL and LC_CTYPE unset) without NO_COLOR or
// ESCDELAY, with the given variables on top;
// then the given folder, user, file size limit and standard streams.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A standard stream of the child: a descriptor of this process to hand over, or one of these.
inline constexpr int kInheritStream = -1;  // this process's own (or the controlling terminal)
inline constexpr int kClosedStream = -2;   // none: the descriptor is closed in the child

struct ChildOptions {
  std::vector<std::string> arguments{};                            // after the program path
  std::vector<std::pair<std::string, std::string>> environment{};  // on top of the test one
  std::string workingDirectory{};                                  // empty: the current one
  int input = kInheritStream;
  int output = kInheritStream;
  int errors = kInheritStream;
  // A pseudo-terminal's slave: the child leads a session of its own with it as its controlling
  // terminal (Ctrl-C there is its SIGINT), and it is every standard stream not given otherwise.
  int controllingTerminal = -1;
  int userId = -1;                    // run as this user when >= 0; needs root
  int groupId = -1;                   // and this group (-1: the group of the user's number)
  std::int64_t fileSizeLimit = -1;    // RLIMIT_FSIZE in bytes; negative: no limit
  bool ignoreFileSizeSignal = false;  // SIGXFSZ ignored, so a write past the limit fails instead
};

// Starts `program`; returns its process id. When nothing needs a fork (no terminal, user or
// limit), posix_spawn starts it: that spares a copy of the test process's page tables, which
// under the address sanitizer are huge. A child that cannot be set up exits with 125 (the user)
// or 126 (the working directory, the terminal, the limit), one whose program cannot be run with
// 127, and says why on its standard error.
pid_t startChild(const std::string& program, const ChildOptions& options);
