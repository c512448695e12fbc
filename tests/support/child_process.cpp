/*
 * Starts a program as a child process with the streams, environment, working directory, user and
 * limits a test asks for. The parent first builds the argument and environment arrays; then
 * posix_spawn starts the plain cases, and fork with a hand-written setup starts those that need a
 * terminal of their own, another user, a file size limit or an ignored SIGXFSZ. Both ways give the
 * child default signal actions and an empty signal mask. The caller gets the process id, and
 * nothing here waits for the child.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

// Prints the text for the current errno, so a caller whose failed call returns its error instead
// must store it there first. Ends the whole test process.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "child_process: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// True for an inherited entry that must not reach the child. The "=" check makes the whole name
// count: "TERM=vt100" matches TERM, "TERMINFO=/x" does not, as an "I" follows.
bool isOneOf(std::string_view entry, const ChildOptions& options) {
  for (const std::string_view name :
       {"TERM", "NO_COLOR", "ESCDELAY", "LANG", "LC_ALL", "LC_CTYPE", "XDG_STATE_HOME"}) {
    if (entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=') {
      return true;
    }
  }
  for (const auto& [name, value] : options.environment) {
    if (entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=') {
      return true;
    }
  }
  return false;
}

// The journals of every run the tests start go to a folder of this test process's own (one for
// each user a run is started as), never to the state folder of whoever runs the tests: no run
// meets a journal that another test, or another checkout's tests, left behind.
const std::string& stateHomeFor(int userId) {
  static std::map<int, std::unique_ptr<TempDir>> homes;
  std::unique_ptr<TempDir>& home = homes[userId];
  if (!home) {
    home = std::make_unique<TempDir>();
    // Mode 0700 below admits only the owner, so a run started as another user must own its folder.
    // Group -1 leaves the group unchanged.
    if (userId >= 0 && ::chown(home->path().c_str(), static_cast<uid_t>(userId), -1) != 0) {
      fail("chown of the state folder");
    }
    ::chmod(home->path().c_str(), 0700);
  }
  return home->path();
}

// Inherited entries are filtered before the test's own are added, so a variable the test sets does
// not also appear with its old value.
std::vector<std::string> environmentOf(const ChildOptions& options) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!isOneOf(*entry, options)) entries.emplace_back(*entry);
  }
  bool termGiven = false;
  bool localeGiven = false;
  bool stateGiven = false;
  for (const auto& [name, value] : options.environment) {
    entries.push_back(name + "=" + value);
    termGiven = termGiven || name == "TERM";
    // One of the three names is enough: a test that sets only LC_ALL gets no LANG entry.
    localeGiven = localeGiven || name == "LANG" || name == "LC_ALL" || name == "LC_CTYPE";
    stateGiven = stateGiven || name == "XDG_STATE_HOME";
  }
  if (!stateGiven) entries.push_back("XDG_STATE_HOME=" + stateHomeFor(options.userId));
  if (!termGiven) entries.emplace_back("TERM=xterm");
  // A UTF-8 locale unless the test names one: whoever runs the tests may have none set.
  if (!localeGiven) entries.emplace_back("LANG=C.UTF-8");
  return entries;
}

// The pointers lead into the strings themselves, so `texts` must outlive them and stay unchanged.
// The closing null marks the end of the array for exec.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The descriptor that becomes standard stream `target`, or a kind of stream.
int streamFor(int given, const ChildOptions& options) {
  if (given == kInheritStream && options.controllingTerminal >= 0) {
    return options.controllingTerminal;
  }
  return given;
}

// In the child: says on its standard error why it cannot go on, and ends it with `status`.
[[noreturn]] void childFails(int status, const char* what, const char* subject) {
  // Taken before the first write, which may change errno.
  const char* reason = std::strerror(errno);
  for (const char* piece : {"child_process: ", what, " ", subject, ": ", reason, "\n"}) {
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, piece, std::strlen(piece));
  }
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be flushed a second time.
  _exit(status);
}

// In the child, after fork: only async-signal-safe calls.
[[noreturn]] void setUpAndRun(const ChildOptions& options, char** argv, char** envp) {
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across exec, so each is reset. The calls for SIGKILL and SIGSTOP
  // fail, which does no harm.
  for (int number = 1; number < NSIG; ++number) sigaction(number, &defaultAction, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (options.controllingTerminal >= 0) {
    // Only a session leader can take a controlling terminal, so setsid comes first.
    if (setsid() < 0 || ioctl(options.controllingTerminal, TIOCSCTTY, 0) != 0) _exit(126);
  }
  const int streams[3] = {streamFor(options.input, options), streamFor(options.output, options),
                          streamFor(options.errors, options)};
  for (int target = 0; target < 3; ++target) {
    if (streams[target] == kClosedStream) {
      close(target);
    } else if (streams[target] >= 0 && dup2(streams[target], target) < 0) {
      _exit(126);
    }
  }
  // The terminal's own descriptor goes, unless it is one of the three.
  if (options.controllingTerminal > STDERR_FILENO) close(options.controllingTerminal);
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
    childFails(126, "cannot enter", options.workingDirectory.c_str());
  }
  if (options.userId >= 0) {
    const auto id = static_cast<uid_t>(options.userId);
    // Without a group the user's number serves for both: user 1000 with group -1 runs as group
    // 1000.
    const auto group = static_cast<gid_t>(options.groupId >= 0 ? options.groupId : options.userId);
    // setuid comes last because it gives up the privilege that the two group calls need.
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(id) != 0) {
      childFails(125, "cannot become the user", "given");
    }
  }
  if (options.fileSizeLimit >= 0) {
    const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                          static_cast<rlim_t>(options.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  // Must follow the reset loop above, which would undo it. A write past the limit then fails with
  // EFBIG instead of ending the program.
  if (options.ignoreFileSizeSignal) signal(SIGXFSZ, SIG_IGN);
  execve(argv[0], argv, envp);
  childFails(127, "cannot execute", argv[0]);
}

pid_t spawn(const ChildOptions& options, char** argv, char** envp) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int streams[3] = {options.input, options.output, options.errors};
  for (int target = 0; target < 3; ++target) {
    if (streams[target] == kClosedStream) {
      posix_spawn_file_actions_addclose(&actions, target);
    } else if (streams[target] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, streams[target], target);
    }
  }
  if (!options.workingDirectory.empty()) {
    // Takes effect before the exec, so a relative program path is looked up from the new
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the two signal sets above would be disregarded.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // posix_spawn returns its error number, while fail reads errno.
    errno = error;
    fail("posix_spawn");
  }
  return pid;
}

}  // namespace

pid_t startChild(const std::string& program, const ChildOptions& options) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<std::string> environment = environmentOf(options);
  std::vector<char*> envp = pointersTo(environment);

  // posix_spawn offers no setting for a given user, a resource limit or an ignored signal.
  const bool needsFork = options.controllingTerminal >= 0 || options.userId >= 0 ||
                         options.fileSizeLimit >= 0 || options.ignoreFileSizeSignal;
  if (!needsFork) return spawn(options, argv.data(), envp.data());
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  // Does not return, so only the parent reaches the line below.
  if (pid == 0) setUpAndRun(options, argv.data(), envp.data());
  return pid;
}
