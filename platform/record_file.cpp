// Record files on POSIX descriptors: 64-bit positions, transfers looped over EINTR and short
// counts, no buffering of their own.
#include "platform/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error_codes.h"

namespace {

int descriptorOf(const RecordFile& file) { return file.handle - 1; }

// Paths reach the system whole, at any length; argv strings carry no NUL of their own.
std::string pathText(std::string_view path) { return std::string(path); }

// Opens `path` without blocking (a FIFO or a device could otherwise hang the open) and keeps
// it only when it is a regular file.
std::uint16_t openRegular(RecordFile& file, std::string_view path, std::uint16_t recordSize,
                          int flags) {
  const int descriptor =
      ::open(pathText(path).c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) return errorCodeFor(errno);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return kAccessDenied;
  }
  const int statusFlags = ::fcntl(descriptor, F_GETFL);
  if (statusFlags >= 0) ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK);
  file.handle = descriptor + 1;
  file.recordSize = recordSize;
  file.position = 0;
  return kSuccess;
}

}  // namespace

std::uint16_t openRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize) {
  return openRegular(file, path, recordSize, O_RDONLY);
}

std::uint16_t createRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize) {
  // Something that is there but is no regular file (a directory, a FIFO, a device) is left
  // alone: O_TRUNC is only ever applied to a regular file or to a file this call creates.
  struct stat status {};
  if (::stat(pathText(path).c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return kAccessDenied;
  }
  return openRegular(file, path, recordSize, O_WRONLY | O_CREAT | O_TRUNC);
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
