// Which way the target is written, and the checks that hold for every way: decided at the
// opening from what the target is and what a new file beside it could keep, the same for every
// build and for the test platform. The existing target is opened for writing (which proves it
// may be written) and locked; it is written only in place, and then only through its journal.
// Nothing else is opened, locked or removed: a file under a new file's name is someone else's.
#include "files/target_file.h"

#include <limits>
#include <utility>

#include "files/backup_step.h"
#include "files/folder_entries.h"
#include "files/held_while.h"
#include "files/journal_recovery.h"
#include "files/journal_writing.h"
#include "files/new_file_name.h"
#include "files/replace_writing.h"
#include "process/error_codes.h"
#include "process/program_end.h"

namespace {

// One piece of each file at a time: the comparison of the target with the userbase, and the
// copy of the new file into a target that may not be replaced.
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

// Copies every byte of `from` to `to` from the start, and cuts `to` to their number.
std::uint16_t copyBytes(FileHandle from, FileHandle to) {
  std::uint64_t position = 0;
  for (;;) {
    std::size_t got = 0;
    if (const std::uint16_t code = readAt(from, position, pieceA, got); code != kSuccess) {
      return code;
    }
    if (got == 0) break;
    std::size_t placed = 0;
    const std::uint16_t code =
        writeAt(to, position, std::span<const std::uint8_t>(pieceA, got), placed);
    if (code != kSuccess) return code;
    position += got;
  }
  return truncateFile(to, position);
}

InPlaceCause causeOfLostParts(std::uint8_t lost) {
  if ((lost & kKeptOwner) != 0) return InPlaceCause::owner;
  if ((lost & kKeptGroup) != 0) return InPlaceCause::group;
  return InPlaceCause::attributes;
}

// The other names of the file `found` in its folder: its other hard links that stand beside it
// (a stopped run's leftover may be one).
std::string otherNames(const Folder& folder, const std::string& name, const FileInfo& found) {
  std::vector<std::string> names;
  std::string said;
  if (folderEntryNames(folder.path.empty() ? "." : folder.path, names) != kSuccess) return said;
  for (const std::string& other : names) {
    FileInfo info;
    if (other == name || nameInfo(folder, other, false, info) != kSuccess) continue;
    if (!sameEntry(info, found)) continue;
    said += said.empty() ? "" : ", ";
    said += other;
  }
  return said;
}

std::string hardLinksRefusal(const Folder& folder, const std::string& name, const FileInfo& found) {
  const std::string others = otherNames(folder, name, found);
  return "has " + std::to_string(found.links - 1) +
         (found.links == 2 ? " other name" : " other names") +
         (others.empty() ? std::string(" (in other folders)") : " (" + others + ")") +
         ", which would get the new records too: it is not written in place";
}

// The target of the run, from its opening to the end of the process.
class Target {
 public:
  std::uint16_t open(std::string_view path);
  std::uint16_t check(std::string_view path, FileHandle source, TargetNotes& notes);
  std::uint16_t emptyGiven(RecordFile& file, std::uint64_t newSize,
                           std::span<const std::uint8_t> firstRecord);
  std::uint16_t closeGiven(RecordFile& file);
  std::uint16_t replace(FileHandle source);
  void closeAll();

  FileHandle given = 0;     // the handle of the record file given out: the new file, or the target
  std::string shown;        // the target's path as given, for the report
  Folder folder;            // where the target stands, links resolved
  std::string name;         // the target's name in `folder`
  FileHandle existing = 0;  // the existing target, open for writing and locked; 0: none
  FileInfo found;           // what the existing target was when it was opened
  bool inPlace = false;
  InPlaceCause cause = InPlaceCause::none;
  std::string refusal;
  std::uint32_t recordSize = 0;
  bool opened = false;      // from createRecordFile to replaceRecordFile
  FileHandle userbase = 0;  // the userbase open, as checkTargetBeforeQuestion was given it
  ReplaceWriting replacing;
  JournalWriting journal;
  BackupStep backup;

 private:
  std::uint16_t openExisting();
  std::uint16_t readyToWriteInPlace(const FileInfo& file);
  std::uint16_t writeInPlace(InPlaceCause why);
  std::uint16_t copyIntoTarget();
};

// Opens the folder and the existing target, locked: what every way and every check needs.
std::uint16_t Target::openExisting() {
  if (const std::uint16_t code = openFolderOf(shown, folder, name); code != kSuccess) return code;
  if (name.empty()) return kAccessDenied;  // a folder's path, "USERS.DAT/"
  FileInfo named;
  const std::uint16_t looked = nameInfo(folder, name, false, named);
  if (looked != kSuccess && looked != kFileNotFound) return looked;
  if (named.kind == EntryKind::none) return kSuccess;
  // Something that is there but is no regular file (a directory, a FIFO, a device) is left
  // alone, not even opened.
  if (named.kind != EntryKind::file) return kAccessDenied;
  if (const std::uint16_t code = openForWriting(folder, name, existing); code != kSuccess) {
    return code;
  }
  if (fileInfo(existing, found) != kSuccess || found.kind != EntryKind::file) {
    found = {};
    return kAccessDenied;
  }
  // No one may write it: read-only for root as for everyone else.
  if (writableByNoOne(found)) return kAccessDenied;
  return lockFile(existing);
}

// What writing `file` in place needs, whichever way comes to it: no other name of the file
// (they would get the new records too), and a journal that can be made. kSuccess, or the code
// with `refusal` saying why.
std::uint16_t Target::readyToWriteInPlace(const FileInfo& file) {
  if (file.links > 1) {
    refusal = hardLinksRefusal(folder, name, file);
    return kAccessDenied;
  }
  return journal.prepare(folder, name, shown, file, refusal);
}

std::uint16_t Target::writeInPlace(InPlaceCause why) {
  inPlace = true;
  cause = why;
  if (const std::uint16_t code = readyToWriteInPlace(found); code != kSuccess) return code;
  given = existing;
  return kSuccess;
}

std::uint16_t Target::open(std::string_view path) {
  shown = std::string(path);
  if (const std::uint16_t code = openExisting(); code != kSuccess) return code;
  const bool exists = existing != 0;
  if (exists) {
    // What can be known before a new file is made: it could not keep the owner or group, or
    // no rename could put it in the target's place.
    if (const std::uint8_t lost = partsThatCannotBeKept(existing); lost != 0) {
      return writeInPlace(causeOfLostParts(lost));
    }
    if (stickyFolderRefusesRename(folder, existing))
      return writeInPlace(InPlaceCause::stickyFolder);
  }
  std::uint8_t lost = 0;
  const std::uint16_t made = replacing.make(folder, name, existing, lost);
  if (made != kSuccess) {
    if (!exists || made != kAccessDenied) return made;
    // Write permission on the file but not on its folder: the file itself is written.
    return writeInPlace(InPlaceCause::folderTakesNoNewFile);
  }
  if (lost != 0) return writeInPlace(causeOfLostParts(lost));
  given = replacing.file();
  return kSuccess;
}

std::uint16_t Target::check(std::string_view path, FileHandle source, TargetNotes& notes) {
  shown = std::string(path);
  if (const std::uint16_t code = openExisting(); code != kSuccess) {
    // A target that cannot be opened is refused with its reason when the question is answered.
    return code == kLinkNotFollowed || code == kTooManyLinks || code == kSharingViolation
               ? code
               : kSuccess;
  }
  const RollbackResult rolled = rollBackJournalOf(folder, name, existing, found);
  switch (rolled.what) {
    case Rollback::none:
      break;
    case Rollback::putBack:
    case Rollback::putBackButTime:
      notes.putBackFromJournal = true;
      notes.timeNotSetBack = rolled.what == Rollback::putBackButTime;
      notes.journal = rolled.journal;
      if (existing != 0) fileInfo(existing, found);
      break;
    case Rollback::dropped:
      notes.journalDropped = true;
      notes.journal = rolled.journal;
      break;
    case Rollback::kept:
      refusal = "has a journal of a run that did not end, kept in " + rolled.journal + " (" +
                rolled.why + "): put its old bytes back by hand (see the manual)";
      return kAccessDenied;
  }
  if (existing == 0) {
    if (backup.wanted()) return backup.check(folder, name, found, source, refusal);
    return kSuccess;
  }
  // Where it would be written in place, what that needs is known now.
  bool wouldBeInPlace = partsThatCannotBeKept(existing) != 0 ||
                        stickyFolderRefusesRename(folder, existing) ||
                        !mayCreateIn(folder, newFileName(name, 0));
  if (wouldBeInPlace) {
    if (const std::uint16_t code = readyToWriteInPlace(found); code != kSuccess) return code;
    notes.journalInMemory = journal.emptiedByPowerCut();
    notes.journalFolder = journal.journalPath();
    journal.close();
  }
  if (backup.wanted()) return backup.check(folder, name, found, source, refusal);
  return kSuccess;
}

std::uint16_t Target::emptyGiven(RecordFile& file, std::uint64_t newSize,
                                 std::span<const std::uint8_t> firstRecord) {
  // From here on a stop that ends the run has something to say of an old target.
  if (found.kind != EntryKind::none) setTargetAfterStop(TargetAfterStop::asItWas);
  if (inPlace) {
    // The backup is a copy, whole and flushed before the target changes.
    if (backup.wanted()) {
      if (const std::uint16_t code = backup.keepAside(existing, true); code != kSuccess) {
        return code;
      }
    }
    return journal.journalThenEmpty(existing, file.recordSize, newSize, firstRecord);
  }
  return truncateFile(file.handle, 0);
}

std::uint16_t Target::closeGiven(RecordFile& file) {
  FileHandle handle = file.handle;
  file.handle = 0;
  given = 0;
  // In place it stays open until the run is whole: the old bytes may still have to go back.
  if (inPlace) return syncFile(handle);
  return replacing.finish();
}

// The system refused the rename over the target (a mount point, another file system): the
// target itself, the very file found at the opening, takes the new file's bytes through a
// journal, as a target written in place does, and the new file goes.
std::uint16_t Target::copyIntoTarget() {
  FileHandle from = 0;
  FileInfo info;
  std::uint16_t code = openNamedForReading(folder, replacing.newName(), from);
  if (code == kSuccess &&
      (fileInfo(from, info) != kSuccess || !sameEntry(info, replacing.made()))) {
    code = kAccessDenied;  // no longer the file made
  }
  if (code == kSuccess) code = openForWriting(folder, name, existing);
  if (code == kSuccess && (fileInfo(existing, info) != kSuccess || !sameEntry(info, found))) {
    code = kAccessDenied;  // no longer the target found
  }
  // The backup's second name would be one more name of the target: a copy instead.
  if (code == kSuccess && backup.wanted()) {
    setUndoStep(UndoSlot::backup, nullptr);
    backup.undo();
    code = backup.keepAside(existing, true);
  }
  if (code == kSuccess) code = readyToWriteInPlace(info);
  // The new file stays to be removed at the end, after the journal's put-back.
  if (code == kSuccess) code = journal.journalThenEmpty(existing, recordSize, info.size, {});
  if (code == kSuccess) code = copyBytes(from, existing);
  if (code == kSuccess) code = syncFile(existing);
  if (from != 0) closeFile(from);
  if (code == kSuccess) code = journal.commit();
  if (code != kSuccess) {
    discardUnstartedRecordFiles();  // the old bytes go back
    return code;
  }
  setUndoStep(UndoSlot::newFile, nullptr);
  replacing.undo();  // the new file goes
  if (existing != 0) closeFile(existing);
  cause = InPlaceCause::renameRefused;
  if (backup.wanted()) return backup.commit();
  return kSuccess;
}

std::uint16_t Target::replace(FileHandle source) {
  if (inPlace) {
    std::uint16_t code = journal.commit();
    if (code == kSuccess && existing != 0) code = closeFile(existing);
    if (code != kSuccess) return code;
    if (backup.wanted()) return backup.commit();
    return kSuccess;
  }
  std::uint16_t code = kSuccess;
  // The name is looked at once more, right before it changes hands: what stands there now
  // (through a link swapped in meanwhile too) must not be the userbase, by its identity or its
  // bytes, nor a standard stream's file.
  FileInfo named;
  if (nameInfo(folder, name, true, named) == kSuccess) {
    FileInfo other;
    if (source != 0 && fileInfo(source, other) == kSuccess && sameEntry(named, other)) {
      code = kAccessDenied;
    }
    if (code == kSuccess && source != 0 && named.kind == EntryKind::file) {
      FileHandle reading = 0;
      if (openNamedForReading(folder, name, reading) == kSuccess) {
        if (sameBytes(reading, source)) code = kAccessDenied;
        closeFile(reading);
      }
    }
    for (int stream = 0; stream <= 2 && code == kSuccess; ++stream) {
      if (standardStreamInfo(stream, other) == kSuccess && other.kind == EntryKind::file &&
          sameFile(named, other)) {
        code = kAccessDenied;
      }
    }
  }
  // Still the very file made: nothing else may take the target's name.
  if (code == kSuccess) code = replacing.stillTheFileMade();
  const bool existed = found.kind != EntryKind::none;
  // The old file kept aside as the backup while it is still the target.
  if (code == kSuccess && backup.wanted() && existed) code = backup.keepAside(existing, false);
  // An open handle of the old target would keep Windows from replacing it.
  if (code == kSuccess && existing != 0) code = closeFile(existing);
  if (code != kSuccess) {
    discardUnstartedRecordFiles();
    return code;
  }
  code = replacing.rename(existed);
  if (code == kRenameRefused) return copyIntoTarget();
  if (code != kSuccess && targetAfterStop() != TargetAfterStop::wholeNew) {
    discardUnstartedRecordFiles();
    return code;
  }
  if (code == kSuccess && backup.wanted() && existed) code = backup.commit();
  return code;
}

void Target::closeAll() {
  if (existing != 0) closeFile(existing);
  journal.close();
  closeFolder(folder);
  given = 0;
}

Target target;

bool isTargetFile(const RecordFile& file) {
  return file.handle != 0 && file.handle == target.given;
}

// The target's file as a record file (RecordFileRules): closed and compared by the rules here
// while it is the target's.
std::uint16_t closeTargetFile(RecordFile& file) {
  if (!isTargetFile(file)) {
    file.rules = nullptr;  // a target's file no longer: a plain one
    return closeRecordFile(file);
  }
  return target.closeGiven(file);
}

bool comparedAsFound(const RecordFile& file, FileInfo& info) {
  if (!isTargetFile(file)) return false;
  info = target.found;
  return true;
}

constexpr RecordFileRules kTargetFileRules = {closeTargetFile, comparedAsFound};

}  // namespace

std::uint16_t checkTargetBeforeQuestion(std::string_view path, const RecordFile& source,
                                        TargetNotes& notes) {
  Target looked;
  looked.backup = target.backup;
  target.userbase = source.handle;
  const std::uint16_t code = looked.check(path, source.handle, notes);
  target.refusal = looked.refusal;
  looked.closeAll();
  return code;
}

std::uint16_t createRecordFile(RecordFile& file, std::string_view path, std::uint16_t recordSize) {
  // Held from before the new file is made until the handlers know to remove it.
  const HeldWhile held;
  setFilesEnd({undoEverything, targetAfterStopLine});
  // A program converts once; tests in one process do more: what an earlier target left is
  // undone first.
  undoEverything();
  // Its lock is held until this one is open: the same target is refused as by another process.
  FileHandle earlier = target.existing;
  target.existing = 0;
  target.closeAll();
  BackupStep backup = target.backup;
  const FileHandle userbase = target.userbase;
  target = Target{};
  target.backup = std::move(backup);
  target.userbase = userbase;
  target.recordSize = recordSize;
  startUndoRecord(path, {});
  std::uint16_t code = target.open(path);
  if (code == kSuccess && target.inPlace) startUndoRecord(path, target.journal.journalPath());
  if (code == kSuccess && target.backup.wanted()) {
    // Once more as the target is opened: the look before the question may have met a failure.
    code = target.backup.check(target.folder, target.name, target.found, target.userbase,
                               target.refusal);
  }
  if (earlier != 0) closeFile(earlier);
  if (code != kSuccess) {
    const std::string refusal = target.refusal;
    undoEverything();
    target.closeAll();
    target.refusal = refusal;
    return code;
  }
  target.opened = true;
  file = RecordFile{target.given, 0, recordSize, &kTargetFileRules};
  return kSuccess;
}

std::string_view whyTargetRefused() { return target.refusal; }

void setTargetBackup(const std::string& suffix) { target.backup.setSuffix(suffix); }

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
      nameInfo(folder, name, false, named) == kSuccess && named.kind == EntryKind::file &&
      !writableByNoOne(named)) {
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

std::uint16_t emptyRecordFile(RecordFile& file, std::uint64_t newSize,
                              std::span<const std::uint8_t> firstRecord) {
  if (file.handle == 0) return kFileNotOpen;
  std::uint16_t code = kSuccess;
  if (isTargetFile(file)) {
    code = target.emptyGiven(file, newSize, firstRecord);
  } else {
    code = truncateFile(file.handle, 0);
  }
  if (code != kSuccess) return code;
  file.position = 0;
  return kSuccess;
}

std::uint16_t emptyRecordFile(RecordFile& file) {
  return emptyRecordFile(file, std::numeric_limits<std::uint64_t>::max(), {});
}

std::uint16_t replaceRecordFile(RecordFile& file, const RecordFile& source) {
  if (file.handle != 0) {
    const bool ofTarget = isTargetFile(file);
    const std::uint16_t code = closeRecordFile(file);
    if (!ofTarget) return code;
    if (code != kSuccess) return code;  // what is unfinished is undone at the end
  }
  if (!target.opened) return kFileNotOpen;
  const std::uint16_t code = target.replace(source.handle);
  target.opened = false;
  return code;
}

void discardUnstartedRecordFiles() { undoEverything(); }

bool isStandardStreamFile(const RecordFile& file) {
  if (!isTargetFile(file)) return false;
  for (int stream = 0; stream <= 2; ++stream) {
    FileInfo other;
    if (standardStreamInfo(stream, other) == kSuccess && other.kind == EntryKind::file &&
        sameFile(target.found, other)) {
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

std::string_view journalPath() { return target.journal.journalPath(); }

std::string_view backupLeftAside() { return target.backup.keptAside(); }

void forgetTarget() {
  // As a process killed: nothing undone, nothing closed.
  startUndoRecord({}, {});
  target = Target{};
}
