// Plain file operations on POSIX descriptors: 64-bit positions, transfers looped over EINTR
// and short counts, names looked up relative to an open folder, no buffering of their own.
#include "files/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "files/kept_attributes_posix.h"
#include "files/link_rule_posix.h"
#include "process/error_codes.h"

namespace {

int descriptorOf(FileHandle file) { return static_cast<int>(file - 1); }
int folderOf(const Folder& folder) {
  return folder.handle == 0 ? AT_FDCWD : static_cast<int>(folder.handle - 1);
}
FileHandle handleOf(int descriptor) { return static_cast<FileHandle>(descriptor) + 1; }

// Never blocks in the open (a FIFO or a device could otherwise hang it) and never takes a
// terminal as the controlling one.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A chain of symbolic links longer than this is a loop, as the system itself counts.
constexpr int kMostLinks = 40;

std::uint16_t lastError() { return errorCodeFor(errno); }

// The descriptor blocks again once it is open: reads and writes wait as on any file.
FileHandle adopt(int descriptor) {
  const int statusFlags = ::fcntl(descriptor, F_GETFL);
  if (statusFlags >= 0) ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK);
  return handleOf(descriptor);
}

FileInfo infoOf(const struct stat& status) {
  FileInfo info;
  info.kind = S_ISREG(status.st_mode)   ? EntryKind::file
              : S_ISDIR(status.st_mode) ? EntryKind::folder
                                        : EntryKind::other;
  info.device = static_cast<std::uint64_t>(status.st_dev);
  info.index = static_cast<std::uint64_t>(status.st_ino);
  info.size = static_cast<std::uint64_t>(status.st_size);
  info.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                  static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return info;
}

std::uint16_t infoOrNone(int result, const struct stat& status, FileInfo& info) {
  info = {};
  if (result != 0) return lastError();
  info = infoOf(status);
  return kSuccess;
}

std::string folderPathOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the symbolic links at `path` to where the file stands (or would stand, for a link
// that dangles), each only where a hardened kernel follows it (kLinkNotFollowed otherwise).
std::uint16_t resolveLinks(std::string& path) {
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? kSuccess : lastError();
    if (!S_ISLNK(status.st_mode)) return kSuccess;
    struct stat folder {};
    if (::stat(folderPathOf(path).c_str(), &folder) != 0) return lastError();
    if (!linkIsFollowed(status, folder, ::geteuid())) return kLinkNotFollowed;
    std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return lastError();
    if (static_cast<std::size_t>(length) >= link.size()) return kPathNotFound;  // grew meanwhile
    link.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    path = link.starts_with('/') || slash == std::string::npos ? link
                                                               : path.substr(0, slash + 1) + link;
  }
  return errorCodeFor(ELOOP);
}

}  // namespace

std::uint16_t openForReading(std::string_view path, FileHandle& file) {
  const int descriptor = ::open(std::string(path).c_str(), O_RDONLY | kOpenFlags);
  if (descriptor < 0) return lastError();
  file = adopt(descriptor);
  return kSuccess;
}

std::uint16_t openFolderOf(std::string_view path, Folder& folder, std::string& name) {
  std::string where(path);
  if (const std::uint16_t code = resolveLinks(where); code != kSuccess) return code;
  const std::size_t slash = where.rfind('/');
  folder.path = folderPathOf(where);
  name = slash == std::string::npos ? where : where.substr(slash + 1);
  const int descriptor = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return lastError();
  folder.handle = handleOf(descriptor);
  return kSuccess;
}

void closeFolder(Folder& folder) {
  if (folder.handle != 0) ::close(folderOf(folder));
  folder.handle = 0;
}

std::uint16_t openForWriting(const Folder& folder, const std::string& name, FileHandle& file) {
  // Opened for writing also where only a lock is wanted: a lock over NFS (emulated with record
  // locks) needs it. Read too where the file lets us: a file written in place is copied first.
  int descriptor = ::openat(folderOf(folder), name.c_str(), O_RDWR | O_NOFOLLOW | kOpenFlags);
  if (descriptor < 0 && errno == EACCES) {
    descriptor = ::openat(folderOf(folder), name.c_str(), O_WRONLY | O_NOFOLLOW | kOpenFlags);
  }
  if (descriptor < 0) return errno == ELOOP ? kAccessDenied : lastError();
  file = adopt(descriptor);
  return kSuccess;
}

std::uint16_t openNamedForReading(const Folder& folder, const std::string& name, FileHandle& file) {
  const int descriptor =
      ::openat(folderOf(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | kOpenFlags);
  if (descriptor < 0) return errno == ELOOP ? kAccessDenied : lastError();
  file = adopt(descriptor);
  return kSuccess;
}

std::size_t longestName(const Folder& folder) {
  const long longest = folder.handle == 0 ? ::pathconf(".", _PC_NAME_MAX)
                                          : ::fpathconf(folderOf(folder), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

std::uint64_t newFileStir() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
          static_cast<std::uint64_t>(now.tv_nsec)) ^
         (static_cast<std::uint64_t>(::getpid()) << 40);
}

std::uint16_t createNewFile(const Folder& folder, const std::string& name, std::uint32_t mode,
                            FileHandle& file) {
  const int descriptor =
      ::openat(folderOf(folder), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags,
               static_cast<mode_t>(mode));
  if (descriptor < 0) {
    if (errno == EEXIST) return kFileExists;
    return lastError();  // EACCES, EPERM: kAccessDenied, the folder takes no new file
  }
  file = adopt(descriptor);
  return kSuccess;
}

std::uint16_t lockFile(FileHandle file) {
  while (::flock(descriptorOf(file), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Some network mounts answer ENOLCK: they lock nothing.
    return errno == EWOULDBLOCK ? kSharingViolation : kSuccess;
  }
  return kSuccess;
}

std::uint16_t readAt(FileHandle file, std::uint64_t position, std::span<std::uint8_t> bytes,
                     std::size_t& got) {
  got = 0;
  while (got < bytes.size()) {
    const ssize_t read = ::pread(descriptorOf(file), bytes.data() + got, bytes.size() - got,
                                 static_cast<off_t>(position + got));
    if (read < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return kSuccess;
}

std::uint16_t writeAt(FileHandle file, std::uint64_t position, std::span<const std::uint8_t> bytes,
                      std::size_t& placed) {
  placed = 0;
  while (placed < bytes.size()) {
    const ssize_t put = ::pwrite(descriptorOf(file), bytes.data() + placed, bytes.size() - placed,
                                 static_cast<off_t>(position + placed));
    if (put < 0) {
      if (errno == EINTR) continue;
      return lastError();  // ENOSPC, EFBIG and EDQUOT give kDiskWriteError
    }
    if (put == 0) return kDiskWriteError;
    placed += static_cast<std::size_t>(put);
  }
  return kSuccess;
}

std::uint16_t truncateFile(FileHandle file, std::uint64_t size) {
  while (::ftruncate(descriptorOf(file), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return lastError();
  }
  return kSuccess;
}

std::uint16_t syncFile(FileHandle file) {
  while (::fsync(descriptorOf(file)) != 0) {
    if (errno == EINTR) continue;
    // A file system that has no way to flush to the disk (EINVAL, ENOSYS) loses nothing by it;
    // every other error is a write that did not reach the disk.
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    break;
  }
  return kSuccess;
}

std::uint16_t closeFile(FileHandle& file) {
  if (file == 0) return kFileNotOpen;
  const int descriptor = descriptorOf(file);
  file = 0;
  // Linux closes the descriptor even when close reports EINTR.
  if (::close(descriptor) != 0 && errno != EINTR) return lastError();
  return kSuccess;
}

std::uint16_t fileInfo(FileHandle file, FileInfo& info) {
  struct stat status {};
  return infoOrNone(::fstat(descriptorOf(file), &status), status, info);
}

std::uint16_t nameInfo(const Folder& folder, const std::string& name, bool followLinks,
                       FileInfo& info) {
  struct stat status {};
  return infoOrNone(
      ::fstatat(folderOf(folder), name.c_str(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW),
      status, info);
}

std::uint16_t pathInfo(std::string_view path, bool followLinks, FileInfo& info) {
  struct stat status {};
  const std::string text(path);
  return infoOrNone(followLinks ? ::stat(text.c_str(), &status) : ::lstat(text.c_str(), &status),
                    status, info);
}

std::uint16_t standardStreamInfo(int stream, FileInfo& info) {
  struct stat status {};
  return infoOrNone(::fstat(stream, &status), status, info);
}

std::uint16_t renameReplacing(const Folder& folder, const std::string& from,
                              const std::string& to) {
  if (::renameat(folderOf(folder), from.c_str(), folderOf(folder), to.c_str()) != 0) {
    if (errno == EPERM || errno == EBUSY || errno == EXDEV) return kRenameRefused;
    return lastError();
  }
  return kSuccess;
}

std::uint16_t renameIntoFreeName(const Folder& folder, const std::string& from,
                                 const std::string& to) {
  const int at = folderOf(folder);
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(at, from.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0) return kSuccess;
  if (errno == EEXIST) return kFileExists;
  // EINVAL: a file system that knows no such flag; ENOSYS: a kernel older than 3.15.
  if (errno != EINVAL && errno != ENOSYS) return lastError();
#endif
  // A hard link fails with EEXIST when the name is taken, and is one step as the rename is.
  if (::linkat(at, from.c_str(), at, to.c_str(), 0) == 0) {
    ::unlinkat(at, from.c_str(), 0);
    return kSuccess;
  }
  if (errno == EEXIST) return kFileExists;
  // A file system with no hard links (FAT; the web page's memory file system, which says
  // EMLINK, and where nothing else writes): the name is looked at, then taken by a plain rename.
  if (errno != EPERM && errno != EMLINK && errno != ENOSYS && errno != ENOTSUP &&
      errno != EOPNOTSUPP) {
    return lastError();
  }
  struct stat taken {};
  if (::fstatat(at, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return kFileExists;
  if (errno != ENOENT) return lastError();
  return ::renameat(at, from.c_str(), at, to.c_str()) == 0 ? kSuccess : lastError();
}

std::uint16_t syncFolder(const Folder& folder) {
  while (::fsync(folderOf(folder)) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    break;
  }
  return kSuccess;
}

std::uint16_t removeFile(const Folder& folder, const std::string& name, FileHandle& open) {
  const std::uint16_t code =
      ::unlinkat(folderOf(folder), name.c_str(), 0) == 0 ? kSuccess : lastError();
  if (open != 0) closeFile(open);
  return code;
}

std::uint8_t partsThatCannotBeKept(FileHandle existing) {
  struct stat old {};
  if (::fstat(descriptorOf(existing), &old) != 0) return kKeptOwner | kKeptGroup;
  return partsLostToANewFile(old);
}

std::uint8_t keepAttributes(FileHandle from, FileHandle to) {
  return keepAttributesOf(descriptorOf(from), descriptorOf(to));
}

bool stickyFolderRefusesRename(const Folder& folder, FileHandle existing) {
  struct stat status {};
  struct stat old {};
  if (::fstat(folderOf(folder), &status) != 0 || (status.st_mode & S_ISVTX) == 0) return false;
  if (::fstat(descriptorOf(existing), &old) != 0) return false;
  const uid_t user = ::geteuid();
  return user != 0 && old.st_uid != user && status.st_uid != user;
}

std::uint16_t setModifiedTime(FileHandle file, std::int64_t modified) {
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(modified / 1000000000);
  times[1].tv_nsec = static_cast<long>(modified % 1000000000);
  if (::futimens(descriptorOf(file), times) != 0) return lastError();
  return kSuccess;
}

std::string temporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  std::string path = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  if (!path.ends_with('/')) path += '/';
  return path;
}

std::string programFile() {
  // Linux names the program's file, links resolved, in /proc/self/exe; elsewhere (a web page's
  // file system) it is not there and the file is not known.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);  // cut: the whole path may be longer
  }
}

std::string programFolder() {
  const std::string path = programFile();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

bool mayCreateIn(const Folder& folder, const std::string&) {
  // The real user's permissions, which are the effective ones: the program is no set-user-ID
  // one. (The web build's file system knows no AT_EACCESS.)
  return ::faccessat(folderOf(folder), ".", W_OK | X_OK, 0) == 0;
}

std::uint16_t linkFile(const Folder& folder, const std::string& from, const std::string& to) {
  if (::linkat(folderOf(folder), from.c_str(), folderOf(folder), to.c_str(), 0) != 0) {
    return errno == EEXIST ? kFileExists : lastError();
  }
  return kSuccess;
}
