// Windows error codes folded onto the program's codes. The classic PC run-time codes are the
// system's own there: 2 to 12 are the same numbers, and the device faults 19 to 31
// (ERROR_WRITE_PROTECT .. ERROR_GEN_FAILURE) are 150 plus the fault number, 150 to 162. The
// table is listed in the manual page, in its section on Windows.
#include <windows.h>

#include "process/error_codes.h"

namespace {
// Documented, but missing from some headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;
}  // namespace

std::uint16_t errorCodeFor(int systemError) {
  const auto error = static_cast<DWORD>(systemError);
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<std::uint16_t>(kWriteProtected + (error - ERROR_WRITE_PROTECT));
  }
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_CANT_RESOLVE_FILENAME:  // a loop of links (reparse points)
      return kTooManyLinks;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DELETE_PENDING:
    case ERROR_CURRENT_DIRECTORY:
      return kAccessDenied;
    case ERROR_INVALID_HANDLE:
      return kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kNotEnoughMemory;
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_ACCESS:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE:
      return kInvalidAccess;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case kErrorDiskQuotaExceeded:
      return kDiskWriteError;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return kDriveNotReady;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe is being closed
    case ERROR_PIPE_NOT_CONNECTED:
      return kDeviceWriteFault;
    default:  // ERROR_IO_DEVICE and anything else the device reports
      return kHardwareFailure;
  }
}
