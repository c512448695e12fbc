// The target's rules over the plain file operations, the same for every build and for the test
// platform.
//
// The existing target is opened for writing (which proves it may be written) and locked, but
// never written; the records go to a new file in the same folder, made under a name of its own
// where nothing stands, which the rename puts in the target's place in one step once it is
// flushed and closed. Nothing else is opened, locked or removed: a file under a new file's name
// is someone else's (a killed run's leftover stays until the user removes it). Where the new
// file cannot have the target's owner, group, access list or attributes, a sticky folder keeps
// the target from being replaced, or the folder takes no new file, the target is written in
// place.
#include "files/target_file.h"

#include <atomic>
#include <span>
#include <string>
#include <utility>

#include "files/new_file_name.h"
#include "process/error_codes.h"
#include "process/held_signals.h"
#include "process/program_end.h"

namespace {

// The target of the run, from createRecordFile to the end of the process. The handlers of
// ending signals read `folder`, `newName`, `newFile` and `made`, so those are complete before
// `pending` is set.
struct Target {
  FileHandle given = 0;     // the handle of the record file given out: `newFile`, or `existing`
  std::string shown;        // the target's path as given, for the report
  Folder folder;            // where the target stands, links resolved
  std::string name;         // the target's name in `folder`
  std::string newName;      // the new file's name in `folder`
  FileHandle existing = 0;  // the existing target, open for writing and locked; 0: none
  FileInfo found;           // what the existing target was when it was opened
  FileHandle newFile = 0;   // the new file while it is open
  FileInfo made;            // the new file as made
  bool inPlace = false;
  InPlaceCause cause = InPlaceCause::none;
};
Target target;
std::atomic<bool> pending{false};  // the new file is removed at the end

// In place: the old bytes of the target, copied to the temporary folder before it is emptied,
// until a whole run ends. The handlers of ending signals read it, so it is complete before
// `putBackPending` is set.
struct OldCopy {
  Folder folder;
  std::string name;
  std::string path;     // for the report
  FileHandle file = 0;  // open for reading and writing
  FileInfo old;         // the target as it was: its size and time
};
OldCopy oldCopy;
std::atomic<bool> putBackPending{false};

std::string backupSuffix;  // --backup: the replaced target is kept under its name and this

// What the end of a run that did not finish can say of the target.
std::atomic<TargetAfterStop> afterStop{TargetAfterStop::untold};

// What the end says of the target in each state (TargetAfterStop), made while the program runs,
// so that a signal's handler only writes it.
std::string stopLines[5];

void composeStopLines(const std::string& shown, const std::string& copyPath) {
  const std::string path = "  " + shown;
  stopLines[static_cast<std::size_t>(TargetAfterStop::untold)] = {};
  stopLines[static_cast<std::size_t>(TargetAfterStop::asItWas)] = path + " is as it was";
  stopLines[static_cast<std::size_t>(TargetAfterStop::putBack)] = path + " was put back as it was";
  stopLines[static_cast<std::size_t>(TargetAfterStop::putBackFailed)] =
      path + " could not be put back: its old bytes are in " + copyPath;
  stopLines[static_cast<std::size_t>(TargetAfterStop::wholeNew)] =
      path + " is the whole new file; its folder's entry may not be on the disk yet";
}

// The bytes moved between the target and its copy: one buffer, also for a signal's handler.
std::uint8_t copyBlock[65536];

// Copies every byte of `from` to `to` from the start, and cuts `to` to their number.
std::uint16_t copyBytes(FileHandle from, FileHandle to) {
  std::uint64_t position = 0;
  for (;;) {
    std::size_t got = 0;
    if (const std::uint16_t code = readAt(from, position, copyBlock, got); code != kSuccess) {
      return code;
    }
    if (got == 0) break;
    std::size_t placed = 0;
    const std::uint16_t code =
        writeAt(to, position, std::span<const std::uint8_t>(copyBlock, got), placed);
    if (code != kSuccess) return code;
    position += got;
  }
  return truncateFile(to, position);
}

// Whether `name` in `folder` is still the file `open` has open.
bool stillNamed(const Target& t, const std::string& name, FileHandle open, FileInfo& info) {
  FileInfo named;
  return fileInfo(open, info) == kSuccess && nameInfo(t.folder, name, false, named) == kSuccess &&
         sameEntry(info, named);
}

// Makes the new file under a name of its own, drawn again while something stands at the one
// drawn (never opened, never removed: it is not this run's). `mode`: the permission bits it is
// made with. A folder that takes no new file gives kAccessDenied.
std::uint16_t makeNewFile(Target& t, std::uint32_t mode) {
  static std::uint64_t seed = 0;
  const std::size_t longest = longestName(t.folder);
  // Enough tries that only a folder that refuses every name ends them: each draws one of 62^6.
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = nextNewFileSeed(seed, newFileStir());
    t.newName = newFileName(t.name, seed, longest);
    FileHandle file = 0;
    const std::uint16_t code = createNewFile(t.folder, t.newName, mode, file);
    if (code == kFileExists) continue;
    if (code != kSuccess) return code;
    t.newFile = file;
    if (fileInfo(file, t.made) != kSuccess) t.made = {};
    return kSuccess;
  }
  return kFileExists;
}

InPlaceCause causeOfLostParts(std::uint8_t lost) {
  if ((lost & kKeptOwner) != 0) return InPlaceCause::owner;
  if ((lost & kKeptGroup) != 0) return InPlaceCause::group;
  return InPlaceCause::attributes;
}

std::uint16_t writeInPlace(Target& t, InPlaceCause cause) {
  t.inPlace = true;
  t.cause = cause;
  t.given = t.existing;
  return kSuccess;
}

// One piece of each file at a time, in static storage: the comparison of the target with the
// userbase and the copy of the new file into a target that may not be replaced.
std::uint8_t pieceA[64 * 1024];
std::uint8_t pieceB[64 * 1024];

// The open files `a` and `b` have the same size, more than none, and the same bytes.
bool sameBytes(FileHandle a, FileHandle b) {
  FileInfo first;
  FileInfo second;
  if (fileInfo(a, first) != kSuccess || fileInfo(b, second) != kSuccess) return false;
  if (first.kind != EntryKind::file || second.kind != EntryKind::file) return false;
  if (first.size != second.size || first.size == 0) return false;
  for (std::uint64_t at = 0; at < first.size;) {
    std::size_t gotA = 0;
    std::size_t gotB = 0;
    if (readAt(a, at, pieceA, gotA) != kSuccess || readAt(b, at, pieceB, gotB) != kSuccess ||
        gotA != gotB || gotA == 0) {
      return false;
    }
    for (std::size_t i = 0; i < gotA; ++i) {
      if (pieceA[i] != pieceB[i]) return false;
    }
    at += gotA;
  }
  return true;
}

// Whether what stands at `name` in the target's folder holds the bytes of the open `source`.
bool nameHoldsBytesOf(const Target& t, const std::string& name, FileHandle source) {
  FileHandle reading = 0;
  if (openNamedForReading(t.folder, name, reading) != kSuccess) return false;
  const bool same = sameBytes(reading, source);
  closeFile(reading);
  return same;
}

std::uint16_t openTarget(Target& t, std::string_view path) {
  if (const std::uint16_t code = openFolderOf(path, t.folder, t.name); code != kSuccess) {
    return code;
  }
  if (t.name.empty()) return kAccessDenied;  // a folder's path, "USERS.DAT/"
  FileInfo named;
  const std::uint16_t looked = nameInfo(t.folder, t.name, false, named);
  if (looked != kSuccess && looked != kFileNotFound) return looked;
  const bool exists = named.kind != EntryKind::none;
  // Something that is there but is no regular file (a directory, a FIFO, a device) is left
  // alone, not even opened.
  if (exists && named.kind != EntryKind::file) return kAccessDenied;
  if (exists) {
    // Not emptied, and never written unless the folder takes no new file.
    if (const std::uint16_t code = openForWriting(t.folder, t.name, t.existing); code != kSuccess) {
      return code;
    }
    if (fileInfo(t.existing, t.found) != kSuccess || t.found.kind != EntryKind::file) {
      return kAccessDenied;
    }
    if (lockFile(t.existing) != kSuccess) return kSharingViolation;
    // What can be known before a new file is made: it could not keep the owner or group, or
    // no rename could put it in the target's place.
    if (const std::uint8_t lost = partsThatCannotBeKept(t.existing); lost != 0) {
      return writeInPlace(t, causeOfLostParts(lost));
    }
    if (stickyFolderRefusesRename(t.folder, t.existing)) {
      return writeInPlace(t, InPlaceCause::stickyFolder);
    }
  }
  holdEndingSignals();  // released by createRecordFile once the new file's removal is set
  const std::uint16_t made = makeNewFile(t, exists ? 0600 : 0666);
  if (made != kSuccess) {
    if (!exists || made != kAccessDenied) return made;
    // Write permission on the file but not on its folder: the file itself is written.
    return writeInPlace(t, InPlaceCause::folderTakesNoNewFile);
  }
  if (exists) {
    if (const std::uint8_t lost = keepAttributes(t.existing, t.newFile); lost != 0) {
      removeFile(t.folder, t.newName, t.newFile);
      t.made = {};
      return writeInPlace(t, causeOfLostParts(lost));
    }
  }
  t.given = t.newFile;
  return kSuccess;
}

// Closes what a target holds; a new file still there is removed first.
void closeTarget(Target& t) {
  if (t.newFile != 0) {
    FileInfo info;
    if (stillNamed(t, t.newName, t.newFile, info)) removeFile(t.folder, t.newName, t.newFile);
    if (t.newFile != 0) closeFile(t.newFile);
  }
  if (t.existing != 0) closeFile(t.existing);
  closeFolder(t.folder);
  t.given = 0;
  t.inPlace = false;
}

// The name of the copy of the old target `name`: it says whose copy it is, and `attempt` tells
// it from the copy of another run's target of that name.
std::string oldCopyName(const std::string& name, int attempt) {
  std::string copy = "qlmtovel-old-";
  copy += name;
  if (attempt > 0) {
    copy += '-';
    copy += std::to_string(attempt + 1);
  }
  return copy;
}

// Copies the target's bytes to a new file in the temporary folder (mode 0600) and flushes it,
// before the target is emptied in place.
std::uint16_t makeOldCopy() {
  OldCopy made;
  if (const std::uint16_t code = fileInfo(target.existing, made.old); code != kSuccess) {
    return code;
  }
  std::uint16_t code = kFileExists;
  for (int attempt = 0; attempt < 100 && code == kFileExists; ++attempt) {
    closeFolder(made.folder);
    made.path = temporaryFolder() + oldCopyName(target.name, attempt);
    std::string name;
    code = openFolderOf(made.path, made.folder, name);
    if (code == kSuccess) code = createNewFile(made.folder, name, 0600, made.file);
    made.name = name;
  }
  if (code == kSuccess) code = copyBytes(target.existing, made.file);
  if (code == kSuccess) code = syncFile(made.file);
  if (code != kSuccess) {
    if (made.file != 0) removeFile(made.folder, made.name, made.file);
    closeFolder(made.folder);
    return code;
  }
  oldCopy = std::move(made);
  composeStopLines(target.shown, oldCopy.path);
  putBackPending = true;
  return kSuccess;
}

// Writes the old bytes back over the target written in place, with its old size and time, and
// removes the copy; a copy that could not be put back is kept. Async-signal-safe.
void putBackOldBytes() {
  if (!putBackPending.exchange(false)) return;
  std::uint16_t code =
      target.existing != 0 ? copyBytes(oldCopy.file, target.existing) : kFileNotOpen;
  if (code == kSuccess) code = setModifiedTime(target.existing, oldCopy.old.modified);
  if (code == kSuccess) code = syncFile(target.existing);
  if (code != kSuccess) {
    afterStop = TargetAfterStop::putBackFailed;
    return;
  }
  removeFile(oldCopy.folder, oldCopy.name, oldCopy.file);
  afterStop = TargetAfterStop::putBack;
}

// Keeps the target about to be replaced under its name and the backup suffix, in one step: a
// second name made for it aside, which then replaces an older backup.
std::uint16_t keepBackup() {
  const std::string backup = target.name + backupSuffix;
  // The second name is one of this run's own, drawn again while taken: a file under it is
  // someone else's, never removed.
  static std::uint64_t seed = 0;
  const std::size_t longest = longestName(target.folder);
  std::string aside;
  std::uint16_t code = kFileExists;
  for (int attempt = 0; attempt < 100 && code == kFileExists; ++attempt) {
    seed = nextNewFileSeed(seed, newFileStir());
    aside = newFileName(backup, seed, longest);
    code = linkFile(target.folder, target.name, aside);
  }
  if (code != kSuccess) return code;
  code = renameReplacing(target.folder, aside, backup);
  if (code != kSuccess) {
    FileHandle none = 0;
    removeFile(target.folder, aside, none);  // the second name this run made
  }
  return code;
}

// A whole run in place: the copy is of no more use.
void dropOldCopy() {
  if (!putBackPending.exchange(false)) return;
  removeFile(oldCopy.folder, oldCopy.name, oldCopy.file);
}

// The system refused the rename over the target (a sticky folder, a mount point, another file
// system): the target itself, the very file found at the opening, takes the new file's bytes,
// as a target written in place does (its old bytes copied first, and put back on a stop), and
// the new file goes.
std::uint16_t copyIntoTarget() {
  FileHandle from = 0;
  FileInfo info;
  std::uint16_t code = openNamedForReading(target.folder, target.newName, from);
  if (code == kSuccess && (fileInfo(from, info) != kSuccess || !sameEntry(info, target.made))) {
    code = kAccessDenied;  // no longer the file made
  }
  if (code == kSuccess) code = openForWriting(target.folder, target.name, target.existing);
  if (code == kSuccess &&
      (fileInfo(target.existing, info) != kSuccess || !sameEntry(info, target.found))) {
    code = kAccessDenied;  // no longer the target found
  }
  if (code == kSuccess) code = makeOldCopy();
  if (code == kSuccess) code = copyBytes(from, target.existing);
  if (code == kSuccess) code = syncFile(target.existing);
  if (from != 0) closeFile(from);
  if (code != kSuccess) {
    discardUnstartedRecordFiles();  // the old bytes go back, the new file goes
    return code;
  }
  dropOldCopy();
  if (target.existing != 0) closeFile(target.existing);
  discardUnstartedRecordFiles();
  target.cause = InPlaceCause::renameRefused;
  afterStop = TargetAfterStop::wholeNew;
  return kSuccess;
}

// The target's file as a record file (RecordFileRules): closed and compared by the rules here
// while it is the target's.
bool isTargetFile(const RecordFile& file);
std::uint16_t closeTargetFile(RecordFile& file);
bool comparedAsFound(const RecordFile& file, FileInfo& info);
constexpr RecordFileRules kTargetFileRules = {closeTargetFile, comparedAsFound};

}  // namespace

std::uint16_t createRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize) {
  // Made aside, so that a failure leaves an earlier target (a program converts once; tests in
  // one process do more) as it was.
  Target made;
  if (const std::uint16_t code = openTarget(made, path); code != kSuccess) {
    closeTarget(made);
    releaseEndingSignals();
    return code;
  }
  discardUnstartedRecordFiles();
  closeTarget(target);
  target = std::move(made);
  target.shown = std::string(path);
  afterStop = TargetAfterStop::untold;
  composeStopLines(target.shown, {});
  if (!target.inPlace) pending = true;
  setFilesEnd({discardUnstartedRecordFiles, targetAfterStopLine});
  releaseEndingSignals();
  file = RecordFile{target.given, 0, recordSize, &kTargetFileRules};
  return kSuccess;
}

void setTargetBackup(const std::string& suffix) { backupSuffix = suffix; }

bool targetInUseByAnotherProgram(std::string_view path) {
  Folder folder;
  std::string name;
  std::uint16_t code = kSuccess;
  if (openFolderOf(path, folder, name) == kSuccess && !name.empty()) {
    // An open for reading that shares everything meets only a holder that shares nothing.
    FileHandle reading = 0;
    code = openNamedForReading(folder, name, reading);
    if (code == kSuccess) closeFile(reading);
  }
  closeFolder(folder);
  return code == kSharingViolation;
}

bool targetWrittenInPlace(std::string_view path) {
  Folder folder;
  std::string name;
  bool inPlace = false;
  FileInfo named;
  if (openFolderOf(path, folder, name) == kSuccess && !name.empty() &&
      nameInfo(folder, name, false, named) == kSuccess && named.kind == EntryKind::file) {
    // Only a file that may be written is written in place: an open for writing changes nothing.
    FileHandle probe = 0;
    if (!mayCreateIn(folder, newFileName(name, 0)) &&
        openForWriting(folder, name, probe) == kSuccess) {
      inPlace = true;
      closeFile(probe);
    }
  }
  closeFolder(folder);
  return inPlace;
}

std::uint16_t emptyRecordFile(RecordFile& file) {
  if (file.handle == 0) return kFileNotOpen;
  if (isTargetFile(file)) {
    // From here on a stop that ends the run has something to say of an old target.
    if (target.found.kind != EntryKind::none) afterStop = TargetAfterStop::asItWas;
    if (target.inPlace && !putBackPending) {
      // A backup beside it needs a folder that takes a new name: where it takes none, the run
      // stops here, before anything is changed.
      if (!backupSuffix.empty()) {
        if (const std::uint16_t code = keepBackup(); code != kSuccess) return code;
      }
      if (const std::uint16_t code = makeOldCopy(); code != kSuccess) return code;
    }
  }
  if (const std::uint16_t code = truncateFile(file.handle, 0); code != kSuccess) return code;
  file.position = 0;
  return kSuccess;
}

namespace {

bool isTargetFile(const RecordFile& file) {
  return file.handle != 0 && file.handle == target.given;
}

std::uint16_t closeTargetFile(RecordFile& file) {
  if (!isTargetFile(file)) {
    file.rules = nullptr;  // a target's file no longer: a plain one
    return closeRecordFile(file);
  }
  FileHandle handle = file.handle;
  file.handle = 0;
  // Closed now; the new file, if any, is still removed at the end, by its name.
  target.given = 0;
  if (target.inPlace) {
    // Kept open until the run is whole: the old bytes may still have to go back into it.
    return syncFile(handle);
  }
  target.newFile = 0;
  const std::uint16_t synced = syncFile(handle);
  const std::uint16_t closed = closeFile(handle);
  return synced != kSuccess ? synced : closed;
}

bool comparedAsFound(const RecordFile& file, FileInfo& info) {
  if (!isTargetFile(file)) return false;
  info = target.found;
  return true;
}

}  // namespace

std::uint16_t replaceRecordFile(RecordFile& file, const RecordFile& source) {
  std::uint16_t code = kSuccess;
  if (file.handle != 0) {
    const bool ofTarget = isTargetFile(file);
    code = closeRecordFile(file);
    if (!ofTarget) return code;
  }
  if (target.inPlace) {
    if (code == kSuccess && target.existing != 0) code = closeFile(target.existing);
    if (code != kSuccess) return code;  // the old bytes go back at the end
    dropOldCopy();
    afterStop = TargetAfterStop::wholeNew;
    return kSuccess;
  }
  if (!pending) return kFileNotOpen;
  if (code == kSuccess) {
    // The name is looked at once more, right before it changes hands: what stands there now
    // (through a link swapped in meanwhile too) must not be the userbase, by its identity or
    // its bytes, nor a standard stream's file.
    FileInfo named;
    if (nameInfo(target.folder, target.name, true, named) == kSuccess) {
      FileInfo other;
      if (source.handle != 0 && fileInfo(source.handle, other) == kSuccess &&
          (sameEntry(named, other) || nameHoldsBytesOf(target, target.name, source.handle))) {
        code = kAccessDenied;
      }
      for (int stream = 0; stream <= 2 && code == kSuccess; ++stream) {
        if (standardStreamInfo(stream, other) == kSuccess && other.kind == EntryKind::file &&
            sameFile(named, other)) {
          code = kAccessDenied;
        }
      }
    }
  }
  if (code == kSuccess) {
    // Still the very file made: nothing else may take the target's name.
    FileInfo now;
    const std::uint16_t looked = nameInfo(target.folder, target.newName, false, now);
    if (looked != kSuccess) {
      // The folder removed meanwhile (with the new file in it): the path is gone.
      code = looked == kFileNotFound ? kPathNotFound : looked;
    } else if (!sameEntry(now, target.made)) {
      code = kAccessDenied;
    }
  }
  // An open handle of the old target would keep Windows from linking or replacing it.
  if (code == kSuccess && target.existing != 0) closeFile(target.existing);
  if (code == kSuccess && !backupSuffix.empty() && target.found.kind != EntryKind::none) {
    code = keepBackup();
  }
  if (code == kSuccess) {
    // A target that was not there at the opening was never asked about: the name is taken
    // only while it is still free. (A refused rename comes of a mount point, which no backup's
    // link reaches either: the copy in place never writes through a backup's second name.)
    code = target.found.kind == EntryKind::none
               ? renameIntoFreeName(target.folder, target.newName, target.name)
               : renameReplacing(target.folder, target.newName, target.name);
    if (code == kRenameRefused) return copyIntoTarget();
    if (code == kFileNotFound) code = kPathNotFound;  // the old target stays
  }
  if (code != kSuccess) {
    discardUnstartedRecordFiles();
    return code;
  }
  pending = false;
  afterStop = TargetAfterStop::wholeNew;
  // The rename itself reaches the disk only with its folder.
  return syncFolder(target.folder);
}

void discardUnstartedRecordFiles() {
  putBackOldBytes();
  if (!pending.exchange(false)) return;
  // Only the file this run made: never a file that someone put in its place.
  FileInfo now;
  if (nameInfo(target.folder, target.newName, false, now) == kSuccess &&
      sameEntry(now, target.made)) {
    removeFile(target.folder, target.newName, target.newFile);
  }
}

bool isStandardStreamFile(const RecordFile& file) {
  if (!isTargetFile(file)) return false;
  const FileInfo found = target.found;
  for (int stream = 0; stream <= 2; ++stream) {
    FileInfo other;
    if (standardStreamInfo(stream, other) == kSuccess && other.kind == EntryKind::file &&
        sameFile(found, other)) {
      return true;
    }
  }
  return false;
}

bool holdsSameBytes(const RecordFile& file, const RecordFile& source) {
  if (!isTargetFile(file) || target.found.kind == EntryKind::none || source.handle == 0) {
    return false;
  }
  // The target is open for writing only: its bytes are read through an open of its own, of the
  // very file found.
  FileHandle reading = 0;
  if (openNamedForReading(target.folder, target.name, reading) != kSuccess) return false;
  FileInfo info;
  const bool same = fileInfo(reading, info) == kSuccess && sameEntry(info, target.found) &&
                    sameBytes(reading, source.handle);
  closeFile(reading);
  return same;
}

InPlaceCause inPlaceCause() { return target.cause; }

TargetAfterStop targetAfterStop() { return afterStop; }

std::string_view oldCopyPath() { return oldCopy.path; }

std::string_view targetAfterStopLine() {
  return stopLines[static_cast<std::size_t>(targetAfterStop())];
}

void forgetTarget() {
  target = Target{};
  oldCopy = OldCopy{};
  pending = false;
  putBackPending = false;
  afterStop = TargetAfterStop::untold;
  backupSuffix.clear();
  composeStopLines({}, {});
}
