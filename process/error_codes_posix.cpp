// The system's error numbers folded onto the program's codes: the classic PC run-time codes
// (2 file not found, 5 access denied, 100 disk read error, ...), listed in the manual page.
#include "process/error_codes.h"

#include <cerrno>

std::uint16_t errorCodeFor(int systemError) {
  switch (systemError) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case ELOOP:
      return kTooManyLinks;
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
#if defined(ENOMEDIUM)  // Linux's: no medium in the drive
    case ENOMEDIUM:
#endif
      return kDriveNotReady;
    case EPIPE:
    case ECONNRESET:
      return kDeviceWriteFault;
    default:  // EIO and anything else the device reports
      return kHardwareFailure;
  }
}
