// The journal's system in process, as the test sets it (journal_stage.h), and the plain
// operations on folders and locks that only the journal needs, over the in-memory files.
#include "files/file_system.h"
#include "files/journal_place.h"
#include "process/error_codes.h"
#include "tests/app/journal_stage.h"
#include "tests/app/test_platform.h"

namespace {

MemoryFileSystem& files() { return testPlatform().files; }

// A folder is there when an entry names it, or when a file stands in it; the top always is.
bool folderThere(const std::string& path) {
  if (path.empty()) return true;
  const auto found = files().files.find(path);
  if (found != files().files.end()) return !found->second.regular;
  const std::string prefix = path + "/";
  for (const auto& [name, entry] : files().files) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

std::string withoutSlash(std::string path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

JournalStage& journalStage() {
  static JournalStage stage;
  return stage;
}

const std::int64_t kMirrorTimeSlack = 0;  // one clock, one device: no mirror in memory

std::vector<JournalPlace> journalPlaces() { return journalStage().places; }

std::uint16_t freeSpace(const Folder&, std::uint64_t& bytes) {
  bytes = journalStage().freeBytes;
  return kSuccess;
}

bool emptiedByPowerCut(const Folder&) { return journalStage().inMemory; }

std::string machineId() { return journalStage().machine; }

std::string bootId() { return journalStage().boot; }

std::uint16_t lockFileSaying(FileHandle file, bool& locking) {
  locking = journalStage().locking;
  if (!locking) return kSuccess;
  return lockFile(file);
}

std::uint16_t openFolder(std::string_view path, Folder& folder) {
  const std::string text = withoutSlash(std::string(path));
  if (!folderThere(text)) return kPathNotFound;
  folder.handle = 0;
  folder.path = text.empty() ? std::string() : text + "/";
  return kSuccess;
}

std::uint16_t openFolderIn(const Folder& within, const std::string& name, bool make, Folder& folder,
                           bool& made) {
  made = false;
  const std::string path = within.path + name;
  const auto found = files().files.find(path);
  if (found != files().files.end() && found->second.regular) return kAccessDenied;
  if (!folderThere(path)) {
    if (!make) return kFileNotFound;
    files().put(path, {}, false);
    made = true;
  }
  folder.handle = 0;
  folder.path = path + "/";
  return kSuccess;
}

std::uint16_t folderInfo(const Folder& folder, FileInfo& info) {
  info = {};
  if (!folderThere(withoutSlash(folder.path))) return kPathNotFound;
  info.kind = EntryKind::folder;
  info.owner = effectiveUser();
  info.mode = 0700;
  return kSuccess;
}

std::uint32_t effectiveUser() { return 0; }

std::uint16_t resolvedFolderPath(const Folder& folder, std::string& path) {
  path = withoutSlash(folder.path);
  return kSuccess;
}
