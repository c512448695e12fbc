// Writing the target in place as a rollback journal, as a database writes its pages in place.
// The steps, and what a crash at each leaves:
//   (a) the journal (journal_layout.h: a header, then every old byte) is written under a name
//       of its own in the journal folder, locked for the writer's whole life, flushed, renamed
//       to its key name, and the folder flushed: a crash before the rename leaves a part that
//       the next run removes, the target untouched;
//   (b) the target is emptied, its link count looked at once more on the open file;
//   (c) the records are written and the target flushed;
//   (d) the journal is removed and its folder flushed: this is the commit. Without the folder's
//       flush a power cut after a whole run brings the journal back, and the next run would
//       undo a finished conversion;
//   (e) only then is the run converted.
// A crash after (a) and before (d) leaves a hot journal: its lock free, and the target as this
// run left it (journal_recovery.h says how that is told), which the next run puts back. Every stop
// a program can catch puts the old bytes back at once: written, cut to the old size, flushed, the
// journal removed and its folder flushed. It can be repeated.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/journal_folder.h"
#include "files/journal_layout.h"
#include "files/undo_record.h"

class JournalWriting final : public UndoStep {
 public:
  // At the opening, before any question: the journal folder is opened (made where missing),
  // must have room for the whole target and no kept journal of it. `found` is the target as
  // opened. Returns kSuccess, or the code with `refusal` saying why in words.
  std::uint16_t prepare(const Folder& targetFolder, const std::string& name, std::string shown,
                        const FileInfo& found, std::string& refusal);

  // Whether the journal folder lives in memory, which a power cut empties.
  bool emptiedByPowerCut() const { return powerCut_; }
  const std::string& journalPath() const { return path_; }

  // Steps (a) and (b) on the open target `target` (open for reading and writing): the journal
  // made, the target emptied. `firstRecord` is the new file's first record (empty: none) and
  // `newSize` its whole size. A failure before the target is touched leaves it as it was and
  // no journal; returns its code.
  std::uint16_t journalThenEmpty(FileHandle target, std::uint32_t recordSize, std::uint64_t newSize,
                                 std::span<const std::uint8_t> firstRecord);

  // Step (d), once the target is whole and flushed. A journal that cannot be removed is no
  // commit: the old bytes are put back and its code returned. A folder that cannot be flushed
  // leaves the target whole with its journal's removal perhaps not on the disk (so said).
  std::uint16_t commit();

  // Puts the old bytes back (see the top). Async-signal-safe.
  void undo() override;

  void close();

 private:
  std::uint16_t writeJournal(FileHandle target, JournalHeader header);

  JournalFolder journals_;
  std::string name_;      // the journal's key name in the journal folder
  std::string path_;      // the journal's path, for the report
  std::string shown_;     // the target's path as given
  std::string resolved_;  // the target's folder, links resolved, and its name
  FileInfo found_;
  bool powerCut_ = false;
  FileHandle target_ = 0;
  FileHandle journal_ = 0;  // open and locked from (a) until it is removed
  std::size_t headerSize_ = 0;
};
