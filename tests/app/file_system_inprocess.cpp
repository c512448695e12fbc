// The plain file operations in memory: the test platform's file system, by exact path, with
// the faults the test asks for in each operation. Each file has a clock time of its last
// change, so a test sees whether a file was touched at all, and an identity, so a file put in
// another's place is told apart. Nothing here knows a rule of the program's: those run above,
// in the same record_file.cpp and target_file.cpp as every build's.
#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

#include "files/file_system.h"
#include "files/new_file_name.h"
#include "files/target_file.h"
#include "process/error_codes.h"
#include "tests/app/test_platform.h"

namespace {

// The open files by handle, each the identity of its file: a file keeps its handles when it is
// renamed, and a handle of a removed file names none.
struct OpenFile {
  std::uint64_t identity;
  bool locked;
};
std::map<FileHandle, OpenFile> openFiles;
FileHandle lastHandle = 0;

MemoryFileSystem& fileSystem() { return testPlatform().files; }

// The path of the file a handle has open, empty when it has gone.
std::string pathOf(FileHandle file) {
  const auto open = openFiles.find(file);
  if (open == openFiles.end()) return {};
  for (const auto& [path, entry] : fileSystem().files) {
    if (entry.identity == open->second.identity) return path;
  }
  return {};
}

MemoryFile* fileOf(FileHandle file) {
  const std::string path = pathOf(file);
  if (path.empty()) return nullptr;
  return &fileSystem().files[path];
}

// Whether the faults are those of the file at `path`: the file named, or a new file made
// beside it (new_file_name.h).
bool faulty(const std::string& path) {
  const std::string& named = fileSystem().faults.path;
  if (named.empty()) return false;
  if (path.starts_with(named)) return true;
  const std::size_t slash = named.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // A new file of the named one, or of a name made from it (its backup's second name).
  return path.starts_with(named.substr(0, base) + "." + named.substr(base)) &&
         path.find(kNewFileMark) != std::string::npos;
}

// The fault `error` of the operation, on the file at `path`: its code, 0 for none.
std::uint16_t fault(const std::string& path, int error) {
  return error != 0 && faulty(path) ? errorCodeFor(error) : kSuccess;
}

const FileFaults& faults() { return fileSystem().faults; }

void touch(MemoryFile& file) { file.modified = ++fileSystem().clock; }

FileHandle adopt(const MemoryFile& file) {
  openFiles[++lastHandle] = OpenFile{file.identity, false};
  return lastHandle;
}

FileInfo infoOf(const MemoryFile& file) {
  FileInfo info;
  info.kind = file.regular ? EntryKind::file : EntryKind::folder;
  info.device = 1;
  info.index = file.identity;
  info.size = file.bytes.size();
  info.modified = static_cast<std::int64_t>(file.modified);
  return info;
}

std::uint16_t infoAt(const std::string& path, FileInfo& info) {
  info = {};
  const auto found = fileSystem().files.find(path);
  if (found == fileSystem().files.end()) return kFileNotFound;
  info = infoOf(found->second);
  return kSuccess;
}

// A folder is there when an entry names it, or when a file stands in it.
bool folderExists(const std::string& folder) {
  if (folder.empty()) return true;
  const std::string withoutSlash = folder.substr(0, folder.size() - 1);
  for (const auto& [path, entry] : fileSystem().files) {
    if (path == withoutSlash) return !entry.regular;
    if (path.starts_with(folder)) return true;
  }
  return withoutSlash.empty();  // "/"
}

}  // namespace

void MemoryFileSystem::put(const std::string& path, std::string content, bool regular) {
  MemoryFile& file = files[path];
  file = MemoryFile{.bytes = std::move(content), .regular = regular};
  file.identity = ++identities;
  file.modified = ++clock;
}

std::string MemoryFileSystem::bytes(const std::string& path) const {
  auto found = files.find(path);
  return found == files.end() ? std::string() : found->second.bytes;
}

void resetRecordFiles() {
  openFiles.clear();
  forgetTarget();
}

std::size_t openFileCount() { return openFiles.size(); }

std::uint16_t openForReading(std::string_view path, FileHandle& file) {
  const std::string name(path);
  if (const std::uint16_t code = fault(name, faults().openError)) return code;
  auto found = fileSystem().files.find(name);
  if (found == fileSystem().files.end()) return kFileNotFound;
  if (found->second.unreadable) return kAccessDenied;
  file = adopt(found->second);
  return kSuccess;
}

std::uint16_t openFolderOf(std::string_view path, Folder& folder, std::string& name) {
  const std::string whole(path);
  const std::size_t slash = whole.rfind('/');
  folder.path = slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
  name = slash == std::string::npos ? whole : whole.substr(slash + 1);
  if (!fileSystem().exists(whole) && !folderExists(folder.path)) return kFileNotFound;
  return kSuccess;
}

void closeFolder(Folder& folder) { folder = Folder{}; }

std::uint16_t openForWriting(const Folder& folder, const std::string& name, FileHandle& file) {
  const std::string path = folder.path + name;
  if (const std::uint16_t code = fault(path, faults().openError)) return code;
  auto found = fileSystem().files.find(path);
  if (found == fileSystem().files.end()) return kFileNotFound;
  if (found->second.readOnly || found->second.unreadable) return kAccessDenied;
  file = adopt(found->second);
  return kSuccess;
}

std::uint16_t openNamedForReading(const Folder& folder, const std::string& name, FileHandle& file) {
  const std::string path = folder.path + name;
  if (const std::uint16_t code = fault(path, faults().openError)) return code;
  auto found = fileSystem().files.find(path);
  if (found == fileSystem().files.end()) return kFileNotFound;
  if (found->second.unreadable) return kAccessDenied;
  file = adopt(found->second);
  return kSuccess;
}

std::size_t longestName(const Folder&) { return 255; }

// The same names from run to run: a test sees every name a run draws.
std::uint64_t newFileStir() { return ++fileSystem().stirs; }

std::uint16_t createNewFile(const Folder& folder, const std::string& name, std::uint32_t,
                            FileHandle& file) {
  const std::string path = folder.path + name;
  if (fileSystem().exists(path)) return kFileExists;
  if (const std::uint16_t code = fault(path, faults().createError)) return code;
  if (!folderExists(folder.path)) return kFileNotFound;
  fileSystem().put(path, {});
  file = adopt(fileSystem().files[path]);
  return kSuccess;
}

std::uint16_t lockFile(FileHandle file) {
  const auto open = openFiles.find(file);
  if (open == openFiles.end()) return kInvalidHandle;
  if (const std::uint16_t code = fault(pathOf(file), faults().lockError)) return code;
  for (const auto& [handle, other] : openFiles) {
    if (handle != file && other.locked && other.identity == open->second.identity) {
      return kSharingViolation;
    }
  }
  open->second.locked = true;
  return kSuccess;
}

std::uint16_t readAt(FileHandle file, std::uint64_t position, std::span<std::uint8_t> bytes,
                     std::size_t& got) {
  got = 0;
  const MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  if (const std::uint16_t code = fault(pathOf(file), faults().readError)) return code;
  const std::size_t size = open->bytes.size();
  const std::size_t start = position < size ? static_cast<std::size_t>(position) : size;
  got = std::min(bytes.size(), size - start);
  open->bytes.copy(reinterpret_cast<char*>(bytes.data()), got, start);
  return kSuccess;
}

std::uint16_t writeAt(FileHandle file, std::uint64_t position, std::span<const std::uint8_t> bytes,
                      std::size_t& placed) {
  placed = 0;
  MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  const auto start = static_cast<std::size_t>(position);
  std::size_t room = bytes.size();
  if (faulty(pathOf(file)) && faults().writeLimit >= 0) {
    const auto limit = static_cast<std::size_t>(faults().writeLimit);
    room = start >= limit ? 0 : std::min(room, limit - start);
  }
  if (open->bytes.size() < start + room) open->bytes.resize(start + room);
  open->bytes.replace(start, room, reinterpret_cast<const char*>(bytes.data()), room);
  if (room > 0) touch(*open);
  placed = room;
  if (room < bytes.size())
    return errorCodeFor(faults().writeError != 0 ? faults().writeError : ENOSPC);
  return kSuccess;
}

std::uint16_t truncateFile(FileHandle file, std::uint64_t size) {
  MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  if (const std::uint16_t code = fault(pathOf(file), faults().truncateError)) return code;
  open->bytes.resize(static_cast<std::size_t>(size));
  touch(*open);
  return kSuccess;
}

std::uint16_t syncFile(FileHandle file) {
  if (openFiles.count(file) == 0) return kInvalidHandle;
  return fault(pathOf(file), faults().syncError);
}

std::uint16_t closeFile(FileHandle& file) {
  const FileHandle closed = file;
  file = 0;
  const std::string path = pathOf(closed);
  if (openFiles.erase(closed) == 0) return kInvalidHandle;
  return fault(path, faults().closeError);
}

std::uint16_t fileInfo(FileHandle file, FileInfo& info) {
  info = {};
  const MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  info = infoOf(*open);
  return kSuccess;
}

std::uint16_t nameInfo(const Folder& folder, const std::string& name, bool, FileInfo& info) {
  return infoAt(folder.path + name, info);
}

std::uint16_t pathInfo(std::string_view path, bool, FileInfo& info) {
  return infoAt(std::string(path), info);
}

std::uint16_t standardStreamInfo(int stream, FileInfo& info) {
  const std::vector<std::string>& streams = testPlatform().console.consoleFiles;
  if (stream >= 0 && static_cast<std::size_t>(stream) < streams.size()) {
    return infoAt(streams[static_cast<std::size_t>(stream)], info);
  }
  info = FileInfo{.kind = EntryKind::other};  // the console itself
  return kSuccess;
}

std::uint16_t renameReplacing(const Folder& folder, const std::string& from,
                              const std::string& to) {
  const std::string source = folder.path + from;
  if (const std::uint16_t code = fault(source, faults().renameError)) return code;
  auto found = fileSystem().files.find(source);
  if (found == fileSystem().files.end()) return kFileNotFound;
  MemoryFile moved = found->second;  // a rename: the file keeps its time and identity
  fileSystem().files.erase(found);
  fileSystem().files[folder.path + to] = std::move(moved);
  return kSuccess;
}

std::uint16_t renameIntoFreeName(const Folder& folder, const std::string& from,
                                 const std::string& to) {
  if (fileSystem().exists(folder.path + to)) return kFileExists;
  return renameReplacing(folder, from, to);
}

std::uint16_t syncFolder(const Folder& folder) {
  // The folder of the file with the faults.
  const std::string& named = fileSystem().faults.path;
  const bool inIt = !named.empty() && named.starts_with(folder.path);
  return inIt && faults().folderSyncError != 0 ? errorCodeFor(faults().folderSyncError) : kSuccess;
}

std::uint16_t removeFile(const Folder& folder, const std::string& name, FileHandle& open) {
  const std::string path = folder.path + name;
  std::uint16_t code = fault(path, faults().removeError);
  if (code == kSuccess && fileSystem().files.erase(path) == 0) code = kFileNotFound;
  if (open != 0) closeFile(open);
  return code;
}

// The files in memory have no owner, access list or attributes; of the mode, only whether
// the file may be written.
std::uint8_t partsThatCannotBeKept(FileHandle) { return 0; }

std::uint8_t keepAttributes(FileHandle from, FileHandle to) {
  const MemoryFile* old = fileOf(from);
  MemoryFile* made = fileOf(to);
  if (old == nullptr || made == nullptr) return kKeptMode;
  made->readOnly = old->readOnly;
  return 0;
}

bool stickyFolderRefusesRename(const Folder&, FileHandle) { return false; }

std::uint16_t setModifiedTime(FileHandle file, std::int64_t modified) {
  MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  if (const std::uint16_t code = fault(pathOf(file), faults().timesError)) return code;
  open->modified = static_cast<std::uint64_t>(modified);
  return kSuccess;
}

std::string temporaryFolder() { return ""; }  // the copies stand beside the other files

std::string programFolder() { return fileSystem().programFolder; }

std::string programFile() {
  const std::string& folder = fileSystem().programFolder;
  return folder.empty() ? std::string() : folder + "qlmtovel.exe";  // as a Windows build's
}

bool mayCreateIn(const Folder& folder, const std::string& name) {
  return fault(folder.path + name, faults().createError) == kSuccess;
}

std::uint16_t linkFile(const Folder& folder, const std::string& from, const std::string& to) {
  const std::string source = folder.path + from;
  // A folder that takes no new file takes no new name either.
  const int error = faults().linkError != 0 ? faults().linkError : faults().createError;
  if (const std::uint16_t code = fault(folder.path + to, error)) return code;
  auto found = fileSystem().files.find(source);
  if (found == fileSystem().files.end()) return kFileNotFound;
  if (fileSystem().exists(folder.path + to)) return kFileExists;
  fileSystem().files[folder.path + to] = found->second;  // one file, two names: one identity
  return kSuccess;
}
