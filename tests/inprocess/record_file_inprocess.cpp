// Record files in memory: the test platform's file system, by exact path, with the faults the
// test asks for at the write, the flush and the close. Each file has a clock time of its last
// change, so a test sees whether a file was touched at all.
#include <cerrno>
#include <string>

#include "platform/error_codes.h"
#include "platform/record_file.h"
#include "tests/inprocess/test_platform.h"

namespace {

// The open files: a handle is an index into this + 1.
struct OpenFile {
  std::string path;
  std::uint64_t identity;
};
std::vector<OpenFile> openFiles;

// The file that createRecordFile made, while it may still be removed.
struct Creation {
  std::string path;
  std::uint64_t identity;
  bool pending;
};
Creation creation;

MemoryFileSystem& fileSystem() { return testPlatform().files; }

// The file a record file has open; nullptr when it has gone (removed or replaced).
MemoryFile* fileOf(const RecordFile& file) {
  if (file.handle == 0 || file.handle > openFiles.size()) return nullptr;
  const OpenFile& open = openFiles[file.handle - 1];
  auto found = fileSystem().files.find(open.path);
  if (found == fileSystem().files.end() || found->second.identity != open.identity) return nullptr;
  return &found->second;
}

void touch(MemoryFile& file) { file.modified = ++fileSystem().clock; }

std::uint16_t adopt(RecordFile& file, const std::string& path, const MemoryFile& entry) {
  openFiles.push_back({path, entry.identity});
  file.handle = openFiles.size();
  file.position = 0;
  return kSuccess;
}

bool faulty(const RecordFile& file) {
  return file.handle != 0 && file.handle <= openFiles.size() &&
         openFiles[file.handle - 1].path == fileSystem().faults.path;
}

// A path in a folder that is not there cannot be created.
bool folderExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  auto found = fileSystem().files.find(path.substr(0, slash));
  return found != fileSystem().files.end() && !found->second.regular;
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

// Called by the harness before each run: no file is open and nothing was created.
void resetRecordFiles() {
  openFiles.clear();
  creation = {};
}

std::uint16_t openRecordFile(RecordFile& file, std::string_view path, std::uint16_t) {
  auto found = fileSystem().files.find(std::string(path));
  if (found == fileSystem().files.end()) return kFileNotFound;
  if (found->second.unreadable || !found->second.regular) return kAccessDenied;
  return adopt(file, found->first, found->second);
}

std::uint16_t createRecordFile(RecordFile& file, std::string_view path, std::uint16_t) {
  const std::string name(path);
  MemoryFileSystem& files = fileSystem();
  auto found = files.files.find(name);
  if (found != files.files.end()) {
    if (!found->second.regular || found->second.readOnly || found->second.unreadable) {
      return kAccessDenied;
    }
    return adopt(file, name, found->second);
  }
  if (!folderExists(name)) return kFileNotFound;
  files.put(name, {});
  const MemoryFile& made = files.files[name];
  creation = {name, made.identity, true};
  return adopt(file, name, made);
}

std::uint16_t emptyRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  creation.pending = false;
  MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  open->bytes.clear();
  touch(*open);
  file.position = 0;
  return kSuccess;
}

std::uint16_t closeRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  const FileFaults& faults = fileSystem().faults;
  const bool withFaults = faulty(file);
  file.handle = 0;
  if (withFaults && faults.syncError != 0) return errorCodeFor(faults.syncError);
  if (withFaults && faults.closeError != 0) return errorCodeFor(faults.closeError);
  return kSuccess;
}

void discardUnstartedRecordFiles() {
  if (!creation.pending) return;
  creation.pending = false;
  auto found = fileSystem().files.find(creation.path);
  if (found != fileSystem().files.end() && found->second.identity == creation.identity &&
      found->second.bytes.empty()) {
    fileSystem().files.erase(found);
  }
}

std::uint16_t atEnd(const RecordFile& file, bool& result) {
  if (file.handle == 0) return kFileNotOpen;
  const MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  result = file.position >= open->bytes.size();
  return kSuccess;
}

std::uint16_t readRecord(RecordFile& file, std::span<std::uint8_t> record) {
  if (file.handle == 0) return kFileNotOpen;
  const MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  const std::size_t size = open->bytes.size();
  const std::size_t start = file.position < size ? static_cast<std::size_t>(file.position) : size;
  const std::size_t got = std::min(record.size(), size - start);
  open->bytes.copy(reinterpret_cast<char*>(record.data()), got, start);
  file.position += got;
  return got == record.size() ? kSuccess : kDiskReadError;
}

std::uint16_t writeRecord(RecordFile& file, std::span<const std::uint8_t> record) {
  if (file.handle == 0) return kFileNotOpen;
  MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  const FileFaults& faults = fileSystem().faults;
  const auto start = static_cast<std::size_t>(file.position);
  std::size_t room = record.size();
  if (faulty(file) && faults.writeLimit >= 0) {
    const auto limit = static_cast<std::size_t>(faults.writeLimit);
    room = start >= limit ? 0 : std::min(room, limit - start);
  }
  if (open->bytes.size() < start + room) open->bytes.resize(start + room);
  open->bytes.replace(start, room, reinterpret_cast<const char*>(record.data()), room);
  touch(*open);
  if (room < record.size()) {
    // What the system placed of the record is cut off again, as on a real file.
    if (room > 0) open->bytes.resize(start);
    return errorCodeFor(faults.writeError != 0 ? faults.writeError : ENOSPC);
  }
  file.position = start + room;
  return kSuccess;
}

std::uint16_t findFirstEntry(std::string_view path, std::uint8_t) {
  return fileSystem().exists(std::string(path)) ? kSuccess : kFileNotFound;
}

bool namesOpenFile(std::string_view path, const RecordFile& file) {
  if (fileOf(file) == nullptr) return false;
  const OpenFile& open = openFiles[file.handle - 1];
  auto found = fileSystem().files.find(std::string(path));
  return found != fileSystem().files.end() && found->second.identity == open.identity;
}
