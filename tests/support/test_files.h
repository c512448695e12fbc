// Real files in a temporary directory, and the programs run with plain pipes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/user_records.h"

void writeFile(const std::string& path, std::string_view bytes);
// Writes the file and dates it back a day, so that any later write shows in its time.
void writeOldFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool pathExists(const std::string& path);

// What a file is on disk: whether it is there, its bytes, its modification time.
struct FileState {
  bool exists = false;
  std::string bytes;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileState&) const = default;
};
FileState fileState(const std::string& path);
std::ostream& operator<<(std::ostream& out, const FileState& state);

// The outcome of a program run with its standard input fed from a string and its standard
// output (and error) caught in a pipe.
struct PipedRun {
  std::string output;
  std::string errors;
  int status = -1;  // exit status, or 128 + signal
};

struct PipedOptions {
  std::vector<std::string> arguments;
  std::string input;
  std::string workingDirectory;
  std::vector<std::pair<std::string, std::string>> environment;  // on top of TERM=xterm
  bool closeInput = false;  // standard input closed instead of fed
  int userId = -1;          // run as this user and group when >= 0; needs root
  int groupId = -1;
};

// Runs `program` (a path relative to the working directory is taken from there) with every
// signal at its default, TERM=xterm and neither NO_COLOR nor ESCDELAY, as from a shell. When
// the program cannot be started the status is 125 (user), 126 (working directory) or 127
// (exec) and `errors` says why.
PipedRun runPiped(const std::string& program, const PipedOptions& options);

// A user whom file permissions bind, for the tests of access failures: nobody when the tests
// run as root, else the tests' own user (userId -1). Tried out once: a file of mode 0000 must
// stay closed to that user. When no such user can be had, `unavailable` says why.
struct OtherUser {
  int userId = -1;
  int groupId = -1;
  std::string unavailable;
};
const OtherUser& unprivilegedUser();

// Calls `call` with `argument` in a child process that runs as `user` (as the tests' own user
// when its userId is -1) and returns what it returned, 0 to 254; kCouldNotBecome when the child
// could not become that user, kDidNotEnd when it did not exit.
inline constexpr int kCouldNotBecome = -1;
inline constexpr int kDidNotEnd = -2;
int callAsUser(const OtherUser& user, int (*call)(const std::string&), const std::string& argument);

// Puts a copy of `program` into `dir` and opens `dir` to everyone (mode 0755), for runs as
// another user, who may not reach the build tree: a checkout in root's home (mode 0700) is
// closed to nobody. Returns the copy's path relative to `dir`, so that a run with `dir` as its
// working directory reaches it whatever the folders above `dir` allow. Empty, with the reason
// in `why`, when no program may run from `dir` (a temporary folder mounted noexec).
std::string copyProgramInto(const TempDir& dir, const std::string& program, std::string* why);

// An access list with the owner rw, a named user, the owning group, a mask and others, in the
// form Linux keeps under system.posix_acl_access (little-endian): a version, then per entry a
// tag, the permission bits and the user or group number.
std::string accessList(std::uint32_t namedUser, std::uint16_t groupBits, std::uint16_t maskBits);
