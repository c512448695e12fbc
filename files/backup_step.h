// --backup: the old target kept under its name and a suffix (USERS.DAT~), a step of its own.
// Its name is checked at the opening, like the target, before any question: never the userbase
// (by identity and by bytes), never a standard stream's file, never a folder or another user's
// file in a sticky folder, and within the folder's longest name. When the target is replaced,
// the backup is the old file itself (a hard link, made aside under a name of its own and renamed
// over an older backup once the new file has the target's name). Otherwise (written in place,
// or no hard links) it is a copy, written under a name of its own before the target changes and
// flushed, renamed over an older backup only after a whole run (the folder flushed), and
// removed when the run stops: a stopped run never costs the older backup.
#pragma once

#include <cstdint>
#include <string>

#include "files/file_system.h"
#include "files/undo_record.h"

class BackupStep final : public UndoStep {
 public:
  // The suffix; empty: no backup.
  void setSuffix(std::string suffix) { suffix_ = std::move(suffix); }
  bool wanted() const { return !suffix_.empty(); }
  const std::string& name() const { return name_; }

  // The backup's name for the target `targetName` in `folder`, checked; `target` is the old
  // target as found, `source` the userbase open (0: none). kSuccess, or a code with `refusal`
  // saying why in words.
  std::uint16_t check(const Folder& folder, const std::string& targetName, const FileInfo& target,
                      FileHandle source, std::string& refusal);

  // The old target `existing` (still whole) kept aside under a name of its own: its second
  // name, or where the file system has no hard links (or the link crosses a mount) a copy,
  // flushed. The copy is removed at every end until commit.
  std::uint16_t keepAside(FileHandle existing, bool copy);

  // Once the run is whole: the file kept aside takes the backup's name, replacing an older
  // backup, and the folder is flushed. Where it cannot, the old file stays under its name
  // aside (keptAside), the only one it has left: never removed.
  std::uint16_t commit();
  const std::string& keptAside() const { return keptAside_; }

  // Removes what was kept aside, only while it is still the file made. Async-signal-safe.
  void undo() override;

 private:
  std::string suffix_;
  const Folder* folder_ = nullptr;
  std::string targetName_;
  std::string name_;       // the backup's name
  std::string aside_;      // the name of the file kept aside; empty: none
  std::string keptAside_;  // the name aside a failed commit left the old file under
  bool already_ = false;   // the backup's name names the old target itself already
  FileHandle file_ = 0;    // the copy while it is open
  FileInfo kept_;
};
