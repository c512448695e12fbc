#include "platform/same_bytes_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// One piece of each file at a time, in static storage.
constexpr std::size_t kPiece = 64 * 1024;
unsigned char pieceA[kPiece];
unsigned char pieceB[kPiece];

// Reads `length` bytes at `offset` whole; false at a failure or an end that came early.
bool readAt(int descriptor, unsigned char* into, std::size_t length, off_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got =
        ::pread(descriptor, into + done, length - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool sameBytes(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode)) return false;
  if (first.st_size != second.st_size || first.st_size == 0) return false;
  for (off_t offset = 0; offset < first.st_size;) {
    const std::size_t length = static_cast<std::size_t>(
        first.st_size - offset < static_cast<off_t>(kPiece) ? first.st_size - offset : kPiece);
    if (!readAt(a, pieceA, length, offset) || !readAt(b, pieceB, length, offset)) return false;
    if (std::memcmp(pieceA, pieceB, length) != 0) return false;
    offset += static_cast<off_t>(length);
  }
  return true;
}
