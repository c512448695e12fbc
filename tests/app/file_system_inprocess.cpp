// The plain file operations in memory: the test platform's file system, by exact path, as a
// POSIX file system behaves for the effective user of the run. Files are inodes: each name of a
// file has its identity, and every name of one identity is the same bytes (a hard link); a
// handle keeps its file when the file is renamed or loses its last name. Owners and permission
// bits are checked as the system checks them (root passes the bits, not readOnly), a sticky
// folder keeps its entries from everyone but their owner, its own owner and root, symbolic links
// are followed as a hardened kernel follows them, and a file system may have no hard links or
// no locks.
//
// What is on the disk is kept apart from what the program sees, as leveldb's fault-injection
// environment keeps it: a file's writes since its last sync and a folder's changes since its
// last sync are noted, and a power cut (MemoryFileSystem::crash) keeps any subset of them, page
// by page. Every plain operation is counted and may fail, or the run may stop there (a signal,
// two signals, a kill, a power cut): RunStop. Nothing here knows a rule of the program's: those
// run above, in the same record_file.cpp and target_file.cpp as every build's.
#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

#include "files/file_system.h"
#include "files/new_file_name.h"
#include "files/target_file.h"
#include "process/error_codes.h"
#include "process/program_end.h"
#include "tests/app/journal_stage.h"
#include "tests/app/test_platform.h"

namespace {

// The open files by handle, each the identity of its file and what the open allows.
struct OpenFile {
  std::uint64_t identity;
  bool locked;
  bool reading;
  bool writing;
};
std::map<FileHandle, OpenFile> openFiles;
FileHandle lastHandle = 0;

// After a kill or a power cut nothing the program still does reaches the files: the process is
// gone (the harness unwinds its stack to end the run).
bool processGone = false;

MemoryFileSystem& fileSystem() { return testPlatform().files; }

const FileFaults& faults() { return fileSystem().faults; }

// The folder part of a path, with the '/' that ends it; empty for a name in the current folder.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file of an identity as its names have it, or as it lives on without a name.
MemoryFile* fileWithIdentity(std::uint64_t identity) {
  for (auto& [path, entry] : fileSystem().files) {
    if (entry.identity == identity) return &entry;
  }
  const auto unnamed = fileSystem().unnamed.find(identity);
  return unnamed == fileSystem().unnamed.end() ? nullptr : &unnamed->second;
}

// Every name of the file of `identity` takes what `from` now has.
void spreadFile(const MemoryFile& from) {
  const MemoryFile copy = from;
  for (auto& [path, entry] : fileSystem().files) {
    if (entry.identity == copy.identity) entry = copy;
  }
  const auto unnamed = fileSystem().unnamed.find(copy.identity);
  if (unnamed != fileSystem().unnamed.end()) unnamed->second = copy;
}

std::size_t namesOf(std::uint64_t identity) {
  std::size_t count = 0;
  for (const auto& [path, entry] : fileSystem().files) count += entry.identity == identity;
  return count;
}

// Removes the name `path`; a file that had no other name lives on without one.
void dropName(const std::string& path) {
  const auto found = fileSystem().files.find(path);
  if (found == fileSystem().files.end()) return;
  const MemoryFile file = found->second;
  fileSystem().files.erase(found);
  if (namesOf(file.identity) == 0) fileSystem().unnamed[file.identity] = file;
}

void noteNameChange(const std::string& folder, const std::string& removed, const std::string& given,
                    std::uint64_t identity) {
  fileSystem().unsyncedNames.push_back(UnsyncedNameChange{folder, removed, given, identity});
}

// Notes a write or cut of the file of `file`, whose bytes before it are as `file` has them.
void noteWrite(const MemoryFile& file, UnsyncedWrite write) {
  auto [unsynced, fresh] = fileSystem().unsyncedFiles.try_emplace(file.identity);
  if (fresh) unsynced->second.synced = file.bytes;
  unsynced->second.writes.push_back(std::move(write));
}

void touch(MemoryFile& file) { file.modified = ++fileSystem().clock; }

bool isMember(std::uint32_t group) {
  const auto& groups = fileSystem().groups;
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether the effective user may do `wanted` (4 read, 2 write, 1 search) to `file` by its bits.
bool permits(const MemoryFile& file, std::uint32_t wanted) {
  const MemoryFileSystem& files = fileSystem();
  if (files.user == kRoot) return (wanted & 1) == 0 || !file.regular || (file.mode & 0111) != 0;
  const std::uint32_t bits = file.owner == files.user ? (file.mode >> 6) & 7
                             : isMember(file.group)   ? (file.mode >> 3) & 7
                                                      : file.mode & 7;
  return (bits & wanted) == wanted;
}

// What the folder with the path `folder` (ending in '/', or empty) is.
const MemoryFile& folderEntry(const std::string& folder) {
  if (!folder.empty()) {
    const auto found = fileSystem().files.find(folder.substr(0, folder.size() - 1));
    if (found != fileSystem().files.end() && !found->second.regular) return found->second;
  }
  return fileSystem().implicitFolder;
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

// Whether the folder takes new names and gives up old ones: write and search permission.
bool folderTakesNames(const std::string& folder) { return permits(folderEntry(folder), 3); }

// Whether a sticky folder keeps `entry` from being removed or replaced by the effective user.
bool stickyKeeps(const std::string& folder, const MemoryFile& entry) {
  const MemoryFile& holder = folderEntry(folder);
  const std::uint32_t user = fileSystem().user;
  return (holder.mode & 01000) != 0 && user != kRoot && entry.owner != user && holder.owner != user;
}

// Follows the symbolic links at `path` to where the file stands (or would), each only where a
// hardened kernel follows it: kLinkNotFollowed for another user's link in a sticky,
// world-writable folder that is not the folder owner's.
std::uint16_t resolve(const std::string& path, std::string& where) {
  where = path;
  for (int hop = 0; hop <= 40; ++hop) {
    const auto found = fileSystem().files.find(where);
    if (found == fileSystem().files.end() || found->second.linkTo.empty()) return kSuccess;
    const MemoryFile& link = found->second;
    const std::string folder = folderOf(where);
    const MemoryFile& holder = folderEntry(folder);
    const bool shared = (holder.mode & 01000) != 0 && (holder.mode & 0002) != 0;
    if (shared && link.owner != fileSystem().user && link.owner != holder.owner) {
      return kLinkNotFollowed;
    }
    where = link.linkTo.starts_with('/') ? link.linkTo : folder + link.linkTo;
  }
  return errorCodeFor(ELOOP);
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

[[noreturn]] void processEnds(int status) {
  processGone = true;
  throw ProgramEnded{status};
}

// A signal that ends the process comes now: `second` while the first is handled. The POSIX
// handlers (terminal_modes_posix.cpp) are installed with every ending signal in their mask: the
// handler undoes what the files left unfinished and writes the line that tells what became of
// the target, while a second signal waits, and the process then ends by the first one.
void deliver(bool second) {
  SignalState& signals = signalState();
  if (!signals.handlersInstalled) processEnds(kSignalStatus);  // the default action
  if (second) {
    // Only where the handler let it through (never, with every ending signal in its mask):
    // of the same kind, the default action is back in place; of another, its own handler
    // runs within the first one's.
    if (fileSystem().stop.kind == StopKind::sameSignalTwice) processEnds(kSignalStatus);
  }
  signals.handling = true;
  signals.held = 1;  // the handler's mask
  const std::string_view told = undoUnfinishedFiles();
  if (!told.empty()) {
    testPlatform().log.sent.append(told.data(), told.size());
    testPlatform().log.sent.append("\r\n");
  }
  processEnds(kSignalStatus);
}

void signalComes(bool second) {
  SignalState& signals = signalState();
  if (signals.held > 0) {
    signals.pending = std::max(signals.pending, second ? 2 : 1);
    return;
  }
  deliver(second);
}

void countOperation(const char* operation, const std::string& path, std::uint16_t& failure) {
  failure = kSuccess;
  MemoryFileSystem& files = fileSystem();
  files.operations.push_back(std::string(operation) + " " + path);
  const std::uint64_t count = files.operations.size();
  const RunStop& stop = files.stop;
  if (stop.kind == StopKind::none) return;
  if (count == stop.at) {
    switch (stop.kind) {
      case StopKind::failure:
        failure = errorCodeFor(stop.error);
        return;
      case StopKind::signal:
      case StopKind::sameSignalTwice:
      case StopKind::secondSignal:
        signalComes(false);
        return;
      case StopKind::kill:
        processEnds(kKilledStatus);
      case StopKind::crash:
        files.crash(stop.crashSeed);
        openFiles.clear();
        processEnds(kPowerCutStatus);
      case StopKind::none:
        return;
    }
  }
  if (count == stop.secondAt &&
      (stop.kind == StopKind::sameSignalTwice || stop.kind == StopKind::secondSignal) &&
      (signalState().handling || signalState().pending > 0)) {
    signalComes(true);
  }
}

}  // namespace

// Every plain operation comes here first: counted, and failed or stopped where the run's stop
// says. Returns the failure's code, 0 to go on; a stop that ends the process does not return.
// After the end of the process every operation does nothing and fails.
std::uint16_t plainOperation(const char* operation, const std::string& path) {
  if (processGone) return kInvalidHandle;
  deliverPendingSignal();  // one that waited for the release of the ending signals
  std::uint16_t failure = kSuccess;
  countOperation(operation, path, failure);
  return failure;
}

namespace {

// The file a handle has open; nullptr when the handle names none.
MemoryFile* fileOf(FileHandle file) {
  const auto open = openFiles.find(file);
  if (open == openFiles.end()) return nullptr;
  return fileWithIdentity(open->second.identity);
}

// The path of a name of the file a handle has open, for the faults; empty when it has none.
std::string pathOf(FileHandle file) {
  const auto open = openFiles.find(file);
  if (open == openFiles.end()) return {};
  for (const auto& [path, entry] : fileSystem().files) {
    if (entry.identity == open->second.identity) return path;
  }
  return {};
}

FileHandle adopt(const MemoryFile& file, bool reading, bool writing) {
  openFiles[++lastHandle] = OpenFile{file.identity, false, reading, writing};
  return lastHandle;
}

FileInfo infoOf(const MemoryFile& file) {
  FileInfo info;
  info.kind = !file.linkTo.empty() ? EntryKind::other
              : file.regular       ? EntryKind::file
                                   : EntryKind::folder;
  info.device = 1;
  info.index = file.identity;
  info.size = file.bytes.size();
  info.modified = static_cast<std::int64_t>(file.modified);
  info.links = std::max<std::size_t>(namesOf(file.identity), 1);
  info.mode = file.mode & 07777;
  info.owner = file.owner;
  return info;
}

std::uint16_t infoAt(const std::string& path, bool followLinks, FileInfo& info) {
  info = {};
  std::string where = path;
  if (followLinks) {
    if (const std::uint16_t code = resolve(path, where); code != kSuccess) {
      return code == kLinkNotFollowed ? kAccessDenied : code;
    }
  }
  const auto found = fileSystem().files.find(where);
  if (found == fileSystem().files.end()) {
    return folderExists(folderOf(where)) ? kFileNotFound : kPathNotFound;
  }
  info = infoOf(found->second);
  return kSuccess;
}

std::uint16_t closeHandle(FileHandle file) {
  const std::string path = pathOf(file);
  if (openFiles.erase(file) == 0) return kInvalidHandle;
  return fault(path, faults().closeError);
}

// Gives the entry at `from` the name `to` in `folder`, replacing what stands there; a rename
// between two names of one file does nothing, as POSIX has it.
std::uint16_t renameEntry(const Folder& folder, const std::string& from, const std::string& to) {
  const std::string source = folder.path + from;
  const std::string destination = folder.path + to;
  if (const std::uint16_t code = fault(source, faults().renameError)) return code;
  auto found = fileSystem().files.find(source);
  if (found == fileSystem().files.end()) return kFileNotFound;
  if (!folderTakesNames(folder.path)) return kAccessDenied;
  const auto standing = fileSystem().files.find(destination);
  // EPERM in a sticky folder: the program's kRenameRefused.
  if (stickyKeeps(folder.path, found->second)) return kRenameRefused;
  if (standing != fileSystem().files.end()) {
    if (standing->second.identity == found->second.identity) return kSuccess;
    if (!standing->second.regular && standing->second.linkTo.empty() && found->second.regular) {
      return errorCodeFor(EISDIR);
    }
    if (stickyKeeps(folder.path, standing->second)) return kRenameRefused;
  }
  const MemoryFile moved = found->second;  // a rename: the file keeps its time and identity
  fileSystem().files.erase(found);
  dropName(destination);
  fileSystem().files[destination] = moved;
  fileSystem().unnamed.erase(moved.identity);
  noteNameChange(folder.path, source, destination, moved.identity);
  return kSuccess;
}

std::uint64_t nextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void cutPowerAtTheEnd() {
  MemoryFileSystem& files = fileSystem();
  if (processGone || files.stop.kind != StopKind::crash) return;
  if (files.stop.at <= files.operations.size()) return;
  files.crash(files.stop.crashSeed);
  openFiles.clear();
  processGone = true;
}

SignalState& signalState() {
  static SignalState signals;
  return signals;
}

void deliverPendingSignal() {
  SignalState& signals = signalState();
  if (signals.held > 0 || signals.pending == 0 || processGone) return;
  const bool second = signals.pending == 2 && signals.handling;
  signals.pending = 0;
  deliver(second);
}

void MemoryFileSystem::put(const std::string& path, std::string content, bool regular) {
  MemoryFile& file = files[path];
  file = regular ? MemoryFile{} : folderOfMode(0755);
  file.bytes = std::move(content);
  file.identity = ++identities;
  file.modified = ++clock;
  syncedNames[path] = file.identity;
}

void MemoryFileSystem::putLink(const std::string& path, const std::string& to,
                               std::uint32_t owner) {
  MemoryFile& link = files[path];
  link = folderOfMode(0777);
  link.owner = owner;
  link.group = owner;
  link.linkTo = to;
  link.identity = ++identities;
  link.modified = ++clock;
  syncedNames[path] = link.identity;
}

void MemoryFileSystem::putHardLink(const std::string& path, const std::string& existing) {
  files[path] = files.at(existing);
  syncedNames[path] = files[path].identity;
}

std::string MemoryFileSystem::bytes(const std::string& path) const {
  auto found = files.find(path);
  return found == files.end() ? std::string() : found->second.bytes;
}

std::size_t MemoryFileSystem::links(const std::string& path) const {
  const auto found = files.find(path);
  if (found == files.end()) return 0;
  std::size_t count = 0;
  for (const auto& [name, entry] : files) count += entry.identity == found->second.identity;
  return count;
}

void MemoryFileSystem::spread(const std::string& path) {
  const MemoryFile copy = files.at(path);
  for (auto& [name, entry] : files) {
    if (entry.identity == copy.identity) entry = copy;
  }
}

void MemoryFileSystem::settle() {
  syncedNames.clear();
  for (const auto& [path, entry] : files) syncedNames[path] = entry.identity;
  unsyncedNames.clear();
  unsyncedFiles.clear();
}

void MemoryFileSystem::crash(std::uint64_t seed) {
  std::uint64_t state = seed;
  const auto kept = [&]() {
    if (seed == 0) return false;
    if (seed == ~std::uint64_t{0}) return true;
    return (nextRandom(state) & 1) != 0;
  };
  std::map<std::string, std::uint64_t> names = syncedNames;
  for (const UnsyncedNameChange& change : unsyncedNames) {
    if (!kept()) continue;
    if (!change.removed.empty()) names.erase(change.removed);
    if (!change.given.empty()) names[change.given] = change.givenIdentity;
  }
  // What each file is (its owner, mode, time), as the program last saw it.
  std::map<std::uint64_t, MemoryFile> known = unnamed;
  for (const auto& [path, entry] : files) known.try_emplace(entry.identity, entry);
  std::map<std::uint64_t, std::string> contents;
  for (const auto& [identity, unsynced] : unsyncedFiles) {
    std::string bytes = unsynced.synced;
    for (const UnsyncedWrite& write : unsynced.writes) {
      if (write.cut) {
        if (kept()) bytes.resize(static_cast<std::size_t>(write.position));
        continue;
      }
      // Page by page: each page of the write reaches the disk or does not.
      for (std::size_t at = 0; at < write.bytes.size();) {
        const std::uint64_t position = write.position + at;
        const std::size_t room = pageSize - static_cast<std::size_t>(position % pageSize);
        const std::size_t piece = std::min(room, write.bytes.size() - at);
        if (kept()) {
          const auto start = static_cast<std::size_t>(position);
          if (bytes.size() < start + piece) bytes.resize(start + piece);
          bytes.replace(start, piece, write.bytes, at, piece);
        }
        at += piece;
      }
    }
    contents[identity] = std::move(bytes);
  }
  // A name in a folder that was made and lost with the power goes with it.
  const auto folderLost = [&](const std::string& path) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      const auto made = known.find(files.count(folder) != 0 ? files.at(folder).identity : 0);
      if (made != known.end() && !made->second.regular && names.count(folder) == 0) return true;
    }
    return false;
  };
  std::map<std::string, MemoryFile> survived;
  for (const auto& [path, identity] : names) {
    if (folderLost(path)) continue;
    const auto file = known.find(identity);
    if (file == known.end()) continue;
    MemoryFile entry = file->second;
    if (const auto bytes = contents.find(identity); bytes != contents.end()) {
      entry.bytes = bytes->second;
    }
    survived[path] = std::move(entry);
  }
  files = std::move(survived);
  syncedNames = names;
  unsyncedNames.clear();
  unsyncedFiles.clear();
  unnamed.clear();
  ++boots;
}

void resetRecordFiles() {
  openFiles.clear();
  processGone = false;
  fileSystem().operations.clear();
  signalState() = SignalState{};
  forgetTarget();
}

std::size_t openFileCount() { return openFiles.size(); }

std::uint16_t openForReading(std::string_view path, FileHandle& file) {
  const std::string named(path);
  if (const std::uint16_t code = plainOperation("openForReading", named)) return code;
  if (const std::uint16_t code = fault(named, faults().openError)) return code;
  std::string where;
  if (const std::uint16_t code = resolve(named, where); code != kSuccess) {
    return code == kLinkNotFollowed ? kAccessDenied : code;
  }
  auto found = fileSystem().files.find(where);
  if (found == fileSystem().files.end()) return kFileNotFound;
  if (found->second.unreadable || !permits(found->second, 4)) return kAccessDenied;
  file = adopt(found->second, true, false);
  return kSuccess;
}

std::uint16_t openFolderOf(std::string_view path, Folder& folder, std::string& name) {
  const std::string whole(path);
  if (const std::uint16_t code = plainOperation("openFolderOf", whole)) return code;
  std::string where;
  if (const std::uint16_t code = resolve(whole, where); code != kSuccess) return code;
  folder.path = folderOf(where);
  name = where.substr(folder.path.size());
  if (!fileSystem().exists(where) && !folderExists(folder.path)) return kFileNotFound;
  return kSuccess;
}

void closeFolder(Folder& folder) {
  if (!folder.path.empty()) plainOperation("closeFolder", folder.path);
  folder = Folder{};
}

std::uint16_t openForWriting(const Folder& folder, const std::string& name, FileHandle& file) {
  const std::string path = folder.path + name;
  if (const std::uint16_t code = plainOperation("openForWriting", path)) return code;
  if (const std::uint16_t code = fault(path, faults().openError)) return code;
  auto found = fileSystem().files.find(path);
  if (found == fileSystem().files.end()) return kFileNotFound;
  const MemoryFile& entry = found->second;
  if (!entry.linkTo.empty() || !entry.regular) return kAccessDenied;  // ELOOP, EISDIR
  if (entry.readOnly || entry.unreadable || !permits(entry, 2)) return kAccessDenied;
  file = adopt(entry, permits(entry, 4), true);
  return kSuccess;
}

std::uint16_t openNamedForReading(const Folder& folder, const std::string& name, FileHandle& file) {
  const std::string path = folder.path + name;
  if (const std::uint16_t code = plainOperation("openNamedForReading", path)) return code;
  if (const std::uint16_t code = fault(path, faults().openError)) return code;
  auto found = fileSystem().files.find(path);
  if (found == fileSystem().files.end()) return kFileNotFound;
  const MemoryFile& entry = found->second;
  if (!entry.linkTo.empty()) return kAccessDenied;  // ELOOP
  if (entry.unreadable || !permits(entry, 4)) return kAccessDenied;
  file = adopt(entry, true, false);
  return kSuccess;
}

std::size_t longestName(const Folder& folder) {
  plainOperation("longestName", folder.path);
  return 255;
}

// The same names from run to run: a test sees every name a run draws.
std::uint64_t newFileStir() { return ++fileSystem().stirs; }

std::uint16_t createNewFile(const Folder& folder, const std::string& name, std::uint32_t mode,
                            FileHandle& file) {
  const std::string path = folder.path + name;
  if (const std::uint16_t code = plainOperation("createNewFile", path)) return code;
  if (fileSystem().exists(path)) return kFileExists;
  if (const std::uint16_t code = fault(path, faults().createError)) return code;
  if (!folderExists(folder.path)) return kFileNotFound;
  if (!folderTakesNames(folder.path)) return kAccessDenied;
  MemoryFileSystem& files = fileSystem();
  const MemoryFile& holder = folderEntry(folder.path);
  MemoryFile made;
  made.mode = mode & ~files.umask & 07777;
  made.owner = files.user;
  // A folder with the set-group-ID bit gives its group to what is made in it.
  made.group = (holder.mode & 02000) != 0 ? holder.group
               : files.groups.empty()     ? files.user
                                          : files.groups.front();
  made.identity = ++files.identities;
  touch(made);
  files.files[path] = made;
  noteNameChange(folder.path, "", path, made.identity);
  file = adopt(made, true, true);
  return kSuccess;
}

bool mayCreateIn(const Folder& folder, const std::string& name) {
  if (plainOperation("mayCreateIn", folder.path + name) != kSuccess) return false;
  return fault(folder.path + name, faults().createError) == kSuccess &&
         folderTakesNames(folder.path);
}

namespace {

std::uint16_t lockHandle(FileHandle file) {
  const auto open = openFiles.find(file);
  if (open == openFiles.end()) return kInvalidHandle;
  if (const std::uint16_t code = fault(pathOf(file), faults().lockError)) return code;
  if (!fileSystem().locking) return kSuccess;  // no locks here: nothing locked, nothing refused
  for (const auto& [handle, other] : openFiles) {
    if (handle != file && other.locked && other.identity == open->second.identity) {
      return kSharingViolation;
    }
  }
  open->second.locked = true;
  return kSuccess;
}

}  // namespace

std::uint16_t lockFile(FileHandle file) {
  if (const std::uint16_t code = plainOperation("lockFile", pathOf(file))) return code;
  return lockHandle(file);
}

std::uint16_t lockFileSaying(FileHandle file, bool& locking) {
  locking = false;
  if (const std::uint16_t code = plainOperation("lockFileSaying", pathOf(file))) return code;
  locking = fileSystem().locking && journalStage().locking;
  if (!locking) return openFiles.count(file) == 0 ? kInvalidHandle : kSuccess;
  return lockHandle(file);
}

std::uint16_t openFolder(std::string_view path, Folder& folder) {
  std::string text(path);
  if (const std::uint16_t code = plainOperation("openFolder", text)) return code;
  if (!text.empty() && text.back() == '/') text.pop_back();
  std::string where;
  if (const std::uint16_t code = resolve(text, where); code != kSuccess) {
    return code == kLinkNotFollowed ? kAccessDenied : code;
  }
  const auto found = fileSystem().files.find(where);
  if (found != fileSystem().files.end() && found->second.regular) return errorCodeFor(ENOTDIR);
  if (!where.empty() && !folderExists(where + "/")) return kPathNotFound;
  folder.handle = 0;
  folder.path = where.empty() ? std::string() : where + "/";
  return kSuccess;
}

std::uint16_t openFolderIn(const Folder& within, const std::string& name, bool make, Folder& folder,
                           bool& made) {
  made = false;
  const std::string path = within.path + name;
  if (const std::uint16_t code = plainOperation("openFolderIn", path)) return code;
  MemoryFileSystem& files = fileSystem();
  const auto found = files.files.find(path);
  if (found != files.files.end()) {
    if (!found->second.linkTo.empty()) return kAccessDenied;  // O_NOFOLLOW: ELOOP
    if (found->second.regular) return errorCodeFor(ENOTDIR);
    if (!permits(found->second, 1)) return kAccessDenied;
  } else if (!folderExists(path + "/")) {
    if (!make) return kFileNotFound;
    if (!folderExists(within.path)) return kPathNotFound;
    if (!folderTakesNames(within.path)) return kAccessDenied;
    MemoryFile entry = folderOfMode(0700 & ~files.umask);
    entry.owner = files.user;
    entry.group = files.groups.empty() ? files.user : files.groups.front();
    entry.identity = ++files.identities;
    touch(entry);
    files.files[path] = entry;
    noteNameChange(within.path, "", path, entry.identity);
    made = true;
  }
  folder.handle = 0;
  folder.path = path + "/";
  return kSuccess;
}

std::uint16_t folderInfo(const Folder& folder, FileInfo& info) {
  info = {};
  if (const std::uint16_t code = plainOperation("folderInfo", folder.path)) return code;
  if (!folderExists(folder.path)) return kPathNotFound;
  info = infoOf(folderEntry(folder.path));
  info.kind = EntryKind::folder;
  return kSuccess;
}

std::uint32_t effectiveUser() { return fileSystem().user; }

std::uint16_t resolvedFolderPath(const Folder& folder, std::string& path) {
  path.clear();
  if (const std::uint16_t code = plainOperation("resolvedFolderPath", folder.path)) return code;
  path = folder.path;
  if (!path.empty() && path.back() == '/') path.pop_back();
  return kSuccess;
}

std::uint16_t readAt(FileHandle file, std::uint64_t position, std::span<std::uint8_t> bytes,
                     std::size_t& got) {
  got = 0;
  if (const std::uint16_t code = plainOperation("readAt", pathOf(file))) return code;
  const MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  if (!openFiles.at(file).reading) return errorCodeFor(EBADF);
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
  if (const std::uint16_t code = plainOperation("writeAt", pathOf(file))) return code;
  MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  if (!openFiles.at(file).writing) return errorCodeFor(EBADF);
  const auto start = static_cast<std::size_t>(position);
  std::size_t room = bytes.size();
  if (faulty(pathOf(file)) && faults().writeLimit >= 0) {
    const auto limit = static_cast<std::size_t>(faults().writeLimit);
    room = start >= limit ? 0 : std::min(room, limit - start);
  }
  if (room > 0) {
    const std::string written(reinterpret_cast<const char*>(bytes.data()), room);
    noteWrite(*open, UnsyncedWrite{false, position, written});
    if (open->bytes.size() < start + room) open->bytes.resize(start + room);
    open->bytes.replace(start, room, written);
    touch(*open);
    spreadFile(*open);
  }
  placed = room;
  if (room < bytes.size())
    return errorCodeFor(faults().writeError != 0 ? faults().writeError : ENOSPC);
  return kSuccess;
}

std::uint16_t truncateFile(FileHandle file, std::uint64_t size) {
  if (const std::uint16_t code = plainOperation("truncateFile", pathOf(file))) return code;
  MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  if (!openFiles.at(file).writing) return errorCodeFor(EINVAL);
  if (const std::uint16_t code = fault(pathOf(file), faults().truncateError)) return code;
  noteWrite(*open, UnsyncedWrite{true, size, {}});
  open->bytes.resize(static_cast<std::size_t>(size));
  touch(*open);
  spreadFile(*open);
  return kSuccess;
}

std::uint16_t syncFile(FileHandle file) {
  if (const std::uint16_t code = plainOperation("syncFile", pathOf(file))) return code;
  const auto open = openFiles.find(file);
  if (open == openFiles.end()) return kInvalidHandle;
  if (const std::uint16_t code = fault(pathOf(file), faults().syncError)) return code;
  fileSystem().unsyncedFiles.erase(open->second.identity);
  return kSuccess;
}

std::uint16_t closeFile(FileHandle& file) {
  const FileHandle closed = file;
  file = 0;
  const std::uint16_t failure = plainOperation("closeFile", pathOf(closed));
  const std::uint16_t code = closeHandle(closed);  // closed even when the close fails
  return failure != kSuccess ? failure : code;
}

std::uint16_t fileInfo(FileHandle file, FileInfo& info) {
  info = {};
  if (const std::uint16_t code = plainOperation("fileInfo", pathOf(file))) return code;
  const MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  info = infoOf(*open);
  info.links = namesOf(open->identity);
  return kSuccess;
}

std::uint16_t nameInfo(const Folder& folder, const std::string& name, bool followLinks,
                       FileInfo& info) {
  info = {};
  if (const std::uint16_t code = plainOperation("nameInfo", folder.path + name)) return code;
  return infoAt(folder.path + name, followLinks, info);
}

std::uint16_t pathInfo(std::string_view path, bool followLinks, FileInfo& info) {
  info = {};
  if (const std::uint16_t code = plainOperation("pathInfo", std::string(path))) return code;
  return infoAt(std::string(path), followLinks, info);
}

std::uint16_t standardStreamInfo(int stream, FileInfo& info) {
  info = {};
  const std::string which = "stream " + std::to_string(stream);
  if (const std::uint16_t code = plainOperation("standardStreamInfo", which)) return code;
  const std::vector<std::string>& streams = testPlatform().console.consoleFiles;
  if (stream >= 0 && static_cast<std::size_t>(stream) < streams.size()) {
    return infoAt(streams[static_cast<std::size_t>(stream)], true, info);
  }
  info = FileInfo{.kind = EntryKind::other};  // the console itself
  return kSuccess;
}

std::uint16_t renameReplacing(const Folder& folder, const std::string& from,
                              const std::string& to) {
  if (const std::uint16_t code = plainOperation("renameReplacing", folder.path + from)) {
    return code;
  }
  return renameEntry(folder, from, to);
}

std::uint16_t renameIntoFreeName(const Folder& folder, const std::string& from,
                                 const std::string& to) {
  if (const std::uint16_t code = plainOperation("renameIntoFreeName", folder.path + from)) {
    return code;
  }
  if (fileSystem().exists(folder.path + to)) return kFileExists;
  return renameEntry(folder, from, to);
}

std::uint16_t syncFolder(const Folder& folder) {
  if (const std::uint16_t code = plainOperation("syncFolder", folder.path)) return code;
  // The folder of the file with the faults.
  const std::string& named = fileSystem().faults.path;
  const bool inIt = !named.empty() && named.starts_with(folder.path);
  if (inIt && faults().folderSyncError != 0) return errorCodeFor(faults().folderSyncError);
  MemoryFileSystem& files = fileSystem();
  auto& changes = files.unsyncedNames;
  for (const UnsyncedNameChange& change : changes) {
    if (change.folder != folder.path) continue;
    if (!change.removed.empty()) files.syncedNames.erase(change.removed);
    if (!change.given.empty()) files.syncedNames[change.given] = change.givenIdentity;
  }
  std::erase_if(changes, [&](const UnsyncedNameChange& c) { return c.folder == folder.path; });
  return kSuccess;
}

std::uint16_t removeFile(const Folder& folder, const std::string& name, FileHandle& open) {
  const std::string path = folder.path + name;
  std::uint16_t code = plainOperation("removeFile", path);
  if (code == kSuccess) code = fault(path, faults().removeError);
  if (code == kSuccess) {
    const auto found = fileSystem().files.find(path);
    if (found == fileSystem().files.end()) {
      code = kFileNotFound;
    } else if (!found->second.regular && found->second.linkTo.empty()) {
      code = errorCodeFor(EISDIR);
    } else if (!folderTakesNames(folder.path)) {
      code = kAccessDenied;
    } else if (stickyKeeps(folder.path, found->second)) {
      code = errorCodeFor(EPERM);
    } else {
      dropName(path);
      noteNameChange(folder.path, path, "", 0);
    }
  }
  if (open != 0) {
    closeHandle(open);  // the same call closes it: no operation of its own
    open = 0;
  }
  return code;
}

std::uint8_t partsThatCannotBeKept(FileHandle existing) {
  plainOperation("partsThatCannotBeKept", pathOf(existing));
  const MemoryFile* old = fileOf(existing);
  const MemoryFileSystem& files = fileSystem();
  if (old == nullptr || files.user == kRoot) return 0;
  std::uint8_t lost = 0;
  if (old->owner != files.user) lost |= kKeptOwner;
  if (!isMember(old->group)) lost |= kKeptGroup;
  return lost;
}

// The files in memory have no access list or attributes: owner, group and mode are kept as
// fchown and fchmod keep them.
std::uint8_t keepAttributes(FileHandle from, FileHandle to) {
  plainOperation("keepAttributes", pathOf(to));
  const MemoryFile* old = fileOf(from);
  MemoryFile* made = fileOf(to);
  if (old == nullptr || made == nullptr) return kKeptMode;
  const MemoryFileSystem& files = fileSystem();
  std::uint8_t lost = 0;
  if (files.user == kRoot || old->owner == made->owner) {
    made->owner = old->owner;
  } else {
    lost |= kKeptOwner;
  }
  if (files.user == kRoot || isMember(old->group)) {
    made->group = old->group;
  } else {
    lost |= kKeptGroup;
  }
  made->mode = old->mode & 07777;
  made->readOnly = old->readOnly;
  spreadFile(*made);
  return lost;
}

bool stickyFolderRefusesRename(const Folder& folder, FileHandle existing) {
  plainOperation("stickyFolderRefusesRename", folder.path);
  const MemoryFile* file = fileOf(existing);
  return file != nullptr && stickyKeeps(folder.path, *file);
}

std::uint16_t setModifiedTime(FileHandle file, std::int64_t modified) {
  if (const std::uint16_t code = plainOperation("setModifiedTime", pathOf(file))) return code;
  MemoryFile* open = fileOf(file);
  if (open == nullptr) return kInvalidHandle;
  if (const std::uint16_t code = fault(pathOf(file), faults().timesError)) return code;
  // Only the file's owner (or root) may set its times to a given moment.
  if (fileSystem().user != kRoot && open->owner != fileSystem().user) return errorCodeFor(EPERM);
  open->modified = static_cast<std::uint64_t>(modified);
  spreadFile(*open);
  return kSuccess;
}

std::string temporaryFolder() { return ""; }  // the copies stand beside the other files

std::string programFolder() { return fileSystem().programFolder; }

std::string programFile() {
  const std::string& folder = fileSystem().programFolder;
  return folder.empty() ? std::string() : folder + "qlmtovel.exe";  // as a Windows build's
}

std::uint16_t linkFile(const Folder& folder, const std::string& from, const std::string& to) {
  const std::string source = folder.path + from;
  const std::string destination = folder.path + to;
  if (const std::uint16_t code = plainOperation("linkFile", destination)) return code;
  // A folder that takes no new file takes no new name either.
  const int error = faults().linkError != 0 ? faults().linkError : faults().createError;
  if (const std::uint16_t code = fault(destination, error)) return code;
  MemoryFileSystem& files = fileSystem();
  if (!files.hardLinks) return errorCodeFor(EPERM);
  auto found = files.files.find(source);
  if (found == files.files.end()) return kFileNotFound;
  if (files.exists(destination)) return kFileExists;
  if (!folderTakesNames(folder.path)) return kAccessDenied;
  const MemoryFile file = found->second;
  if (!file.regular) return errorCodeFor(EPERM);
  // fs.protected_hardlinks: another user's file only where it may be read and written.
  if (files.user != kRoot && file.owner != files.user && !(permits(file, 4) && permits(file, 2))) {
    return errorCodeFor(EPERM);
  }
  files.files[destination] = file;  // one file, two names
  noteNameChange(folder.path, "", destination, file.identity);
  return kSuccess;
}
