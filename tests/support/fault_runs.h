// Runs of the built program under the faults a real run can meet: a file size limit, a closed
// or broken standard output, a terminal as its input, a signal at a chosen moment; and many
// short runs at once. Also made-up userbases of any size.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/user_records.h"

// Where the program's standard output goes.
enum class OutputKind {
  caught,      // a pipe that this side reads to its end
  closed,      // descriptor 1 closed before the program starts
  readerGone,  // a pipe whose reading end is closed before the program starts
  // A pipe that this side reads, its writing end non-blocking and shared with this side, as
  // another program that writes to it too may leave it: a write to it when it is full fails
  // with EAGAIN (see fillOutput).
  sharedNonBlocking,
};

struct FaultRunOptions {
  std::vector<std::string> arguments{};  // after the program path
  // The keys, through a pipe followed by its end; with terminalInput they are typed on the
  // terminal only when sendKeys is called.
  std::string input{};
  std::string workingDirectory{};  // empty: the current one
  // RLIMIT_FSIZE in bytes; negative: no limit. A write past it fails with EFBIG when SIGXFSZ
  // is ignored; left at its default (as a shell's "ulimit -f" leaves it) the signal would end
  // the program unless the program ignores it itself.
  std::int64_t fileSizeLimit = -1;
  bool ignoreFileSizeSignal = true;
  OutputKind output = OutputKind::caught;
  // Standard input a pseudo-terminal (the program's controlling terminal), whose settings are
  // taken before the start and after the end.
  bool terminalInput = false;
};

struct FaultRun {
  std::string output;  // standard output, when caught
  std::string errors;  // standard error (always caught: sanitizer reports land here)
  bool exited = false;
  int exitCode = -1;  // when exited
  int signal = 0;     // the signal that ended it, when it did not exit
  bool timedOut = false;
  bool hadTerminal = false;
  termios settingsBefore{};
  termios settingsAfter{};

  // What a failure message shows about the run.
  std::string describe() const;
};

// One run of the program, started at construction; the caller may wait for output, type
// keys, send a signal or give up its reading end of the output before it waits for the end.
class FaultChild {
 public:
  FaultChild(const std::string& program, const FaultRunOptions& options);
  ~FaultChild();  // kills and reaps a child that still runs
  FaultChild(const FaultChild&) = delete;
  FaultChild& operator=(const FaultChild&) = delete;

  pid_t pid() const { return pid_; }
  // Reads output until standard output holds `text`; false at the end of the run or after
  // the timeout.
  bool waitForOutput(std::string_view text, int timeoutMs = 20000);
  // Reads whatever output comes within `ms` (so a child writing much is never held up).
  void pump(int ms);
  // Types bytes on the terminal (terminalInput only).
  void sendKeys(std::string_view keys);
  void signal(int signalNumber);
  // Closes this side's reading end of a caught standard output: the reader goes away.
  void closeOutput();
  // Fills the pipe of a sharedNonBlocking output from this side, as the other program that
  // writes to it would: the program's next write finds no room until this side reads again.
  void fillOutput();
  // Whether the program has ended, with nothing of its output read meanwhile (finish still
  // takes its end and its output).
  bool endedUnread();
  // Reads output until the program ends; after the timeout the child is killed with SIGKILL
  // and the run is marked timed out.
  FaultRun finish(int timeoutMs = 60000);

 private:
  friend std::vector<FaultRun> runConcurrently(const std::string& program,
                                               const std::vector<FaultRunOptions>& runs,
                                               int parallel);
  // Waits up to `ms` for output or the end of the child and takes what came; true once the
  // child has ended and its output is read to the end.
  bool step(int ms);
  void takeReadable(short outputEvents, short errorEvents, short terminalEvents);
  void reap();               // waits for the end of the child
  void reapIfEnded();        // takes the end of the child when it has come
  void takeEnd(int status);  // the run's end from waitpid's status, then its output to the end

  pid_t pid_ = -1;
  int pidDescriptor_ = -1;
  int output_ = -1;  // reading end of standard output, when caught
  int errors_ = -1;
  int terminal_ = -1;  // pseudo-terminal master
  int terminalSlave_ = -1;
  int sharedOutput_ = -1;  // this side's writing end of a sharedNonBlocking output
  bool ended_ = false;
  FaultRun run_;
};

// Runs every entry to its end, `parallel` children at a time; results in the order given.
std::vector<FaultRun> runConcurrently(const std::string& program,
                                      const std::vector<FaultRunOptions>& runs, int parallel);

// The large userbase of the fault runs: long enough that a run can be stopped well inside it
// (100,000 users, 178 MB).
inline constexpr std::uint64_t kLargeUserbaseSeed = 3;
inline constexpr std::uint64_t kLargeUserbaseCount = 100000;
// Where the test run made it (tests/fixtures/large_userbase.cpp): the folder that the
// environment's QLM_LARGE_USERBASE names when it holds users.qlm and full.dat; empty otherwise.
std::string madeLargeUserbaseFolder();

// Writes a userbase of `count` made-up users to `path`, a block at a time.
void writeMadeUpUserbase(const std::string& path, std::uint64_t seed, std::uint64_t count);

// The size of a file, or -1 when it cannot be looked at.
std::int64_t fileSize(const std::string& path);

// The inode number of what stands at `path` (a link itself, not followed); 0 when nothing does.
std::uint64_t inodeOf(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::string& folder);

// The new files that conversions onto `target` made beside it and left there (their paths):
// "." + the target's name + ".qlmtovel-" and six characters of their own.
std::vector<std::string> newFilesBeside(const std::string& target);
// The size of the first of them, or -1 when there is none.
std::int64_t newFileSize(const std::string& target);
