// The error codes are the classic PC run-time codes: the DOS error numbers up to 99, the
// run time's own I/O errors from 100, and the critical-error (device fault) numbers plus 150
// from 150 on.
#include "process/error_meaning.h"

#include "process/error_codes.h"

namespace {

struct Meaning {
  std::uint16_t code;
  std::string_view words;
};

constexpr Meaning kMeanings[] = {
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid handle"},
    {kNotEnoughMemory, "not enough memory"},
    {kInvalidAccess, "invalid access"},
    {kSharingViolation, "USERS.DAT is in use by another program; it is kept"},
    // A rename the system refused over a file that stays writable: files/file_system.h.
    {17, "the system refused to let a new file replace USERS.DAT"},
    {kTooManyLinks, "too many links"},
    {kLinkNotFollowed, "a link that is not followed here (another user's, in a sticky folder)"},
    {kFileExists, "USERS.DAT appeared during the conversion; it is kept"},
    {kDiskReadError, "disk read error: the userbase ends in a piece of a record"},
    {kDiskWriteError, "disk write error: the disk is full or a file size limit was reached"},
    {kFileNotOpen, "file not open"},
    {kWriteProtected, "disk is write-protected"},
    {151, "unknown unit"},
    {kDriveNotReady, "drive not ready"},
    {153, "unknown command"},
    {154, "data error (CRC)"},
    {155, "bad drive request"},
    {156, "disk seek error"},
    {157, "unknown media type"},
    {158, "sector not found"},
    {159, "printer out of paper"},
    {kDeviceWriteFault, "device write fault: the console's output went away"},
    {161, "device read fault"},
    {kHardwareFailure, "hardware failure: an input/output error of the device"},
};

}  // namespace

std::string_view errorMeaning(std::uint16_t code) {
  for (const Meaning& meaning : kMeanings) {
    if (meaning.code == code) return meaning.words;
  }
  return {};
}
