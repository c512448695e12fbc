#include "platform/new_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/new_file_name.h"

namespace {

// Enough tries that only a folder that refuses every name ends them: each draws one of 62^6.
constexpr int kMostTries = 100;

std::uint64_t stir() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
          static_cast<std::uint64_t>(now.tv_nsec)) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

std::size_t longestNameIn(int folder) {
  const long longest = ::fpathconf(folder, _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : kLongestNameDefault;
}

}  // namespace

int createNewFile(int folder, std::string_view targetName, int flags, mode_t mode,
                  std::string& name) {
  static std::uint64_t seed = 0;
  const std::size_t longest = longestNameIn(folder);
  for (int attempt = 0; attempt < kMostTries; ++attempt) {
    seed = nextNewFileSeed(seed, stir());
    name = newFileName(targetName, seed, longest);
    const int descriptor =
        ::openat(folder, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor >= 0) return descriptor;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

int renameIntoFreeName(int folder, const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL: a file system that knows no such flag; ENOSYS: a kernel older than 3.15.
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // link fails with EEXIST when `to` is taken, and is one step as the rename is.
  if (::linkat(folder, from, folder, to, 0) != 0) return -1;
  ::unlinkat(folder, from, 0);
  return 0;
}
