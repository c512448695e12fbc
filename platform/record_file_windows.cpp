// Record files on Windows handles, opened by their UTF-16 paths: 64-bit positions, one
// ReadFile or WriteFile per record, no buffering of their own. A device name (NUL, CON, COM1)
// and a folder are no regular file and are never opened as one.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/error_codes.h"
#include "platform/paths_windows.h"
#include "platform/record_file.h"
#include "platform/terminal_modes.h"

namespace {

HANDLE handleOf(const RecordFile& file) { return reinterpret_cast<HANDLE>(file.handle - 1); }

std::uint16_t lastError() { return errorCodeFor(static_cast<int>(GetLastError())); }

// The target of the run, from createRecordFile to the end of the process. The existing target
// is held open for writing, sharing only reading: that sharing mode is the lock that a second
// conversion meets. The new file, NAME.qlmtovel-new, is made with CREATE_NEW and held open the
// same way (so a second conversion onto a target that did not exist is refused too); a leftover
// of a killed run is held by no one, so the next run deletes it and makes its own.
struct Target {
  std::uintptr_t handle = 0;  // the RecordFile handle given out: the new file, or `existing`
  std::wstring name;
  std::wstring newName;
  HANDLE existing = INVALID_HANDLE_VALUE;
  HANDLE newFile = INVALID_HANDLE_VALUE;  // until closed; then the new file is known by name
  bool inPlace = false;
  volatile LONG pending = 0;  // the new file is deleted at the end
};
Target target;

bool isTarget(const RecordFile& file) { return file.handle != 0 && file.handle == target.handle; }

void closeIfOpen(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

// What tells one file from another: its volume and index, or, seen through a mirror of its
// folder on another volume (a network share), its index, size and time of the last write.
bool sameInformation(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  const bool sameIndex = a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  if (sameIndex && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber) return true;
  return sameIndex && a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime &&
         a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime;
}

bool informationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information) {
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information);
}

bool informationOfPath(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& information) {
  if (namesDevice(path)) return false;
  // No access asked for, every kind of sharing allowed: the look disturbs no one.
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = informationOf(handle, information);
  CloseHandle(handle);
  return known;
}

// The handle whose file a comparison looks at: of the target, the existing file.
HANDLE identityHandle(const RecordFile& file) {
  if (file.handle == 0) return INVALID_HANDLE_VALUE;
  if (isTarget(file)) return target.existing;
  return handleOf(file);
}

bool namesStandardStream(const BY_HANDLE_FILE_INFORMATION& named) {
  for (const DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    BY_HANDLE_FILE_INFORMATION open = {};
    if (informationOf(GetStdHandle(stream), open) && sameInformation(named, open)) return true;
  }
  return false;
}

void deleteByHandle(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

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

namespace {

// Makes the new file, deleting a leftover of a killed run first.
std::uint16_t makeNewFile(const std::wstring& newName, HANDLE& handle) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    handle = CreateFileW(newName.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return kSuccess;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return lastError();
    const HANDLE leftover =
        CreateFileW(newName.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (leftover == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_SHARING_VIOLATION) return kSharingViolation;
      if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;  // gone meanwhile
      return lastError();
    }
    deleteByHandle(leftover);
    CloseHandle(leftover);
  }
  return kSharingViolation;
}

std::uint16_t openTarget(Target& t, const std::wstring& name) {
  t.name = name;
  t.newName = name + wideFromUtf8(kNewFileSuffix);
  // Not truncated, and never written unless the folder takes no new file.
  t.existing = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (t.existing == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) return kSharingViolation;
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return lastError();
  } else if (!isRegular(t.existing)) {
    return kAccessDenied;
  }
  HANDLE made = INVALID_HANDLE_VALUE;
  const std::uint16_t code = makeNewFile(t.newName, made);
  if (code != kSuccess) {
    if (t.existing == INVALID_HANDLE_VALUE || code != kAccessDenied) return code;
    // Write permission on the file but not on its folder: the file itself is written.
    t.inPlace = true;
    t.handle = reinterpret_cast<std::uintptr_t>(t.existing) + 1;
    return kSuccess;
  }
  t.newFile = made;
  t.handle = reinterpret_cast<std::uintptr_t>(made) + 1;
  return kSuccess;
}

void closeTarget(Target& t) {
  if (t.inPlace) t.existing = INVALID_HANDLE_VALUE;  // the handle given out was this one
  closeIfOpen(t.existing);
  t.newFile = INVALID_HANDLE_VALUE;  // the handle given out: its holder's to close
  t.handle = 0;
  t.inPlace = false;
}

}  // namespace

std::uint16_t createRecordFile(RecordFile& file, std::string_view path,
                               std::uint16_t /*recordSize*/) {
  const std::wstring name = wideFromUtf8(path);
  if (namesDevice(name)) return kAccessDenied;
  // A folder is left alone, not even opened. A read-only file is refused by its attribute,
  // which Windows itself would not let be written or replaced; the attribute is asked for
  // whoever runs the program (wine's root would otherwise open it).
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return kAccessDenied;
  }
  // Made aside, so that a failure leaves an earlier target (tests in one process make more
  // than one) as it was.
  Target made;
  const std::uint16_t code = openTarget(made, name);
  if (code != kSuccess) {
    if (made.newFile != INVALID_HANDLE_VALUE) {
      deleteByHandle(made.newFile);
      CloseHandle(made.newFile);
    }
    closeTarget(made);
    return code;
  }
  discardUnstartedRecordFiles();
  closeTarget(target);
  target.name = std::move(made.name);
  target.newName = std::move(made.newName);
  target.existing = made.existing;
  target.newFile = made.newFile;
  target.inPlace = made.inPlace;
  target.handle = made.handle;
  if (!target.inPlace) {
    InterlockedExchange(&target.pending, 1);
    setEndingSignalStep(discardUnstartedRecordFiles);
  }
  file.handle = target.handle;
  file.position = 0;
  return kSuccess;
}

std::uint16_t emptyRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  const HANDLE handle = handleOf(file);
  if (!seekTo(handle, 0) || !SetEndOfFile(handle)) return lastError();
  file.position = 0;
  return kSuccess;
}

std::uint16_t closeRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  const HANDLE handle = handleOf(file);
  if (isTarget(file)) {
    target.handle = 0;  // closed now; the new file, if any, is still deleted at the end
    if (target.inPlace) target.existing = INVALID_HANDLE_VALUE;
    target.newFile = INVALID_HANDLE_VALUE;
  }
  file.handle = 0;
  std::uint16_t code = kSuccess;
  if (!FlushFileBuffers(handle)) code = lastError();
  if (!CloseHandle(handle) && code == kSuccess) code = lastError();
  return code;
}

std::uint16_t replaceRecordFile(RecordFile& file, const RecordFile& source) {
  std::uint16_t code = kSuccess;
  if (file.handle != 0) {
    const bool ofTarget = isTarget(file);
    code = closeRecordFile(file);
    if (!ofTarget) return code;
  }
  if (target.pending == 0) return target.inPlace ? code : kFileNotOpen;
  if (code == kSuccess) {
    // The name is looked at once more, right before it changes hands.
    BY_HANDLE_FILE_INFORMATION named = {};
    BY_HANDLE_FILE_INFORMATION other = {};
    if (informationOfPath(target.name, named) &&
        ((source.handle != 0 && informationOf(handleOf(source), other) &&
          sameInformation(named, other)) ||
         namesStandardStream(named))) {
      code = kAccessDenied;
    }
  }
  if (code == kSuccess) {
    // The old target's handle would keep it from being replaced.
    closeIfOpen(target.existing);
    if (!MoveFileExW(target.newName.c_str(), target.name.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      code = GetLastError() == ERROR_FILE_NOT_FOUND ? kPathNotFound : lastError();
    }
  }
  if (code != kSuccess) {
    discardUnstartedRecordFiles();
    return code;
  }
  InterlockedExchange(&target.pending, 0);
  return kSuccess;
}

void discardUnstartedRecordFiles() {
  // Called from the end of the program and from the console's control handler, which runs on
  // a thread of its own: only one of them deletes the file.
  if (InterlockedExchange(&target.pending, 0) == 0) return;
  if (target.newFile != INVALID_HANDLE_VALUE) {
    deleteByHandle(target.newFile);  // gone when the handle closes, at the process end at last
  } else {
    DeleteFileW(target.newName.c_str());
  }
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
  BY_HANDLE_FILE_INFORMATION named = {};
  BY_HANDLE_FILE_INFORMATION open = {};
  return informationOfPath(wideFromUtf8(path), named) &&
         informationOf(identityHandle(file), open) && sameInformation(named, open);
}

bool sameRecordFile(const RecordFile& a, const RecordFile& b) {
  BY_HANDLE_FILE_INFORMATION one = {};
  BY_HANDLE_FILE_INFORMATION two = {};
  return informationOf(identityHandle(a), one) && informationOf(identityHandle(b), two) &&
         sameInformation(one, two);
}

bool isStandardStreamFile(const RecordFile& file) {
  BY_HANDLE_FILE_INFORMATION open = {};
  return informationOf(identityHandle(file), open) && namesStandardStream(open);
}

PathKind pathKind(std::string_view path) {
  const std::wstring name = wideFromUtf8(path);
  if (namesDevice(name)) return PathKind::other;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::unknown;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::file;
}
