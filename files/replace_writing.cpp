#include "files/replace_writing.h"

#include "files/held_while.h"
#include "files/new_file_name.h"
#include "process/error_codes.h"

std::uint16_t ReplaceWriting::make(const Folder& folder, const std::string& name,
                                   FileHandle existing, std::uint8_t& lost) {
  folder_ = &folder;
  name_ = name;
  lost = 0;
  // A new target gets 0666 less the umask, as any new file; the new file of an existing one
  // is made 0600 and then given the old one's bits, so that no one reads it meanwhile.
  const std::uint32_t mode = existing != 0 ? 0600 : 0666;
  const std::size_t longest = longestName(folder);
  std::uint64_t seed = newFileStir();
  // Enough tries that only a folder that refuses every name ends them: each draws one of 62^6.
  std::uint16_t code = kFileExists;
  for (int attempt = 0; attempt < 100 && code == kFileExists; ++attempt) {
    seed = nextNewFileSeed(seed, newFileStir());
    newName_ = newFileName(name, seed, longest);
    // A file under the name drawn is not this run's: never opened, never removed.
    code = createNewFile(folder, newName_, mode, file_);
  }
  if (code != kSuccess) return code;
  if (const std::uint16_t looked = fileInfo(file_, made_); looked != kSuccess) {
    FileHandle none = 0;
    removeFile(folder, newName_, none);
    closeFile(file_);
    return looked;
  }
  // From here on every end removes it.
  setUndoStep(UndoSlot::newFile, this);
  if (existing != 0) lost = keepAttributes(existing, file_);
  if (lost != 0) {
    setUndoStep(UndoSlot::newFile, nullptr);
    undo();
  }
  return kSuccess;
}

std::uint16_t ReplaceWriting::finish() {
  if (file_ == 0) return kSuccess;
  const std::uint16_t synced = syncFile(file_);
  const std::uint16_t closed = closeFile(file_);
  return synced != kSuccess ? synced : closed;
}

std::uint16_t ReplaceWriting::stillTheFileMade() const {
  FileInfo now;
  const std::uint16_t looked = nameInfo(*folder_, newName_, false, now);
  if (looked != kSuccess) return looked == kFileNotFound ? kPathNotFound : looked;
  return sameEntry(now, made_) ? kSuccess : kAccessDenied;
}

std::uint16_t ReplaceWriting::rename(bool overExisting) {
  std::uint16_t code = overExisting ? renameReplacing(*folder_, newName_, name_)
                                    : renameIntoFreeName(*folder_, newName_, name_);
  if (code == kRenameRefused) return code;
  if (code == kFileNotFound) code = kPathNotFound;  // the folder went: the old target stays
  if (code != kSuccess) {
    setUndoStep(UndoSlot::newFile, nullptr);
    undo();
    return code;
  }
  setUndoStep(UndoSlot::newFile, nullptr);
  setTargetAfterStop(TargetAfterStop::wholeNew);
  // The rename itself reaches the disk only with its folder.
  return syncFolder(*folder_);
}

void ReplaceWriting::undo() {
  if (folder_ == nullptr) return;
  // Only the file this run made: never a file that someone put in its place.
  FileInfo now;
  if (nameInfo(*folder_, newName_, false, now) == kSuccess && sameEntry(now, made_)) {
    removeFile(*folder_, newName_, file_);
    return;
  }
  if (file_ != 0) closeFile(file_);
  // A stop that came as the rename was made, before the run could note it: the target's name
  // names the new file, and the end says so.
  if (nameInfo(*folder_, name_, false, now) == kSuccess && sameEntry(now, made_)) {
    setTargetAfterStop(TargetAfterStop::wholeNew);
  }
}
