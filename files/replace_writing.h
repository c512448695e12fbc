// Writing the target by replacing it: the records go to a new file beside it, made under a name
// of its own where nothing stands (new_file_name.h), with what the old target has (owner and
// group, access list and attributes, permission bits), which takes the target's name in one
// step once it is whole and flushed. Until then the old target is exactly as it was, and every
// end of the program removes the new file again, only while it is still the very file made.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_system.h"
#include "files/undo_record.h"

class ReplaceWriting final : public UndoStep {
 public:
  // Makes the new file in `folder` for the target `name`; `existing` is the old target (0:
  // none). A folder that takes no new file gives kAccessDenied. `lost` := the parts of the old
  // target the new file could not have (the new file then removed again, and kSuccess).
  std::uint16_t make(const Folder& folder, const std::string& name, FileHandle existing,
                     std::uint8_t& lost);

  FileHandle file() const { return file_; }
  const std::string& newName() const { return newName_; }
  const FileInfo& made() const { return made_; }

  // Flushes and closes the new file, checking both (some file systems report a lost write only
  // there).
  std::uint16_t finish();

  // Whether the new file's name still names the very file made: kSuccess, kPathNotFound where
  // the folder went (with the new file in it), kAccessDenied where another file is there.
  std::uint16_t stillTheFileMade() const;

  // The new file takes the target's name in one step: only while that name is free where there
  // was no target (kFileExists otherwise); over the old target otherwise, where the system may
  // refuse (kRenameRefused: the caller then writes the target in place). The folder is flushed
  // after. A failure but kRenameRefused removes the new file.
  std::uint16_t rename(bool overExisting);

  // Removes the new file while it is still the very file made. Async-signal-safe.
  void undo() override;

 private:
  const Folder* folder_ = nullptr;
  std::string name_;
  std::string newName_;
  FileHandle file_ = 0;
  FileInfo made_;
};
