#include "process/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "process/clock.h"

int writeAll(int fd, const char* bytes, std::size_t length, int waitMs) {
  const long long deadline = waitMs < 0 ? 0 : monotonicMilliseconds() + waitMs;
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Standard output shared with a program that made it non-blocking: wait for room.
        int timeout = -1;
        if (waitMs >= 0) {
          const long long left = deadline - monotonicMilliseconds();
          if (left <= 0) return EAGAIN;
          timeout = static_cast<int>(left);
        }
        pollfd writable = {fd, POLLOUT, 0};
        poll(&writable, 1, timeout);
        continue;
      }
      return errno;
    }
    if (written == 0) return EIO;  // no room made and no error: it would never end
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}
