// Record files in memory: the test platform's file system, by exact path, with the faults the
// test asks for at the write, the flush, the close and the rename. Each file has a clock time of
// its last change, so a test sees whether a file was touched at all, and an identity, so a file
// put in another's place is told apart. A target is written in place or, with `newFiles`, as a
// new file beside it that takes its name at the end.
#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/error_codes.h"
#include "platform/record_file.h"
#include "platform/record_file_size.h"
#include "tests/app/test_platform.h"

namespace {

// The open files: a handle is an index into this + 1.
struct OpenFile {
  std::string path;
  std::uint64_t identity;
};
std::vector<OpenFile> openFiles;

// The target that createRecordFile opened.
struct Target {
  std::uintptr_t handle;   // of its record file
  std::string path;        // its own name
  std::string written;     // where its records go: the path itself, or the new file beside it
  std::uint64_t existing;  // the identity of the target found at the path; 0: there was none
  std::uint64_t made;      // the identity of the file made for it; 0: none was made
  bool inPlace;
  // The file made is removed at every end: a new file until it took the target's name, a
  // target made in place until it was emptied for the conversion.
  bool pending;
};
Target target;

MemoryFileSystem& fileSystem() { return testPlatform().files; }

MemoryFile* entry(const std::string& path, std::uint64_t identity) {
  auto found = fileSystem().files.find(path);
  if (found == fileSystem().files.end() || found->second.identity != identity) return nullptr;
  return &found->second;
}

// The file a record file has open; nullptr when it has gone (removed or replaced).
MemoryFile* fileOf(const RecordFile& file) {
  if (file.handle == 0 || file.handle > openFiles.size()) return nullptr;
  const OpenFile& open = openFiles[file.handle - 1];
  return entry(open.path, open.identity);
}

void touch(MemoryFile& file) { file.modified = ++fileSystem().clock; }

std::uint16_t adopt(RecordFile& file, const std::string& path, const MemoryFile& found) {
  openFiles.push_back({path, found.identity});
  file.handle = openFiles.size();
  file.position = 0;
  return kSuccess;
}

bool isTarget(const RecordFile& file) { return file.handle != 0 && file.handle == target.handle; }

// The faults are those of the target named, its new file included.
bool faulty(const RecordFile& file) {
  if (file.handle == 0 || file.handle > openFiles.size()) return false;
  const std::string& path = openFiles[file.handle - 1].path;
  const std::string& named = fileSystem().faults.path;
  return !named.empty() && (path == named || path == named + std::string(kMemoryNewFileSuffix));
}

// A path in a folder that is not there cannot be created.
bool folderExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  auto found = fileSystem().files.find(path.substr(0, slash));
  return found != fileSystem().files.end() && !found->second.regular;
}

bool namesConsoleStream(const std::string& path) {
  const std::vector<std::string>& streams = testPlatform().console.consoleFiles;
  return std::find(streams.begin(), streams.end(), path) != streams.end();
}

std::uint64_t identityOf(const RecordFile& file) {
  if (isTarget(file)) return target.existing;
  const MemoryFile* open = fileOf(file);
  return open == nullptr ? 0 : open->identity;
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
  target = {};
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
  const bool exists = found != files.files.end();
  if (exists && (!found->second.regular || found->second.readOnly || found->second.unreadable)) {
    return kAccessDenied;
  }
  if (!exists && !folderExists(name)) return kFileNotFound;
  target = Target{};
  target.path = name;
  target.existing = exists ? found->second.identity : 0;
  if (files.newFiles) {
    // A new file left by a run that could not clean up is taken over.
    target.written = name + std::string(kMemoryNewFileSuffix);
    files.put(target.written, {});
    target.made = files.files[target.written].identity;
    target.pending = true;
  } else {
    target.written = name;
    target.inPlace = true;
    if (!exists) {
      files.put(name, {});
      target.made = files.files[name].identity;
      target.pending = true;
    }
  }
  const std::uint16_t code = adopt(file, target.written, files.files[target.written]);
  target.handle = file.handle;
  return code;
}

std::uint16_t emptyRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  if (isTarget(file) && target.inPlace) target.pending = false;  // from here on the new one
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

std::uint16_t replaceRecordFile(RecordFile& file, const RecordFile& source) {
  std::uint16_t code = kSuccess;
  if (file.handle != 0) {
    const bool ofTarget = isTarget(file);
    code = closeRecordFile(file);
    if (!ofTarget) return code;
  }
  if (!target.pending || target.inPlace) return target.inPlace ? code : kFileNotOpen;
  MemoryFileSystem& files = fileSystem();
  // What stands at the name right before it changes hands must not be the userbase or a
  // standard stream.
  if (code == kSuccess) {
    auto named = files.files.find(target.path);
    const MemoryFile* read = fileOf(source);
    if (named != files.files.end() &&
        ((read != nullptr && named->second.identity == read->identity) ||
         namesConsoleStream(target.path))) {
      code = kAccessDenied;
    }
  }
  if (code == kSuccess && entry(target.written, target.made) == nullptr) code = kAccessDenied;
  if (code == kSuccess && files.faults.renameError != 0 && faulty(RecordFile{target.handle, 0})) {
    code = errorCodeFor(files.faults.renameError);  // the old target stays
  }
  if (code != kSuccess) {
    discardUnstartedRecordFiles();
    return code;
  }
  auto made = files.files.find(target.written);
  files.files[target.path] = made->second;  // a rename: the file keeps its time and identity
  files.files.erase(target.written);
  target.pending = false;
  return kSuccess;
}

void discardUnstartedRecordFiles() {
  if (!target.pending) return;
  target.pending = false;
  // Only the file this run made, and in place only while it is empty: never a file that
  // someone put in its place.
  const MemoryFile* made = entry(target.written, target.made);
  if (made != nullptr && (!target.inPlace || made->bytes.empty())) {
    fileSystem().files.erase(target.written);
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

PathKind pathKind(std::string_view path) {
  const auto found = fileSystem().files.find(std::string(path));
  if (found == fileSystem().files.end()) return PathKind::unknown;
  return found->second.regular ? PathKind::file : PathKind::folder;
}

bool namesOpenFile(std::string_view path, const RecordFile& file) {
  const std::uint64_t identity = identityOf(file);
  auto found = fileSystem().files.find(std::string(path));
  return identity != 0 && found != fileSystem().files.end() && found->second.identity == identity;
}

bool sameRecordFile(const RecordFile& a, const RecordFile& b) {
  const std::uint64_t identity = identityOf(a);
  return identity != 0 && identity == identityOf(b);
}

bool isStandardStreamFile(const RecordFile& file) {
  return isTarget(file) && target.existing != 0 && namesConsoleStream(target.path);
}

// The look before the source is read through (platform/record_file_size.h).
std::uint16_t recordFileSize(const RecordFile& file, std::uint64_t& bytes) {
  if (file.handle == 0) return kFileNotOpen;
  const MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  bytes = open->bytes.size();
  return kSuccess;
}

std::uint16_t rewindRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  file.position = 0;
  return kSuccess;
}
