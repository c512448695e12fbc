// The system's error numbers folded onto the program's codes. The codes keep the meanings
// that the userbase tools of the PC era gave them, so a report reads the same on any platform;
// the README lists them.
#include "platform/error_codes.h"

#include <cerrno>

std::uint16_t errorCodeFor(int systemError) {
  switch (systemError) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case EBUSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
      return kInvalidAccess;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskWriteError;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDriveNotReady;
    case EPIPE:
    case ECONNRESET:
      return kDeviceWriteFault;
    case EIO:
      return kHardwareFailure;
    default:
      return kHardwareFailure;
  }
}
