#include "files/backup_step.h"

#include "files/held_while.h"
#include "files/new_file_name.h"
#include "process/error_codes.h"

namespace {

std::uint8_t piece[64 * 1024];
std::uint8_t other[64 * 1024];

// The open files `a` and `b` have the same size, more than none, and the same bytes.
bool sameBytes(FileHandle a, FileHandle b) {
  FileInfo first;
  FileInfo second;
  if (fileInfo(a, first) != kSuccess || fileInfo(b, second) != kSuccess) return false;
  if (first.size != second.size || first.size == 0) return false;
  for (std::uint64_t at = 0; at < first.size;) {
    std::size_t gotA = 0;
    std::size_t gotB = 0;
    if (readAt(a, at, piece, gotA) != kSuccess || readAt(b, at, other, gotB) != kSuccess ||
        gotA != gotB || gotA == 0) {
      return false;
    }
    for (std::size_t i = 0; i < gotA; ++i) {
      if (piece[i] != other[i]) return false;
    }
    at += gotA;
  }
  return true;
}

std::uint16_t copyAll(FileHandle from, FileHandle to) {
  for (std::uint64_t at = 0;;) {
    std::size_t got = 0;
    if (const std::uint16_t code = readAt(from, at, piece, got); code != kSuccess) return code;
    if (got == 0) return truncateFile(to, at);
    std::size_t placed = 0;
    if (const std::uint16_t code =
            writeAt(to, at, std::span<const std::uint8_t>(piece, got), placed);
        code != kSuccess) {
      return code;
    }
    at += got;
  }
}

}  // namespace

std::uint16_t BackupStep::check(const Folder& folder, const std::string& targetName,
                                const FileInfo& target, FileHandle source, std::string& refusal) {
  folder_ = &folder;
  targetName_ = targetName;
  name_ = targetName + suffix_;
  aside_.clear();
  already_ = false;
  const std::string shown = "its backup " + name_;
  if (name_.size() > longestName(folder)) {
    refusal = shown + " would be a longer name than its folder takes";
    return kPathNotFound;
  }
  if (!mayCreateIn(folder, name_)) {
    refusal = shown + " cannot be made: its folder takes no new file";
    return kAccessDenied;
  }
  FileInfo named;
  const std::uint16_t looked = nameInfo(folder, name_, false, named);
  if (looked != kSuccess && looked != kFileNotFound) return looked;
  if (named.kind == EntryKind::none) return kSuccess;
  if (named.kind == EntryKind::folder) {
    refusal = shown + " is a folder";
    return kAccessDenied;
  }
  FileInfo userbase;
  if (source != 0 && fileInfo(source, userbase) == kSuccess && sameEntry(named, userbase)) {
    refusal = shown + " would be the userbase itself";
    return kAccessDenied;
  }
  for (int stream = 0; stream <= 2; ++stream) {
    FileInfo streamInfo;
    if (standardStreamInfo(stream, streamInfo) == kSuccess && streamInfo.kind == EntryKind::file &&
        sameFile(named, streamInfo)) {
      refusal = shown + " is the file that standard input, output or error is redirected to";
      return kAccessDenied;
    }
  }
  if (named.kind == EntryKind::file) {
    FileHandle reading = 0;
    if (openNamedForReading(folder, name_, reading) == kSuccess) {
      const bool userbaseBytes = source != 0 && sameBytes(reading, source);
      const bool sticky = stickyFolderRefusesRename(folder, reading);
      closeFile(reading);
      if (userbaseBytes) {
        refusal = shown + " holds the same bytes as the userbase";
        return kAccessDenied;
      }
      if (sticky) {
        refusal = shown + " is another user's, in a sticky folder: no file may replace it";
        return kAccessDenied;
      }
    }
  }
  // A second name of the old target already: it is the backup as it stands.
  already_ = sameEntry(named, target);
  return kSuccess;
}

std::uint16_t BackupStep::keepAside(FileHandle existing, bool copy) {
  if (already_) return kSuccess;
  const HeldWhile held;
  const std::size_t longest = longestName(*folder_);
  std::uint64_t seed = newFileStir();
  std::uint16_t code = kFileExists;
  if (!copy) {
    // The second name is one of this run's own, drawn again while taken: a file under it is
    // someone else's, never removed.
    for (int attempt = 0; attempt < 100 && code == kFileExists; ++attempt) {
      seed = nextNewFileSeed(seed, newFileStir());
      aside_ = newFileName(name_, seed, longest);
      code = linkFile(*folder_, targetName_, aside_);
    }
    if (code == kSuccess) {
      if (nameInfo(*folder_, aside_, false, kept_) != kSuccess) kept_ = {};
      setUndoStep(UndoSlot::backup, this);
      return kSuccess;
    }
    if (code == kFileExists) return code;
    // No hard links here (FAT, a bind mount, another file system): a copy instead.
  }
  code = kFileExists;
  for (int attempt = 0; attempt < 100 && code == kFileExists; ++attempt) {
    seed = nextNewFileSeed(seed, newFileStir());
    aside_ = newFileName(name_, seed, longest);
    code = createNewFile(*folder_, aside_, 0600, file_);
  }
  if (code != kSuccess) {
    aside_.clear();
    return code;
  }
  if (fileInfo(file_, kept_) != kSuccess) kept_ = {};
  setUndoStep(UndoSlot::backup, this);
  code = copyAll(existing, file_);
  if (code == kSuccess && keepAttributes(existing, file_) != 0) {
    // What the copy cannot keep of the old file's owner or access list it does not need: it is
    // this user's copy, readable by this user alone, as it was made.
  }
  if (code == kSuccess) code = syncFile(file_);
  if (code == kSuccess) code = closeFile(file_);
  if (code != kSuccess) {
    setUndoStep(UndoSlot::backup, nullptr);
    undo();
  }
  return code;
}

std::uint16_t BackupStep::commit() {
  if (already_ || aside_.empty()) return kSuccess;
  const HeldWhile held;
  setUndoStep(UndoSlot::backup, nullptr);
  const std::uint16_t code = renameReplacing(*folder_, aside_, name_);
  if (code != kSuccess) {
    // The old file is under its name aside now, and nowhere else: kept there, and named.
    keptAside_ = aside_;
    aside_.clear();
    return code;
  }
  aside_.clear();
  return syncFolder(*folder_);
}

void BackupStep::undo() {
  if (folder_ == nullptr || aside_.empty()) return;
  FileInfo now;
  const bool ours = nameInfo(*folder_, aside_, false, now) == kSuccess && sameEntry(now, kept_);
  if (file_ != 0) closeFile(file_);
  if (!ours) return;
  // A run that stops once the target is the whole new file has no other copy of the old bytes
  // than this one: it takes the backup's name as a whole run would give it, or stays aside.
  const TargetAfterStop after = targetAfterStop();
  if (after == TargetAfterStop::wholeNew || after == TargetAfterStop::wholeNewJournalUnsynced) {
    if (renameReplacing(*folder_, aside_, name_) == kSuccess) {
      syncFolder(*folder_);
    }
    return;
  }
  removeFile(*folder_, aside_, file_);
}
