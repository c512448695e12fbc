/*
 * Lists the journals that interrupted runs left behind, and uses one to put a target's old bytes
 * back. rollBackJournalOf derives the journal's name from the target's resolved path, locks the
 * journal, checks it whole, and then compares the target with it. Only a target that still looks
 * like the interrupted conversion's is overwritten; in doubt the journal is kept and the reason
 * said. The journal is removed last, after the old bytes are synced, so a put-back that is itself
 * cut short can be run again.
 */
#include "files/journal_recovery.h"

#include <algorithm>

#include "files/folder_entries.h"
#include "files/held_while.h"
#include "files/journal_folder.h"
#include "files/journal_layout.h"
#include "files/journal_place.h"
#include "process/error_codes.h"

namespace {

// Shared by checksumOf, copyBack and whyNotHot, which each refill it: its content does not outlast
// a call, and two threads may not use them at once.
std::uint8_t block[64 * 1024];

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The header of the open journal; false when it holds none.
bool readHeader(FileHandle journal, JournalHeader& header, std::size_t& size) {
  std::uint8_t first[16] = {};
  std::size_t got = 0;
  if (readAt(journal, 0, first, got) != kSuccess || got != sizeof first) return false;
  size = journalHeaderSize(first);
  if (size == 0) return false;
  // journalHeaderSize has capped the size at 1 MiB, so a damaged size field cannot demand a huge
  // buffer.
  std::vector<std::uint8_t> bytes(size);
  if (readAt(journal, 0, bytes, got) != kSuccess || got != size) return false;
  return decodeJournalHeader(bytes, header, size);
}

// The checksum of `size` bytes of `file` from `at`; false when fewer are there.
bool checksumOf(FileHandle file, std::uint64_t at, std::uint64_t size, std::uint64_t& hash) {
  hash = kChecksumStart;
  for (std::uint64_t done = 0; done < size;) {
    const std::uint64_t left = size - done;
    std::span<std::uint8_t> piece(block, left < sizeof block ? left : sizeof block);
    std::size_t got = 0;
    // Nothing read means the file ends too soon. A short read is fine, as the next one goes on
    // from `done`.
    if (readAt(file, at + done, piece, got) != kSuccess || got == 0) return false;
    hash = checksum(piece.first(got), hash);
    done += got;
  }
  return true;
}

// Writes the old bytes from the target's start, then cuts off what the new file had beyond them.
// For an old size of 0 the loop does nothing and the cut alone restores the empty file. The sync
// comes before success is returned, because the caller then removes the only other copy.
std::uint16_t copyBack(FileHandle journal, std::uint64_t at, FileHandle target,
                       std::uint64_t size) {
  for (std::uint64_t done = 0; done < size;) {
    const std::uint64_t left = size - done;
    std::span<std::uint8_t> piece(block, left < sizeof block ? left : sizeof block);
    std::size_t got = 0;
    if (const std::uint16_t code = readAt(journal, at + done, piece, got); code != kSuccess) {
      return code;
    }
    if (got == 0) return kDiskReadError;
    std::size_t placed = 0;
    if (const std::uint16_t code = writeAt(target, done, piece.first(got), placed);
        code != kSuccess) {
      return code;
    }
    done += got;
  }
  if (const std::uint16_t code = truncateFile(target, size); code != kSuccess) return code;
  return syncFile(target);
}

// A second buffer, since whyNotHot compares the target's bytes in `block` with the old ones side
// by side.
std::uint8_t oldFirst[64 * 1024];

// Why the journal is not of the file open as `target`, as it stands now; empty when it is and
// the target is as a run that died between the journal and its commit leaves it. A power cut
// keeps any of the unsynced pages and may lose the cut to nothing: a byte of the first record
// is the stored one, the old one (read from the journal at `oldAt`) or zero, and the target is
// no longer than the longer of the old and the new file.
std::string whyNotHot(const JournalHeader& header, FileHandle journal, std::uint64_t oldAt,
                      const FileInfo& journalInfo, FileHandle target, const FileInfo& found,
                      const std::string& resolved) {
  // The cheap comparisons of identity come first and the reads last; the first mismatch decides
  // the reason given.
  if (header.machineId != machineId()) return "it was written on another machine";
  if (header.resolvedPath != resolved) return "it is of another path";
  if (target == 0 || found.kind != EntryKind::file) return "its target is no longer there";
  if (header.index != found.index) return "the target is another file now (renamed or replaced)";
  // Device numbers may change from one boot to the next, so they are compared only when both boot
  // ids are known and equal.
  const std::string boot = bootId();
  if (!boot.empty() && boot == header.bootId && header.device != found.device) {
    return "the target is another file now (another device)";
  }
  // With an old size of 5000 and a new one of 3000, a target of 5000 bytes may be the
  // conversion's, one of 5001 may not.
  if (found.size > std::max(header.newSize, header.oldSize)) {
    return "the target is longer than the conversion would make it";
  }
  // The journal is finished before the target is touched, so an earlier change time on the target
  // speaks against this run. Equal times pass, as a coarse clock can give both the same.
  if (found.modified < journalInfo.modified) return "the target was changed before the journal was";
  // The longer of the stored record and the record size is examined, up to 64 KiB. A 100-byte
  // first record with a record size of 4096 gives 4096 bytes, or the whole target if that is
  // shorter.
  const std::size_t record = std::min<std::size_t>(
      std::max<std::size_t>(header.firstRecord.size(), header.recordSize), sizeof block);
  const std::size_t want = std::min<std::uint64_t>(record, found.size);
  std::size_t got = 0;
  std::size_t oldGot = 0;
  if (readAt(target, 0, std::span<std::uint8_t>(block, want), got) != kSuccess || got != want) {
    return "the target cannot be read";
  }
  const std::size_t oldWant = std::min<std::uint64_t>(want, header.oldSize);
  if (readAt(journal, oldAt, std::span<std::uint8_t>(oldFirst, oldWant), oldGot) != kSuccess ||
      oldGot != oldWant) {
    return "it is no whole journal";
  }
  // Each byte is judged alone, so a mix of old and new passes. Past the stored record only the old
  // byte or zero will do, and past the old file's end only the stored byte or zero.
  for (std::size_t i = 0; i < want; ++i) {
    const bool stored = i < header.firstRecord.size() && block[i] == header.firstRecord[i];
    const bool old = i < oldGot && block[i] == oldFirst[i];
    if (!stored && !old && block[i] != 0) {
      return "the target's first record is not the one the conversion wrote";
    }
  }
  return {};
}

}  // namespace

std::vector<FoundJournal> findJournals() {
  std::vector<FoundJournal> found;
  JournalFolder journals;
  if (openJournalFolder(journals, false) != kSuccess) return found;
  std::vector<std::string> names;
  if (folderEntryNames(journals.path, names) == kSuccess) {
    // folderEntryNames promises no order; sorting makes the list the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      // The ending also leaves out journals still being written, whose names end in
      // ".journal.part".
      if (!name.starts_with("qlmtovel-") || !endsWith(name, ".journal")) continue;
      FoundJournal journal{journals.path + name, {}};
      FileHandle file = 0;
      if (openNamedForReading(journals.folder, name, file) == kSuccess) {
        JournalHeader header;
        std::size_t size = 0;
        // A journal that cannot be opened or read is listed all the same, with an empty target.
        if (readHeader(file, header, size)) journal.target = header.shownPath;
        closeFile(file);
      }
      found.push_back(std::move(journal));
    }
  }
  closeJournalFolder(journals);
  return found;
}

RollbackResult rollBackJournalOf(const Folder& folder, const std::string& name, FileHandle target,
                                 const FileInfo& found) {
  RollbackResult result;
  JournalFolder journals;
  if (openJournalFolder(journals, false) != kSuccess) return result;
  std::string resolvedFolder;
  if (resolvedFolderPath(folder, resolvedFolder) != kSuccess) {
    closeJournalFolder(journals);
    return result;
  }
  const std::string resolved = resolvedTargetPath(resolvedFolder, name);
  const std::string key = journalName(resolved);
  FileInfo named;
  // No journal under this name is the usual case: the result goes back as it was initialised.
  if (nameInfo(journals.folder, key, false, named) != kSuccess) {
    closeJournalFolder(journals);
    return result;
  }
  result.journal = journals.path + key;
  // From here a journal exists. Kept is the outcome unless a later step earns another, so each
  // refusal only has to set `why`.
  result.what = Rollback::kept;
  FileHandle journal = 0;
  bool locking = false;
  std::uint16_t code = openForWriting(journals.folder, key, journal);
  // The lock comes before the header is read: a journal that a live run holds must not be rolled
  // back under it.
  if (code == kSuccess) code = lockFileSaying(journal, locking);
  JournalHeader header;
  std::size_t headerSize = 0;
  FileInfo journalInfo;
  std::uint64_t hash = 0;
  if (code == kSharingViolation) {
    result.why = "another run holds it";
  } else if (code != kSuccess) {
    result.why = "it cannot be opened";
    result.code = code;
  } else if (!locking) {
    result.why = "its file system has no locks, so no run can tell that its writer is gone";
  } else if (!readHeader(journal, header, headerSize) ||
             fileInfo(journal, journalInfo) != kSuccess ||
             journalInfo.size != headerSize + header.oldSize ||
             !checksumOf(journal, headerSize, header.oldSize, hash) || hash != header.oldChecksum) {
    result.why = "it is no whole journal";
  } else {
    // The journal is now locked and proven whole: header checksum, exact length (a 300-byte header
    // and 1000 old bytes make 1300) and the checksum of the old bytes all agree.
    std::uint64_t now = 0;
    if (found.kind == EntryKind::file && found.size == header.oldSize &&
        checksumOf(target, 0, found.size, now) && now == header.oldChecksum) {
      // The target holds the old bytes already: a run that died before it emptied it, or one
      // whose journal's removal did not reach the disk after a put-back.
      result.what = Rollback::dropped;
    } else {
      result.why = whyNotHot(header, journal, headerSize, journalInfo, target, found, resolved);
      if (result.why.empty()) {
        // Keeps an ending signal from stopping the run while the target is half old and half new.
        const HeldWhile held;
        code = copyBack(journal, headerSize, target, header.oldSize);
        if (code != kSuccess) {
          result.why = "its old bytes could not be put back";
          result.code = code;
        } else {
          // Set after copyBack, whose writes change the time, and synced once more for the time
          // itself. If it cannot be set, the bytes still count as put back.
          const bool timeSet = setModifiedTime(target, header.oldModified) == kSuccess;
          if (timeSet) syncFile(target);
          result.what = timeSet ? Rollback::putBack : Rollback::putBackButTime;
        }
      }
    }
  }
  // Removal waits until the target holds the old bytes. If it fails, `code` says so but `what`
  // stands, and a later run finds the bytes equal and drops the journal.
  if (result.what != Rollback::kept) {
    if (const std::uint16_t removed = removeFile(journals.folder, key, journal);
        removed != kSuccess) {
      result.code = removed;
    } else {
      syncFolder(journals.folder);
    }
  } else if (journal != 0) {
    // Only a kept journal is closed here; for the others the open handle goes to removeFile.
    closeFile(journal);
  }
  closeJournalFolder(journals);
  return result;
}
