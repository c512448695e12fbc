// Record files on POSIX descriptors: 64-bit positions, transfers looped over EINTR and short
// counts, no buffering of their own.
#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/error_codes.h"

namespace {

int descriptorOf(const RecordFile& file) { return static_cast<int>(file.handle - 1); }

// Paths reach the system whole, at any length; argv strings carry no NUL of their own.
std::string pathText(std::string_view path) { return std::string(path); }

// Never blocks in the open (a FIFO or a device could otherwise hang it) and never takes a
// terminal as the controlling one.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The file createRecordFile made, for as long as it may still be removed. The handlers of
// ending signals read it, so it is complete before `pending` is set.
struct Creation {
  std::string path;  // where the file itself stands (a link it was made through resolved)
  const char* pathText;
  dev_t device;
  ino_t inode;
  volatile std::sig_atomic_t pending;
};
Creation creation;

// Keeps `descriptor` as the record file when it is a regular file, else closes it.
std::uint16_t adoptRegular(RecordFile& file, int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return kAccessDenied;
  }
  const int statusFlags = ::fcntl(descriptor, F_GETFL);
  if (statusFlags >= 0) ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK);
  file.handle = static_cast<std::uintptr_t>(descriptor) + 1;
  file.position = 0;
  return kSuccess;
}

bool sameFile(const struct stat& a, dev_t device, ino_t inode) {
  return a.st_dev == device && a.st_ino == inode;
}

// Notes the file just created at `path` so that it can be removed again; a path that reached
// it through a symbolic link is followed to where the file stands.
void rememberCreation(std::string_view path, int descriptor) {
  struct stat made {};
  if (::fstat(descriptor, &made) != 0) return;
  std::string where = pathText(path);
  struct stat named {};
  if (::lstat(where.c_str(), &named) != 0 || !sameFile(named, made.st_dev, made.st_ino)) {
    char* resolved = ::realpath(where.c_str(), nullptr);
    if (resolved == nullptr) return;
    where = resolved;
    std::free(resolved);
    if (::lstat(where.c_str(), &named) != 0 || !sameFile(named, made.st_dev, made.st_ino)) return;
  }
  creation.pending = 0;
  creation.path = std::move(where);
  creation.pathText = creation.path.c_str();
  creation.device = made.st_dev;
  creation.inode = made.st_ino;
  creation.pending = 1;
}

}  // namespace

std::uint16_t openRecordFile(RecordFile& file, std::string_view path,
                             std::uint16_t /*recordSize*/) {
  const int descriptor = ::open(pathText(path).c_str(), O_RDONLY | kOpenFlags);
  if (descriptor < 0) return errorCodeFor(errno);
  return adoptRegular(file, descriptor);
}

std::uint16_t createRecordFile(RecordFile& file, std::string_view path,
                               std::uint16_t /*recordSize*/) {
  const std::string name = pathText(path);
  // Something that is there but is no regular file (a directory, a FIFO, a device) is left
  // alone, not even opened.
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return kAccessDenied;

  // No O_TRUNC: the bytes of an existing file stay until the conversion really starts.
  bool created = false;
  int descriptor = ::open(name.c_str(), O_WRONLY | kOpenFlags);
  if (descriptor < 0 && errno == ENOENT) {
    descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST) {
      // A dangling symbolic link (O_EXCL never follows one), or a file made meanwhile.
      descriptor = ::open(name.c_str(), O_WRONLY | kOpenFlags);
      if (descriptor < 0 && errno == ENOENT) {
        descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | kOpenFlags, 0666);
        created = descriptor >= 0;
      }
    }
  }
  if (descriptor < 0) return errorCodeFor(errno);
  const std::uint16_t code = adoptRegular(file, descriptor);
  if (code == kSuccess && created) rememberCreation(path, descriptor);
  return code;
}

std::uint16_t emptyRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  creation.pending = 0;  // from here on the file is the new USERS.DAT
  if (::ftruncate(descriptorOf(file), 0) != 0) return errorCodeFor(errno);
  if (::lseek(descriptorOf(file), 0, SEEK_SET) != 0) return errorCodeFor(errno);
  file.position = 0;
  return kSuccess;
}

std::uint16_t closeRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  const int descriptor = descriptorOf(file);
  file.handle = 0;
  std::uint16_t code = kSuccess;
  while (::fsync(descriptor) != 0) {
    if (errno == EINTR) continue;
    // A file system that has no way to flush to the disk (EINVAL, ENOSYS) loses nothing by it;
    // every other error is a write that did not reach the disk.
    if (errno != EINVAL && errno != ENOSYS) code = errorCodeFor(errno);
    break;
  }
  // Linux closes the descriptor even when close reports EINTR; the data is flushed by then.
  if (::close(descriptor) != 0 && errno != EINTR && code == kSuccess) code = errorCodeFor(errno);
  return code;
}

void discardUnstartedRecordFiles() {
  if (!creation.pending) return;
  creation.pending = 0;
  // Only the file this run made, still empty: never a file that someone put in its place.
  struct stat status {};
  if (::lstat(creation.pathText, &status) == 0 &&
      sameFile(status, creation.device, creation.inode) && status.st_size == 0) {
    ::unlink(creation.pathText);
  }
}

std::uint16_t atEnd(const RecordFile& file, bool& result) {
  if (file.handle == 0) return kFileNotOpen;
  struct stat status {};
  if (::fstat(descriptorOf(file), &status) != 0) return errorCodeFor(errno);
  result = file.position >= static_cast<std::uint64_t>(status.st_size);
  return kSuccess;
}

std::uint16_t readRecord(RecordFile& file, std::span<std::uint8_t> record) {
  if (file.handle == 0) return kFileNotOpen;
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t got = ::read(descriptorOf(file), record.data() + done, record.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errorCodeFor(errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    file.position += static_cast<std::uint64_t>(got);
  }
  return done == record.size() ? kSuccess : kDiskReadError;
}

std::uint16_t writeRecord(RecordFile& file, std::span<const std::uint8_t> record) {
  if (file.handle == 0) return kFileNotOpen;
  const std::uint64_t start = file.position;
  std::size_t done = 0;
  std::uint16_t code = kSuccess;
  while (done < record.size()) {
    const ssize_t put = ::write(descriptorOf(file), record.data() + done, record.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      code = errorCodeFor(errno);  // ENOSPC, EFBIG and EDQUOT give kDiskWriteError
      break;
    }
    if (put == 0) {
      code = kDiskWriteError;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  if (code != kSuccess) {
    // A piece of a record is no record: cut it off, so the file ends on the last whole one.
    if (done > 0 && ::ftruncate(descriptorOf(file), static_cast<off_t>(start)) == 0) {
      ::lseek(descriptorOf(file), static_cast<off_t>(start), SEEK_SET);
    }
    return code;
  }
  file.position = start + done;
  return kSuccess;
}

std::uint16_t findFirstEntry(std::string_view path, std::uint8_t /*attributeMask*/) {
  // Every kind of entry counts (the mask the program uses admits them all), and the path is
  // taken literally: the shell has already expanded any wildcards.
  struct stat status {};
  if (::lstat(pathText(path).c_str(), &status) != 0) return errorCodeFor(errno);
  return kSuccess;
}

bool namesOpenFile(std::string_view path, const RecordFile& file) {
  if (file.handle == 0) return false;
  struct stat named {};
  struct stat open {};
  if (::stat(pathText(path).c_str(), &named) != 0) return false;
  if (::fstat(descriptorOf(file), &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

PathKind pathKind(std::string_view path) {
  struct stat status {};
  if (::stat(pathText(path).c_str(), &status) != 0) return PathKind::unknown;
  if (S_ISREG(status.st_mode)) return PathKind::file;
  return S_ISDIR(status.st_mode) ? PathKind::folder : PathKind::other;
}
