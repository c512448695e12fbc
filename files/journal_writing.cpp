#include "files/journal_writing.h"

#include <utility>

#include "files/held_while.h"
#include "files/journal_place.h"
#include "process/error_codes.h"

namespace {

// The bytes moved between the target and its journal: one buffer, also for a signal's handler.
std::uint8_t block[64 * 1024];

// Room beyond the old bytes that a journal's header takes at most (paths, ids, one record).
constexpr std::uint64_t kHeaderRoom = 64 * 1024;

// Copies `size` bytes of `from` at `fromAt` to `to` at `toAt`; `hash` := their checksum.
std::uint16_t copyBytes(FileHandle from, std::uint64_t fromAt, FileHandle to, std::uint64_t toAt,
                        std::uint64_t size, std::uint64_t& hash) {
  hash = kChecksumStart;
  for (std::uint64_t done = 0; done < size;) {
    const std::uint64_t left = size - done;
    const std::size_t want = left < sizeof block ? static_cast<std::size_t>(left) : sizeof block;
    std::size_t got = 0;
    std::span<std::uint8_t> piece(block, want);
    if (const std::uint16_t code = readAt(from, fromAt + done, piece, got); code != kSuccess) {
      return code;
    }
    if (got == 0) return kDiskReadError;  // shorter than it was: no whole copy
    const std::span<const std::uint8_t> read(block, got);
    hash = checksum(read, hash);
    std::size_t placed = 0;
    if (const std::uint16_t code = writeAt(to, toAt + done, read, placed); code != kSuccess) {
      return code;
    }
    done += got;
  }
  return kSuccess;
}

}  // namespace

std::uint16_t JournalWriting::prepare(const Folder& targetFolder, const std::string& name,
                                      std::string shown, const FileInfo& found,
                                      std::string& refusal) {
  shown_ = std::move(shown);
  found_ = found;
  if (const std::uint16_t code = openJournalFolder(journals_, true); code != kSuccess) {
    refusal = journals_.refusal;
    return code;
  }
  std::string folder;
  if (const std::uint16_t code = resolvedFolderPath(targetFolder, folder); code != kSuccess) {
    return code;
  }
  resolved_ = resolvedTargetPath(folder, name);
  name_ = journalName(resolved_);
  path_ = journals_.path + name_;
  FileInfo kept;
  if (nameInfo(journals_.folder, name_, false, kept) == kSuccess) {
    refusal = "has a journal of a run that did not end, kept in " + path_ +
              ": no run writes it in place until its old bytes are put back";
    return kAccessDenied;
  }
  std::uint64_t room = 0;
  if (const std::uint16_t code = freeSpace(journals_.folder, room); code != kSuccess) return code;
  if (room < found.size + kHeaderRoom) {
    refusal = "is written in place, and the folder of its journal " + journals_.path +
              " has no room for a copy of its " + std::to_string(found.size) + " bytes";
    return kDiskWriteError;
  }
  powerCut_ = ::emptiedByPowerCut(journals_.folder);
  return kSuccess;
}

std::uint16_t JournalWriting::writeJournal(FileHandle target, JournalHeader header) {
  const std::string part = name_ + std::string(kJournalPartEnding);
  std::uint16_t code = createNewFile(journals_.folder, part, 0600, journal_);
  if (code == kFileExists) {
    // A part of a run that died before its rename: of no use, once its lock is free.
    FileHandle stale = 0;
    bool locking = false;
    if (openForWriting(journals_.folder, part, stale) == kSuccess &&
        lockFileSaying(stale, locking) == kSuccess && locking) {
      removeFile(journals_.folder, part, stale);
      code = createNewFile(journals_.folder, part, 0600, journal_);
    } else if (stale != 0) {
      closeFile(stale);
    }
  }
  if (code != kSuccess) return code;
  bool locking = false;
  code = lockFileSaying(journal_, locking);
  const std::vector<std::uint8_t> placeholder = encodeJournalHeader(header);
  headerSize_ = placeholder.size();
  std::uint64_t hash = 0;
  if (code == kSuccess) {
    code = copyBytes(target, 0, journal_, headerSize_, header.oldSize, hash);
  }
  if (code == kSuccess) {
    header.oldChecksum = hash;
    const std::vector<std::uint8_t> bytes = encodeJournalHeader(header);
    std::size_t placed = 0;
    code = writeAt(journal_, 0, bytes, placed);
  }
  if (code == kSuccess) code = syncFile(journal_);
  // Closed for the rename (Windows renames no file open without delete sharing), and opened
  // again under its name: the target's lock keeps every other run away meanwhile.
  if (code == kSuccess) code = closeFile(journal_);
  if (code == kSuccess) code = renameIntoFreeName(journals_.folder, part, name_);
  if (code != kSuccess) {
    removeFile(journals_.folder, part, journal_);
    return code;
  }
  code = openForWriting(journals_.folder, name_, journal_);
  if (code == kSuccess) code = lockFileSaying(journal_, locking);
  if (code == kSuccess) code = syncFolder(journals_.folder);
  if (code != kSuccess) {
    removeFile(journals_.folder, name_, journal_);
    syncFolder(journals_.folder);
  }
  return code;
}

std::uint16_t JournalWriting::journalThenEmpty(FileHandle target, std::uint32_t recordSize,
                                               std::uint64_t newSize,
                                               std::span<const std::uint8_t> firstRecord) {
  const HeldWhile held;
  target_ = target;
  FileInfo now;
  if (const std::uint16_t code = fileInfo(target, now); code != kSuccess) return code;
  if (!sameEntry(now, found_)) return kAccessDenied;
  JournalHeader header;
  header.device = now.device;
  header.index = now.index;
  header.oldSize = now.size;
  header.oldModified = now.modified;
  header.oldMode = now.mode;
  header.recordSize = recordSize;
  header.newSize = newSize;
  header.machineId = machineId();
  header.bootId = bootId();
  header.shownPath = shown_;
  header.resolvedPath = resolved_;
  header.firstRecord.assign(firstRecord.begin(), firstRecord.end());
  found_ = now;
  if (const std::uint16_t code = writeJournal(target, std::move(header)); code != kSuccess) {
    return code;
  }
  // From here on every end puts the old bytes back.
  setUndoStep(UndoSlot::target, this);
  // The link count once more on the open file, right before it changes: another name made
  // meanwhile would get the new records too.
  std::uint16_t code = fileInfo(target, now);
  if (code == kSuccess && (!sameEntry(now, found_) || now.links != 1)) code = kAccessDenied;
  if (code == kSuccess) code = truncateFile(target, 0);
  if (code != kSuccess) {
    setUndoStep(UndoSlot::target, nullptr);
    undo();
  }
  return code;
}

std::uint16_t JournalWriting::commit() {
  const HeldWhile held;
  if (journal_ == 0) return kFileNotOpen;
  std::uint16_t code = removeFile(journals_.folder, name_, journal_);
  if (code != kSuccess) {
    // Still there: no commit. Its old bytes go back, read through an open of its own.
    if (openNamedForReading(journals_.folder, name_, journal_) == kSuccess) {
      setUndoStep(UndoSlot::target, nullptr);
      undo();
    }
    return code;
  }
  setUndoStep(UndoSlot::target, nullptr);
  code = syncFolder(journals_.folder);
  setTargetAfterStop(code == kSuccess ? TargetAfterStop::wholeNew
                                      : TargetAfterStop::wholeNewJournalUnsynced);
  return code;
}

void JournalWriting::undo() {
  if (target_ == 0 || journal_ == 0) {
    setTargetAfterStop(TargetAfterStop::putBackFailed);
    return;
  }
  std::uint64_t hash = 0;
  std::uint16_t code = copyBytes(journal_, headerSize_, target_, 0, found_.size, hash);
  if (code == kSuccess) code = truncateFile(target_, found_.size);
  if (code == kSuccess) code = syncFile(target_);
  if (code != kSuccess) {
    // The journal stays, whole and flushed: the next run puts the bytes back from it.
    setTargetAfterStop(TargetAfterStop::putBackFailed);
    return;
  }
  // The bytes are back; a time the system will not set (a file of another user's) is said, and
  // is no failure of the put-back.
  const bool timeSet = setModifiedTime(target_, found_.modified) == kSuccess;
  if (timeSet) syncFile(target_);
  // A journal left after the bytes are back is one whose target holds its old bytes: the next
  // run drops it.
  if (removeFile(journals_.folder, name_, journal_) == kSuccess) syncFolder(journals_.folder);
  setTargetAfterStop(timeSet ? TargetAfterStop::putBack : TargetAfterStop::putBackButTime);
}

void JournalWriting::close() {
  if (journal_ != 0) closeFile(journal_);
  closeJournalFolder(journals_);
  target_ = 0;
}
