/*
 * Makes pipes and pseudo-terminal pairs with every descriptor close-on-exec. When a later step
 * fails, what is already open is closed while errno keeps the cause.
 */
#include "tests/support/descriptors.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool setCloseOnExec(int fd) { return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

void closeKeepingErrno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

}  // namespace

bool openPipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  if (setCloseOnExec(fds[0]) && setCloseOnExec(fds[1])) return true;
  closeKeepingErrno(fds[0]);
  closeKeepingErrno(fds[1]);
  return false;
}

bool openPseudoTerminal(int* master, int* slave, int rows, int columns) {
  // O_NOCTTY, here and for the slave, keeps the terminal from becoming the test process's own
  // controlling terminal.
  const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0) return false;
  const char* name = nullptr;
  // The slave can be opened only after grantpt and unlockpt, so this order matters.
  if (setCloseOnExec(m) && ::grantpt(m) == 0 && ::unlockpt(m) == 0 &&
      (name = ::ptsname(m)) != nullptr) {
    const int s = ::open(name, O_RDWR | O_NOCTTY);
    if (s >= 0) {
      winsize size{};
      size.ws_row = static_cast<unsigned short>(rows);
      size.ws_col = static_cast<unsigned short>(columns);
      if (setCloseOnExec(s) && ::ioctl(s, TIOCSWINSZ, &size) == 0) {
        *master = m;
        *slave = s;
        return true;
      }
      closeKeepingErrno(s);
    }
  }
  closeKeepingErrno(m);
  return false;
}
