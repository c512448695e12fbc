/*
 * Prepares files for tests, takes snapshots of them, and runs programs or single functions in
 * child processes whose results come back as plain values. A file's state taken before and after a
 * run can be compared by content and by modification time. Programs run through pipes, with input
 * and both outputs served by one poll loop; a function run as another user forks and reports only
 * through its exit code. The search for an unprivileged user builds on that fork to prove that
 * file permissions really bind the user it found.
 */
#include "tests/support/test_files.h"

#include "tests/support/child_process.h"
#include "tests/support/descriptors.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Moves both times back by 86400 seconds, one day, so a later rewrite with identical bytes still
// shows as a different modification time in fileState().
void writeOldFile(const std::string& path, std::string_view bytes) {
  writeFile(path, bytes);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) std::abort();
  timespec times[2] = {status.st_atim, status.st_mtim};
  times[0].tv_sec -= 86400;
  times[1].tv_sec -= 86400;
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) std::abort();
}

// lstat looks at the path itself while readFile follows links: for a symbolic link the time is the
// link's own and the bytes are the target's. A dangling link therefore exists, with no bytes.
FileState fileState(const std::string& path) {
  FileState state;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return state;
  state.exists = true;
  state.bytes = readFile(path);
  state.modifiedNs =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
  return state;
}

std::ostream& operator<<(std::ostream& out, const FileState& state) {
  if (!state.exists) return out << "(no file)";
  return out << state.bytes.size() << " bytes \"" << state.bytes.substr(0, 16) << "\", modified at "
             << state.modifiedNs << " ns";
}

// symlink_status does not follow the last link, so a dangling link counts as existing.
bool pathExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

PipedRun runPiped(const std::string& program, const PipedOptions& options) {
  int in[2], out[2], err[2];
  if (!openPipe(in) || !openPipe(out) || !openPipe(err)) {
    std::abort();
  }
  const pid_t child = startChild(program, {.arguments = options.arguments,
                                           .environment = options.environment,
                                           .workingDirectory = options.workingDirectory,
                                           .input = options.closeInput ? kClosedStream : in[0],
                                           .output = out[1],
                                           .errors = err[1],
                                           .userId = options.userId,
                                           .groupId = options.groupId});
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // Feed the input while reading both outputs, so no side can block the other. A child that
  // ends before it has read all would raise SIGPIPE here: this process ignores it from now on
  // (its children start with every signal at its default).
  ::signal(SIGPIPE, SIG_IGN);
  std::size_t fed = 0;
  int inFd = in[1];
  // With nothing to feed, closing the write end at once lets the child see the end of its input
  // instead of waiting for more.
  if (options.input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  PipedRun run;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
    // The 30 seconds bound one wait without any event, not the whole run: each pass starts them
    // anew.
    if (::poll(fds, inFd >= 0 ? 3 : 2, 30000) <= 0) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up with no data left gives a read of 0,
      // which marks that output as ended.
      if (fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
        fds[i].fd = -1;
        continue;
      }
      (i == 0 ? run.output : run.errors).append(buffer, static_cast<std::size_t>(got));
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      const ssize_t put = ::write(inFd, options.input.data() + fed, options.input.size() - fed);
      // A write may take only part of the input; `fed` keeps the place. Of 100000 bytes with 65536
      // taken, the next write offers the remaining 34464.
      if (put > 0) fed += static_cast<std::size_t>(put);
      // A failed write, such as EPIPE from a child that stopped reading, gives up the rest of the
      // input but keeps collecting its output.
      if (put < 0 || fed == options.input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by SIGKILL (9) gives 137, as a shell would report it.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// `call` runs in a forked copy, so the change of user never touches this process. Its result must
// fit an exit code, 0 to 254, because 255 is kept for a failed change of user.
int callAsUser(const OtherUser& user, int (*call)(const std::string&),
               const std::string& argument) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Groups go first and the user last: after setuid the process would no longer have the right
    // to change its groups. A negative userId keeps the current user.
    if (user.userId >= 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(user.groupId)) != 0 ||
         ::setuid(static_cast<uid_t>(user.userId)) != 0)) {
      ::_exit(255);
    }
    ::_exit(call(argument));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return kDidNotEnd;
  return WEXITSTATUS(status) == 255 ? kCouldNotBecome : WEXITSTATUS(status);
}

namespace {

OtherUser findUnprivilegedUser() {
  OtherUser user;
  if (::geteuid() == 0) {
    const passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr) {
      user.unavailable = "the tests run as root and this system has no user nobody to run as";
      return user;
    }
    user.userId = static_cast<int>(entry->pw_uid);
    user.groupId = static_cast<int>(entry->pw_gid);
  }
  // The proof: that user cannot read a file of mode 0000.
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  // The folder was opened to others first, so a refusal comes from the file's own mode and not
  // from a folder that user cannot enter.
  writeFile(dir.file("closed"), "x");
  ::chmod(dir.file("closed").c_str(), 0);
  const std::string who =
      user.userId >= 0 ? "user nobody (" + std::to_string(user.userId) + ")" : "the tests' user";
  const int code = callAsUser(
      user,
      [](const std::string& closed) {
        // Only EACCES counts as proof; a successful open or any other error returns 1.
        return ::open(closed.c_str(), O_RDONLY) < 0 && errno == EACCES ? 0 : 1;
      },
      dir.file("closed"));
  // Code 0 matches none of these cases and leaves `unavailable` as it was.
  if (code == kCouldNotBecome) user.unavailable = "the tests run as root but cannot become " + who;
  if (code == 1) user.unavailable = "file permissions do not bind " + who;
  if (code == kDidNotEnd) user.unavailable = "the try-out run as " + who + " did not end normally";
  return user;
}

}  // namespace

const OtherUser& unprivilegedUser() {
  // The try-out runs once, at the first call; later calls share its result.
  static const OtherUser user = findUnprivilegedUser();
  return user;
}

// Returns a path relative to `dir`, so the copy must be started with `dir` as its working
// directory. On failure the result is empty and `*why` says what went wrong.
std::string copyProgramInto(const TempDir& dir, const std::string& program, std::string* why) {
#if defined(ST_NOEXEC)  // Linux's; elsewhere a noexec mount shows when the copy will not run
  struct statvfs volume {};
  if (::statvfs(dir.path().c_str(), &volume) == 0 && (volume.f_flag & ST_NOEXEC) != 0) {
    *why = dir.path() + " lies on a file system mounted noexec: set TMPDIR to another folder";
    return {};
  }
#endif
  const std::string name = std::filesystem::path(program).filename().string();
  std::error_code error;
  std::filesystem::copy_file(program, dir.file(name), error);
  if (error) {
    *why = "cannot copy " + program + ": " + error.message();
    return {};
  }
  ::chmod(dir.file(name).c_str(), 0755);
  ::chmod(dir.path().c_str(), 0755);
  return "./" + name;
}

std::string accessList(std::uint32_t namedUser, std::uint16_t groupBits, std::uint16_t maskBits) {
  std::string bytes;
  // Appends the lowest `size` bytes of the value, least significant first, whatever the machine's
  // byte order: put(2, 4) gives 02 00 00 00.
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const std::uint32_t none = 0xFFFFFFFF;
  put(2, 4);
  const std::uint32_t entries[][3] = {
      {0x01, 6, none},        {0x02, 6, namedUser}, {0x04, groupBits, none},
      {0x10, maskBits, none}, {0x20, 0, none},
  };
  // Each entry takes 2 + 2 + 4 bytes, so the five entries after the 4-byte head make 44 bytes in
  // all.
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return bytes;
}
