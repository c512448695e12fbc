// Plain file operations on Windows handles, opened by their UTF-16 paths: 64-bit positions
// given with each transfer, no buffering of their own. A device name (NUL, CON, COM1) and a
// folder are no regular file and are never opened as one. A folder here is its path: names in
// it are the path followed by the name.
#include <windows.h>

#include <string>

#include "files/file_system.h"
#include "files/paths_windows.h"
#include "process/error_codes.h"

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file - 1); }
FileHandle fileOf(HANDLE handle) { return reinterpret_cast<FileHandle>(handle) + 1; }

std::uint16_t lastError() {
  const DWORD error = GetLastError();
  // Another program holds the file open without sharing it: a conversion writing it.
  if (error == ERROR_SHARING_VIOLATION) return kSharingViolation;
  return errorCodeFor(static_cast<int>(error));
}

std::wstring wideName(const Folder& folder, const std::string& name) {
  return wideFromUtf8(folder.path + name);
}

// FILE_DISPOSITION_INFO_EX (Windows 10 1607 and later), which the headers give only to builds
// for those versions: the program runs on older ones too and asks the system at run time.
struct DispositionEx {
  DWORD flags;
};
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

OVERLAPPED at(std::uint64_t position) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(position >> 32);
  return where;
}

// The thread that opens the files and writes them: the program's one thread of its own.
DWORD writerId = 0;
HANDLE writer = nullptr;

void noteTheWriter() {
  if (writer != nullptr) return;
  HANDLE thread = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                      THREAD_SUSPEND_RESUME, FALSE, 0)) {
    writerId = GetCurrentThreadId();
    writer = thread;
  }
}

// Called on another thread (the console's control handler) as the process ends: the writer
// stays stopped until the end.
void stopTheWriter() {
  if (writer != nullptr && GetCurrentThreadId() != writerId) SuspendThread(writer);
}

std::uint16_t openOrError(HANDLE handle, FileHandle& file) {
  if (handle == INVALID_HANDLE_VALUE) return lastError();
  noteTheWriter();
  file = fileOf(handle);
  return kSuccess;
}

std::uint16_t infoOfHandle(HANDLE handle, FileInfo& info) {
  info = {};
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return kInvalidHandle;
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    info.kind = EntryKind::other;  // a console, a pipe, a device
    return kSuccess;
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!GetFileInformationByHandle(handle, &information)) return lastError();
  info.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::folder
                                                                             : EntryKind::file;
  info.device = information.dwVolumeSerialNumber;
  info.index =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  info.size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  info.modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
      information.ftLastWriteTime.dwLowDateTime);
  return kSuccess;
}

std::uint16_t infoOfPath(const std::wstring& path, bool followLinks, FileInfo& info) {
  info = {};
  if (namesDevice(path)) {
    info.kind = EntryKind::other;
    return kSuccess;
  }
  // No access asked for, every kind of sharing allowed: the look disturbs no one.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    const std::uint16_t code = infoOfHandle(handle, info);
    CloseHandle(handle);
    return code;
  }
  const std::uint16_t code = lastError();
  // What cannot be opened even to be looked at may still be there.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return code;
  info.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::folder : EntryKind::file;
  return kSuccess;
}

}  // namespace

std::uint16_t openForReading(std::string_view path, FileHandle& file) {
  const std::wstring name = wideFromUtf8(path);
  if (namesDevice(name)) return kAccessDenied;
  return openOrError(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                     file);
}

std::uint16_t openFolderOf(std::string_view path, Folder& folder, std::string& name) {
  // The folder's part ends at the last separator, or after the drive of "C:USERS.DAT".
  std::size_t end = path.find_last_of("\\/");
  if (end == std::string_view::npos && path.size() >= 2 && path[1] == ':') end = 1;
  const std::size_t start = end == std::string_view::npos ? 0 : end + 1;
  folder.handle = 0;
  folder.path = std::string(path.substr(0, start));
  name = std::string(path.substr(start));
  return kSuccess;
}

void closeFolder(Folder& folder) { folder = Folder{}; }

std::uint16_t openForWriting(const Folder& folder, const std::string& name, FileHandle& file) {
  const std::wstring path = wideName(folder, name);
  if (namesDevice(path)) return kAccessDenied;
  // A read-only file is refused by its attribute, which Windows itself would not let be written
  // or replaced; the attribute is asked for whoever runs the program (wine's root would
  // otherwise open it).
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return kAccessDenied;
  }
  // Sharing only reading: that sharing mode is the lock that a second conversion meets. No
  // delete access: others who read the file (sharing no delete) may go on opening it.
  // Read too where the file lets us: a file written in place is copied first.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return openOrError(handle, file);
}

std::uint16_t openNamedForReading(const Folder& folder, const std::string& name, FileHandle& file) {
  const std::wstring path = wideName(folder, name);
  if (namesDevice(path)) return kAccessDenied;
  // Beside this process's own open of it for writing, which shares reading only: every sharing
  // allowed, so that open's access (delete included) does not keep this one out.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return openOrError(handle, file);
}

std::size_t longestName(const Folder&) { return 255; }  // UTF-16 units, never more than bytes

std::uint64_t newFileStir() {
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  return static_cast<std::uint64_t>(counter.QuadPart) ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40);
}

std::uint16_t createNewFile(const Folder& folder, const std::string& name, std::uint32_t,
                            FileHandle& file) {
  const HANDLE handle =
      CreateFileW(wideName(folder, name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                  FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE &&
      (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
    return kFileExists;
  }
  return openOrError(handle, file);
}

std::uint16_t lockFile(FileHandle) { return kSuccess; }  // the open's sharing mode is the lock

std::uint16_t readAt(FileHandle file, std::uint64_t position, std::span<std::uint8_t> bytes,
                     std::size_t& got) {
  got = 0;
  while (got < bytes.size()) {
    OVERLAPPED where = at(position + got);
    DWORD read = 0;
    if (!ReadFile(handleOf(file), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &read,
                  &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return lastError();
    }
    if (read == 0) break;
    got += read;
  }
  return kSuccess;
}

std::uint16_t writeAt(FileHandle file, std::uint64_t position, std::span<const std::uint8_t> bytes,
                      std::size_t& placed) {
  stopTheWriter();  // when the control handler puts the old bytes back
  placed = 0;
  while (placed < bytes.size()) {
    OVERLAPPED where = at(position + placed);
    DWORD put = 0;
    // ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL give kDiskWriteError.
    if (!WriteFile(handleOf(file), bytes.data() + placed, static_cast<DWORD>(bytes.size() - placed),
                   &put, &where)) {
      return lastError();
    }
    if (put == 0) return kDiskWriteError;
    placed += put;
  }
  return kSuccess;
}

std::uint16_t truncateFile(FileHandle file, std::uint64_t size) {
  stopTheWriter();
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(handleOf(file), FileEndOfFileInfo, &end, sizeof end)) {
    return lastError();
  }
  return kSuccess;
}

std::uint16_t syncFile(FileHandle file) {
  return FlushFileBuffers(handleOf(file)) ? kSuccess : lastError();
}

std::uint16_t closeFile(FileHandle& file) {
  if (file == 0) return kFileNotOpen;
  const HANDLE handle = handleOf(file);
  file = 0;
  return CloseHandle(handle) ? kSuccess : lastError();
}

std::uint16_t fileInfo(FileHandle file, FileInfo& info) {
  return infoOfHandle(handleOf(file), info);
}

std::uint16_t nameInfo(const Folder& folder, const std::string& name, bool followLinks,
                       FileInfo& info) {
  return infoOfPath(wideName(folder, name), followLinks, info);
}

std::uint16_t pathInfo(std::string_view path, bool followLinks, FileInfo& info) {
  return infoOfPath(wideFromUtf8(path), followLinks, info);
}

std::uint16_t standardStreamInfo(int stream, FileInfo& info) {
  const DWORD which = stream == 0   ? STD_INPUT_HANDLE
                      : stream == 1 ? STD_OUTPUT_HANDLE
                                    : STD_ERROR_HANDLE;
  return infoOfHandle(GetStdHandle(which), info);
}

std::uint16_t renameReplacing(const Folder& folder, const std::string& from,
                              const std::string& to) {
  if (!MoveFileExW(wideName(folder, from).c_str(), wideName(folder, to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The target was writable at the opening and its folder took the new file: a refusal now
    // means another program (the board itself, a scanner) holds it open.
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
        error == ERROR_LOCK_VIOLATION) {
      return kSharingViolation;
    }
    return lastError();
  }
  return kSuccess;
}

std::uint16_t renameIntoFreeName(const Folder& folder, const std::string& from,
                                 const std::string& to) {
  if (!MoveFileExW(wideName(folder, from).c_str(), wideName(folder, to).c_str(),
                   MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kFileExists : lastError();
  }
  return kSuccess;
}

std::uint16_t syncFolder(const Folder&) { return kSuccess; }  // the rename wrote through

std::uint16_t removeFile(const Folder& folder, const std::string& name, FileHandle& open) {
  const std::wstring path = wideName(folder, name);  // made while every thread still runs
  if (open != 0) {
    // The console's control handler removes the new file on a thread of its own, with the
    // process ending right after: the thread that writes the file is stopped first, so that no
    // write of its own goes to a handle closed under it.
    stopTheWriter();
    // The name goes at once, even while a scanner or an indexer holds the file too.
    DispositionEx disposition = {kDispositionDelete | kDispositionPosixSemantics};
    if (SetFileInformationByHandle(handleOf(open), kFileDispositionInfoEx, &disposition,
                                   sizeof disposition)) {
      return closeFile(open);
    }
    // An older system, or a file system without it (FAT, a network share): the file closed
    // first, so that this handle keeps no delete from taking the name.
    closeFile(open);
  }
  return DeleteFileW(path.c_str()) ? kSuccess : lastError();
}

// The new file takes its folder's inherited permissions, as the old one did; Windows has no
// owner to keep apart from them, and no sticky folder.
std::uint8_t partsThatCannotBeKept(FileHandle) { return 0; }
std::uint8_t keepAttributes(FileHandle, FileHandle) { return 0; }
bool stickyFolderRefusesRename(const Folder&, FileHandle) { return false; }

std::uint16_t setModifiedTime(FileHandle file, std::int64_t modified) {
  FILETIME time = {};
  time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(modified) & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(modified) >> 32);
  return SetFileTime(handleOf(file), nullptr, nullptr, &time) ? kSuccess : lastError();
}

std::string temporaryFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return ".\\";
  return utf8FromWide(std::wstring_view(folder, length));  // ends in a backslash
}

std::string programFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return utf8FromWide(path);
    }
    path.resize(path.size() * 2);  // cut: the whole path is longer
  }
}

std::string programFolder() {
  const std::string path = programFile();
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  return path.substr(0, separator + 1);
}

bool mayCreateIn(const Folder&, const std::string&) { return true; }

std::uint16_t linkFile(const Folder& folder, const std::string& from, const std::string& to) {
  if (!CreateHardLinkW(wideName(folder, to).c_str(), wideName(folder, from).c_str(), nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return kFileExists;
    return lastError();
  }
  return kSuccess;
}
