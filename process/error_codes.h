// The program's error codes: unsigned 16-bit, 0 for success, and how the system's error
// numbers map onto them.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t kSuccess = 0;
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;
inline constexpr std::uint16_t kNotEnoughMemory = 8;
inline constexpr std::uint16_t kInvalidAccess = 12;
// Another process holds the file: a second conversion onto a target one is writing.
inline constexpr std::uint16_t kSharingViolation = 32;
// A loop of symbolic links, or a chain of them longer than the system follows.
inline constexpr std::uint16_t kTooManyLinks = 40;
// A symbolic link that a hardened kernel does not follow: another user's, in a sticky,
// world-writable folder.
inline constexpr std::uint16_t kLinkNotFollowed = 41;
// Something stands at the name already: at a new file's name when it was to be made, or at the
// target's name when the new file was to take it (a target that appeared during the
// conversion).
inline constexpr std::uint16_t kFileExists = 80;
inline constexpr std::uint16_t kDiskReadError = 100;   // a read got fewer bytes than a record
inline constexpr std::uint16_t kDiskWriteError = 101;  // a write placed fewer (disk full, quota)
inline constexpr std::uint16_t kFileNotOpen = 103;
inline constexpr std::uint16_t kWriteProtected = 150;
inline constexpr std::uint16_t kDriveNotReady = 152;
inline constexpr std::uint16_t kDeviceWriteFault = 160;
inline constexpr std::uint16_t kHardwareFailure = 162;
inline constexpr std::uint16_t kBreak = 255;

// Maps an errno value onto an error code; never 0.
std::uint16_t errorCodeFor(int systemError);
