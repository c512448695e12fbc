// Record files on Windows handles, opened by their UTF-16 paths: 64-bit positions, one
// ReadFile or WriteFile per record, no buffering of their own. A device name (NUL, CON, COM1)
// and a folder are no regular file and are never opened as one.
#include <windows.h>

#include <string>

#include "platform/error_codes.h"
#include "platform/paths_windows.h"
#include "platform/record_file.h"

namespace {

HANDLE handleOf(const RecordFile& file) { return reinterpret_cast<HANDLE>(file.handle - 1); }

std::uint16_t lastError() { return errorCodeFor(static_cast<int>(GetLastError())); }

// The file createRecordFile made, for as long as it may still be removed. Its own handle,
// opened with the right to delete, removes it: never a file that someone put at its path.
struct Creation {
  HANDLE handle;
  volatile LONG pending;
};
Creation creation;

bool isRegular(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION information = {};
  return GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Keeps `handle` as the record file when it is a regular file, else closes it.
std::uint16_t adoptRegular(RecordFile& file, HANDLE handle) {
  if (!isRegular(handle)) {
    CloseHandle(handle);
    return kAccessDenied;
  }
  file.handle = reinterpret_cast<std::uintptr_t>(handle) + 1;
  file.position = 0;
  return kSuccess;
}

bool seekTo(HANDLE handle, std::uint64_t position) {
  LARGE_INTEGER distance = {};
  distance.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(handle, distance, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

std::uint16_t openRecordFile(RecordFile& file, std::string_view path,
                             std::uint16_t /*recordSize*/) {
  const std::wstring name = wideFromUtf8(path);
  if (namesDevice(name)) return kAccessDenied;
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastError();
  return adoptRegular(file, handle);
}

std::uint16_t createRecordFile(RecordFile& file, std::string_view path,
                               std::uint16_t /*recordSize*/) {
  const std::wstring name = wideFromUtf8(path);
  if (namesDevice(name)) return kAccessDenied;
  // A folder is left alone, not even opened.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return kAccessDenied;
  }
  // Not truncated: the bytes of an existing file stay until the conversion really starts.
  bool created = false;
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    handle = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    created = handle != INVALID_HANDLE_VALUE;
  }
  if (handle == INVALID_HANDLE_VALUE) return lastError();
  const std::uint16_t code = adoptRegular(file, handle);
  if (code == kSuccess && created) {
    creation.handle = handle;
    creation.pending = 1;
  }
  return code;
}

std::uint16_t emptyRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  creation.pending = 0;  // from here on the file is the new USERS.DAT
  const HANDLE handle = handleOf(file);
  if (!seekTo(handle, 0) || !SetEndOfFile(handle)) return lastError();
  file.position = 0;
  return kSuccess;
}

std::uint16_t closeRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  const HANDLE handle = handleOf(file);
  file.handle = 0;
  std::uint16_t code = kSuccess;
  if (!FlushFileBuffers(handle)) code = lastError();
  if (!CloseHandle(handle) && code == kSuccess) code = lastError();
  return code;
}

void discardUnstartedRecordFiles() {
  // Called from the end of the program and from the console's control handler, which runs on
  // a thread of its own: only one of them removes the file.
  if (InterlockedExchange(&creation.pending, 0) == 0) return;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(creation.handle, &size) || size.QuadPart != 0) return;
  // Removed when the handle closes, at the end of the process at the latest.
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(creation.handle, FileDispositionInfo, &disposition,
                             sizeof disposition);
}

std::uint16_t atEnd(const RecordFile& file, bool& result) {
  if (file.handle == 0) return kFileNotOpen;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(handleOf(file), &size)) return lastError();
  result = file.position >= static_cast<std::uint64_t>(size.QuadPart);
  return kSuccess;
}

std::uint16_t readRecord(RecordFile& file, std::span<std::uint8_t> record) {
  if (file.handle == 0) return kFileNotOpen;
  std::size_t done = 0;
  while (done < record.size()) {
    DWORD got = 0;
    if (!ReadFile(handleOf(file), record.data() + done, static_cast<DWORD>(record.size() - done),
                  &got, nullptr)) {
      return lastError();
    }
    if (got == 0) break;
    done += got;
    file.position += got;
  }
  return done == record.size() ? kSuccess : kDiskReadError;
}

std::uint16_t writeRecord(RecordFile& file, std::span<const std::uint8_t> record) {
  if (file.handle == 0) return kFileNotOpen;
  const HANDLE handle = handleOf(file);
  const std::uint64_t start = file.position;
  DWORD put = 0;
  std::uint16_t code = kSuccess;
  // A disk file takes a whole write or fails; fewer bytes than asked is a full disk too.
  if (!WriteFile(handle, record.data(), static_cast<DWORD>(record.size()), &put, nullptr)) {
    code = lastError();  // ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL give kDiskWriteError
  } else if (put != record.size()) {
    code = kDiskWriteError;
  }
  if (code != kSuccess) {
    // A piece of a record is no record: cut it off, so the file ends on the last whole one.
    if (seekTo(handle, start)) SetEndOfFile(handle);
    return code;
  }
  file.position = start + put;
  return kSuccess;
}

std::uint16_t findFirstEntry(std::string_view path, std::uint8_t /*attributeMask*/) {
  // Every kind of entry counts, and the path is taken literally: a wildcard is no name that
  // GetFileAttributesW finds.
  if (GetFileAttributesW(wideFromUtf8(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return lastError();
  }
  return kSuccess;
}

bool namesOpenFile(std::string_view path, const RecordFile& file) {
  if (file.handle == 0) return false;
  FileIdentity named = {};
  FileIdentity open = {};
  return identityOfPath(wideFromUtf8(path), named) && identityOfHandle(handleOf(file), open) &&
         named == open;
}

PathKind pathKind(std::string_view path) {
  const std::wstring name = wideFromUtf8(path);
  if (namesDevice(name)) return PathKind::other;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::unknown;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
}
