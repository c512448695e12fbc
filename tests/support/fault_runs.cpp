/*
 * Runs the program with its streams on pipes or a pseudo-terminal and gathers what it writes, how
 * it ended and the terminal's settings into a FaultRun. The constructor opens the descriptors and
 * starts the child; from then on a poll loop drives it, in step for one child and in
 * runConcurrently for many. Both hand readable descriptors to takeReadable and the end of the
 * child to reap or reapIfEnded, which lead to takeEnd, where ended_ is set and the pipes are
 * drained. A descriptor of -1 is closed or was never opened, and poll passes over it. The
 * functions at the end write and look at userbase files.
 */
#include "tests/support/fault_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>

#include "tests/support/child_process.h"
#include "tests/support/descriptors.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait lasts at most before waitpid looks for the end of a child that has no
// process descriptor.
constexpr int kExitCheckMs = 10;

// Aborts the whole test process, so callers need no error path. The text of errno is printed:
// nothing that may change it should come between a failed call and this one.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fault_runs: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// Cut to whole milliseconds, so 0.9 ms left counts as 0, which callers take as the deadline
// passed. It is never negative, because poll would read that as a wait without end.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads what is there without waiting; false at the end of the stream (or an error).
bool readAvailable(int descriptor, std::string* into) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
      if (into != nullptr) into->append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Still open but empty for now. This needs a non-blocking descriptor: on a blocking one the
    // loop would hang in read once the last bytes were taken.
    if (got < 0 && errno == EAGAIN) return true;
    return false;  // 0: end of the stream; EIO: a terminal whose other side is gone
  }
}

void setNonBlocking(int descriptor) {
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
}

// Storing -1 makes a second close harmless, even after the number has been given to another file,
// and takes the descriptor out of later polls.
void closeIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

}  // namespace

std::string FaultRun::describe() const {
  std::string text;
  if (timedOut) text += "timed out; ";
  text += exited ? "exit " + std::to_string(exitCode) : "signal " + std::to_string(signal);
  text += "\noutput: " + output + "\nerrors: " + errors;
  return text;
}

FaultChild::FaultChild(const std::string& program, const FaultRunOptions& options) {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  if (options.terminalInput) {
    if (!openPseudoTerminal(&terminal_, &terminalSlave_, 25, 80)) fail("pseudo-terminal");
    if (::tcgetattr(terminalSlave_, &run_.settingsBefore) != 0) fail("tcgetattr");
    run_.hadTerminal = true;
  } else {
    // The keys are few: they all fit in the pipe, and its end follows them.
    if (options.input.size() > 4096) fail("more keys than a pipe holds at once");
    if (!openPipe(input)) fail("pipe");
    if (!options.input.empty() && ::write(input[1], options.input.data(), options.input.size()) !=
                                      static_cast<ssize_t>(options.input.size())) {
      fail("write keys");
    }
    closeIfOpen(input[1]);
  }
  if (options.output != OutputKind::closed && !openPipe(output)) fail("pipe");
  // With the reading end gone before the child exists, its very first write meets a pipe
  // without a reader.
  if (options.output == OutputKind::readerGone) closeIfOpen(output[0]);
  if (options.output == OutputKind::sharedNonBlocking) {
    // The flag belongs to the open writing end and not to one descriptor number, so the duplicate
    // made next and the child's standard output both have it.
    setNonBlocking(output[1]);
    sharedOutput_ = ::fcntl(output[1], F_DUPFD_CLOEXEC, 0);
  }
  if (!openPipe(errors)) fail("pipe");

  pid_ = startChild(
      program,
      {.arguments = options.arguments,
       .workingDirectory = options.workingDirectory,
       .input = options.terminalInput ? terminalSlave_ : input[0],
       .output = options.output == OutputKind::closed ? kClosedStream : output[1],
       .errors = errors[1],
       .controllingTerminal = options.terminalInput ? terminalSlave_ : -1,
       .fileSizeLimit = options.fileSizeLimit,
       .ignoreFileSizeSignal = options.fileSizeLimit >= 0 && options.ignoreFileSizeSignal});
  // This side's copies of the child's ends have to go: while a writing end is open here, reading
  // the output or the errors never comes to an end. terminalSlave_ stays open, since takeEnd reads
  // the final settings through it.
  closeIfOpen(input[0]);
  closeIfOpen(output[1]);
  closeIfOpen(errors[1]);
  output_ = output[0];
  errors_ = errors[0];
  // readAvailable reads until EAGAIN and so needs this. The two ends of a pipe carry separate
  // flags, so the child's writes are not affected.
  if (output_ >= 0) setNonBlocking(output_);
  setNonBlocking(errors_);
  if (terminal_ >= 0) setNonBlocking(terminal_);
#if defined(SYS_pidfd_open)
  // Linux (5.3 and later): a descriptor that poll sees readable once the child has ended.
  // Without one (another system, an older kernel: -1, which poll passes over) the end is
  // looked for with waitpid after each wait of at most kExitCheckMs.
  pidDescriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
}

FaultChild::~FaultChild() {
  // Once reaped, the process number may belong to another process, so it is signalled and waited
  // for only while ended_ is false.
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  closeIfOpen(pidDescriptor_);
  closeIfOpen(output_);
  closeIfOpen(errors_);
  closeIfOpen(terminal_);
  closeIfOpen(terminalSlave_);
  closeIfOpen(sharedOutput_);
}

// Any event leads to a read, a hang-up or error too, since the read then finds the end. Closing at
// the end matters: a pipe without writers would make every later poll return at once. A descriptor
// of -1 gets no events, so it is not read.
void FaultChild::takeReadable(short outputEvents, short errorEvents, short terminalEvents) {
  if (outputEvents != 0 && !readAvailable(output_, &run_.output)) closeIfOpen(output_);
  if (errorEvents != 0 && !readAvailable(errors_, &run_.errors)) closeIfOpen(errors_);
  // What reaches the terminal is not kept; it is read only so the child never waits on it.
  if (terminalEvents != 0 && !readAvailable(terminal_, nullptr)) closeIfOpen(terminal_);
}

// Waits without a limit, so it is called only once the process descriptor has reported the end or
// after a SIGKILL.
void FaultChild::reap() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  takeEnd(status);
}

void FaultChild::reapIfEnded() {
  int status = 0;
  pid_t ended;
  while ((ended = ::waitpid(pid_, &status, WNOHANG)) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  // waitpid gives 0 while the child still runs; then nothing changes and the caller asks again
  // later.
  if (ended == pid_) takeEnd(status);
}

void FaultChild::takeEnd(int status) {
  ended_ = true;
  run_.exited = WIFEXITED(status);
  run_.exitCode = run_.exited ? WEXITSTATUS(status) : -1;
  run_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // The child is gone, so its ends of the pipes are closed (and this side's own of a shared
  // output now): read them to their end.
  closeIfOpen(sharedOutput_);
  for (int* descriptor : {&output_, &errors_}) {
    if (*descriptor < 0) continue;
    pollfd ready{*descriptor, POLLIN, 0};
    // readAvailable returns true when the pipe is empty but still open, which happens if a process
    // started by the child holds the writing end. The wait is therefore bounded: five seconds
    // without an event end the reading.
    while (::poll(&ready, 1, 5000) > 0 &&
           readAvailable(*descriptor, descriptor == &output_ ? &run_.output : &run_.errors)) {
    }
    closeIfOpen(*descriptor);
  }
  if (terminal_ >= 0) readAvailable(terminal_, nullptr);
  if (terminalSlave_ >= 0) ::tcgetattr(terminalSlave_, &run_.settingsAfter);
}

bool FaultChild::step(int ms) {
  if (ended_) return true;
  pollfd fds[4] = {{output_, POLLIN, 0},
                   {errors_, POLLIN, 0},
                   {terminal_, POLLIN, 0},
                   {pidDescriptor_, POLLIN, 0}};
  // Without a process descriptor a long wait is cut short: step(1000) polls for at most 10 ms and
  // then asks waitpid. A return before `ms` is over is therefore normal, and callers loop on their
  // own deadline.
  const int ready = ::poll(fds, 4, pidDescriptor_ >= 0 ? ms : std::min(ms, kExitCheckMs));
  if (ready < 0 && errno != EINTR) fail("poll");
  if (ready > 0) takeReadable(fds[0].revents, fds[1].revents, fds[2].revents);
  if (ready > 0 && fds[3].revents != 0) {
    reap();
  } else if (pidDescriptor_ < 0) {
    reapIfEnded();
  }
  return ended_;
}

bool FaultChild::waitForOutput(std::string_view text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The whole output is searched each time, so text that came earlier counts and text split over
  // two reads is found. The search also comes before the look at ended_, so text that arrived with
  // the very end of the run still gives true.
  while (run_.output.find(text) == std::string::npos) {
    if (ended_ || remainingMs(deadline) == 0) return false;
    step(remainingMs(deadline));
  }
  return true;
}

void FaultChild::pump(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!ended_ && remainingMs(deadline) > 0) step(remainingMs(deadline));
}

void FaultChild::sendKeys(std::string_view keys) {
  if (terminal_ < 0) fail("keys typed on a terminal the run does not have");
  while (!keys.empty()) {
    const ssize_t put = ::write(terminal_, keys.data(), keys.size());
    if (put < 0) {
      // The master side is non-blocking: when the terminal has no room the write gives EAGAIN and
      // is tried again until the keys are taken. After a partial write only the rest is sent.
      if (errno == EINTR || errno == EAGAIN) continue;
      fail("write keys");
    }
    keys.remove_prefix(static_cast<std::size_t>(put));
  }
}

void FaultChild::signal(int signalNumber) {
  if (!ended_) ::kill(pid_, signalNumber);
}

// What was read so far stays in run_.output, and takeEnd skips the closed descriptor.
void FaultChild::closeOutput() { closeIfOpen(output_); }

void FaultChild::fillOutput() {
  if (sharedOutput_ < 0) fail("no shared output to fill");
  const std::string bytes(4096, '.');
  while (::write(sharedOutput_, bytes.data(), bytes.size()) > 0 || errno == EINTR) {
  }
  // A pipe takes less than a page only when that much is left: the last bytes it has room for.
  while (::write(sharedOutput_, ".", 1) == 1) {
  }
}

bool FaultChild::endedUnread() {
  if (ended_) return true;
  // Zeroed because waitid also returns 0 when the child still runs; si_pid then stays 0 and
  // differs from pid_.
  siginfo_t info{};
  // WNOWAIT: the child is left to be reaped by finish.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return false;
  }
  return info.si_pid == pid_;
}

FaultRun FaultChild::finish(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ended_ && remainingMs(deadline) > 0) step(remainingMs(deadline));
  // The killed child is still followed through step, so what it wrote before the kill is in the
  // result, with SIGKILL as its signal.
  if (!ended_) {
    run_.timedOut = true;
    ::kill(pid_, SIGKILL);
    while (!ended_) step(1000);
  }
  return run_;
}

// One thread serves all the children: it fills the free slots, polls every descriptor at once,
// then goes through the slots. `parallel` must be at least 1, since with 0 nothing would start and
// the loop would not end.
std::vector<FaultRun> runConcurrently(const std::string& program,
                                      const std::vector<FaultRunOptions>& runs, int parallel) {
  struct Slot {
    std::size_t index;
    std::unique_ptr<FaultChild> child;
    Clock::time_point deadline;
  };
  std::vector<FaultRun> results(runs.size());
  std::vector<Slot> active;
  std::size_t next = 0;
  while (next < runs.size() || !active.empty()) {
    while (next < runs.size() && static_cast<int>(active.size()) < parallel) {
      active.push_back({next, std::make_unique<FaultChild>(program, runs[next]),
                        Clock::now() + std::chrono::seconds(60)});
      ++next;
    }
    std::vector<pollfd> fds;
    // Even when no child does anything the loop comes round every 100 ms to check the deadlines; a
    // single child without a process descriptor shortens that to 10 ms for all.
    int waitMs = 100;
    for (const Slot& slot : active) {
      const FaultChild& child = *slot.child;
      fds.push_back({child.output_, POLLIN, 0});
      fds.push_back({child.errors_, POLLIN, 0});
      fds.push_back({child.terminal_, POLLIN, 0});
      fds.push_back({child.pidDescriptor_, POLLIN, 0});
      if (child.pidDescriptor_ < 0) waitMs = kExitCheckMs;
    }
    if (::poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) fail("poll");
    for (std::size_t i = 0; i < active.size();) {
      FaultChild& child = *active[i].child;
      // Each slot pushed four entries in the order of `active`, so slot 2 has fds[8] to fds[11].
      // That holds only while no slot is added or removed between the poll and the end of this
      // round.
      const pollfd* mine = &fds[4 * i];
      child.takeReadable(mine[0].revents, mine[1].revents, mine[2].revents);
      if (mine[3].revents != 0) {
        child.reap();
      } else if (child.pidDescriptor_ < 0) {
        child.reapIfEnded();
      }
      if (!child.ended_ && Clock::now() > active[i].deadline) {
        child.run_.timedOut = true;
        ::kill(child.pid_, SIGKILL);
        child.reap();
      }
      if (child.ended_) {
        // Stored by the entry's index, since children end in any order.
        results[active[i].index] = child.run_;
        // Emptied now, removed after the round: the later slots' events keep their places.
        active[i].child.reset();
      }
      ++i;
    }
    std::erase_if(active, [](const Slot& slot) { return slot.child == nullptr; });
  }
  return results;
}

void writeMadeUpUserbase(const std::string& path, std::uint64_t seed, std::uint64_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  constexpr std::uint64_t kBlock = 4096;
  // With 100,000 users this makes 25 blocks, 24 of 4096 and a last one of 1696, so memory use does
  // not grow with the count.
  for (std::uint64_t first = 0; first < count; first += kBlock) {
    std::string block;
    for (std::uint64_t index = first; index < count && index < first + kBlock; ++index) {
      block += madeUpUser(seed, index);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  if (!out) fail("write userbase");
}

std::int64_t fileSize(const std::string& path) {
  struct stat status {};
  // stat follows a link and gives the size of the file behind it, unlike lstat in inodeOf.
  if (::stat(path.c_str(), &status) != 0) return -1;
  return status.st_size;
}

std::uint64_t inodeOf(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return status.st_ino;
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator gives names in no fixed order and leaves out "." and ".."; it throws when the
  // folder cannot be opened.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> newFilesBeside(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  // For "out/full.dat" the folder is "out" and the start ".full.dat.qlmtovel-"; for a bare
  // "full.dat" the folder is ".".
  const std::string start =
      "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".qlmtovel-";
  std::vector<std::string> found;
  for (const std::string& name : folderNames(folder)) {
    if (name.rfind(start, 0) == 0) found.push_back(folder + "/" + name);
  }
  return found;
}

std::int64_t newFileSize(const std::string& target) {
  const std::vector<std::string> found = newFilesBeside(target);
  // First by name, not by age. The result is also -1 when the file vanishes between the listing
  // and the look at its size.
  return found.empty() ? -1 : fileSize(found.front());
}

std::string madeLargeUserbaseFolder() {
  const char* folder = std::getenv("QLM_LARGE_USERBASE");
  if (folder == nullptr || *folder == '\0') return "";
  const std::string path = folder;
  // Both files must have exactly the size of kLargeUserbaseCount users; a missing file gives -1
  // and a partly written one falls short, and either yields the empty string.
  if (fileSize(path + "/users.qlm") !=
          static_cast<std::int64_t>(kLargeUserbaseCount * kSourceBytes) ||
      fileSize(path + "/full.dat") !=
          static_cast<std::int64_t>(kLargeUserbaseCount * kTargetBytes)) {
    return "";
  }
  return path;
}
